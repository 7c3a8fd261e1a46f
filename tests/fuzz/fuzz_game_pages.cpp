// The pages of the games that synchronise, whatever their bytes: Assetto Corsa Competizione's
// physics page and RaceRoom's page of any version.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/games/acc/acc.h"
#include "core/games/raceroom/raceroom.h"

using namespace velmorane::sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    AccPage acc{};
    std::copy_n(bytes, std::min(size, acc.size()), acc.data());
    AccDatagram acc_out;
    if (acc_packet_id(acc) != 0) build_acc_datagram(acc, acc_out);

    R3eSample r3e{};
    std::copy_n(bytes, std::min(size, r3e.size()), r3e.data());
    R3eDatagram r3e_out;
    if (const R3eLayout* layout = r3e_layout(r3e)) build_r3e_datagram(r3e, *layout, r3e_out);
    return 0;
}
