#include "core/endpoint.h"

#include <sstream>

#include "core/catalogue.h"

namespace velmorane {

const std::vector<SimulatorPort>& simulator_ports() {
    static const std::vector<SimulatorPort> ports = [] {
        std::vector<SimulatorPort> out;
        for (const GameEntry& entry : games()) {
            if (entry.unit.port == 0) continue;
            auto it = out.begin();
            while (it != out.end() && it->port != entry.unit.port) ++it;
            if (it == out.end())
                out.push_back({entry.unit.port, entry.display_name});
            else
                it->senders += std::string(", ") + entry.display_name;
        }
        return out;
    }();
    return ports;
}

std::optional<SentDatagram> sent_datagram(std::uint16_t port, std::size_t size) {
    std::optional<SentDatagram> sent;
    for (const GameEntry& entry : games()) {
        if (entry.unit.port != port || !entry.unit.datagram) continue;
        const sync::DatagramLayout& layout = entry.unit.datagram();
        if (layout.size != size) continue;
        // A game of a family sends its family's datagram: one layout, every sender named.
        if (!sent)
            sent.emplace(SentDatagram{entry.display_name, layout});
        else if (&sent->layout == &layout)
            sent->game += std::string(", ") + entry.display_name;
    }
    return sent;
}

std::optional<std::string> describe_datagram(std::uint16_t port, std::string_view bytes) {
    const auto sent = sent_datagram(port, bytes.size());
    if (!sent) return std::nullopt;
    std::ostringstream out;
    out << sent->game << ":";
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    for (const std::string& name : sent->layout.shown)
        if (const sync::Field* field = sent->layout.find(name))
            out << ' ' << name << '=' << sync::read_value(data, *field);
    return out.str();
}

}  // namespace velmorane
