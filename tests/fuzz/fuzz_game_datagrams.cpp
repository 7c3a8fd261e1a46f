// What the bridges of the newer games make of any datagrams the games' port receives: the input
// is a run of datagrams, each after its length (2 bytes, little-endian). A translation is always
// one of F1 2019's packets, at its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/games/hardware_settings/f1_packets.h"
#include "core/games/hardware_settings/wrc.h"

using namespace velmorane::sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    f1::Translator translator;
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = std::min<std::size_t>(std::size_t(data[at] | data[at + 1] << 8), size - at - 2);
        const auto* datagram = reinterpret_cast<const std::byte*>(data + at + 2);
        if (translator.translate(datagram, length) == f1::Outcome::translated) {
            const auto* packet = translator.packet();
            const std::uint8_t id = std::uint8_t(packet[5]);
            if (id >= std::size(f1::sizes_2019) || translator.packet_size() != f1::sizes_2019[id]) std::abort();
        }
        if (length == wrc::update_size) {
            std::byte out[wrc::datagram_size];
            const wrc::Floats values = wrc::extradata(datagram);
            wrc::put_floats(wrc::custom_output(values, datagram), out);
        }
        at += 2 + length;
    }
    return 0;
}
