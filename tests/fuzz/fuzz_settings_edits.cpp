// The settings files of the games that send their own stream, whatever their bytes: each edit
// gives a file or says why it cannot, and never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/games/hardware_settings/hardware_settings.h"
#include "core/games/hardware_settings/newer_games.h"
#include "core/games/hardware_settings/wrc.h"
#include "core/games/kartkraft/kartkraft.h"
#include "core/games/xplane/xplane.h"
#include "core/settings/text_lines.h"

using namespace velmorane::settings;

template <class Edit>
void edit_or_refuse(Edit edit) {
    try {
        edit();
    } catch (const EditError&) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string ip = "192.168.1.52";
    // Read as lines and written back untouched, a file is the same bytes.
    edit_or_refuse([&] {
        if (encode_lines(decode_lines(bytes)) != bytes) std::abort();
    });
    edit_or_refuse([&] { edit_dirt4(bytes, ip); });
    edit_or_refuse([&] { edit_dirt_rally2(bytes, ip); });
    edit_or_refuse([&] { edit_f1(bytes, ip, "2019"); });
    edit_or_refuse([&] { edit_udp_in_motion(bytes, f1_udp_values("2025")); });
    udp_in_motion_attributes(bytes);
    edit_or_refuse([&] { edit_wrc_config(bytes, 20788); });
    wrc_config_sends_to(bytes, 20788);
    edit_or_refuse([&] { edit_kartkraft(bytes, ip); });
    edit_or_refuse([&] { edit_xplane(bytes, ip, xplane11()); });
    return 0;
}
