// The parts of system.h common to every system.
#include "core/platform/system.h"

#include <asio.hpp>

namespace velmorane::platform {

std::optional<std::string> host_ipv4() {
    // Asio starts Winsock on Windows, which answers nothing before.
    asio::io_context io;
    asio::error_code ec;
    const std::string host = asio::ip::host_name(ec);
    if (ec) return std::nullopt;
    const auto found = asio::ip::udp::resolver(io).resolve(asio::ip::udp::v4(), host, "", ec);
    if (ec || found.empty()) return std::nullopt;
    return found.begin()->endpoint().address().to_string();
}

}  // namespace velmorane::platform
