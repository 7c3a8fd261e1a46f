// What the rFactor 2 bridge reads of the plug-in's buffers, whatever their bytes: the version
// text and its check, a process's name, and the attitude from an orientation matrix.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/games/rfactor2/sim_info.h"

using namespace velmorane::sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    const std::string version = field_text(bytes, std::min<std::size_t>(size, rf2::version_size));
    version_supported(version);
    names_the_game(std::string(reinterpret_cast<const char*>(data), size));
    if (size >= 9 * sizeof(double)) {
        std::array<Rf2Vec3, 3> ori;
        std::memcpy(ori.data(), data, 9 * sizeof(double));
        const Attitude a = attitude(ori);
        // Angles, when the matrix holds numbers.
        bool numbers = true;
        for (const auto& row : ori)
            numbers = numbers && std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z);
        if (numbers && (std::fabs(a.pitch) > M_PI || std::fabs(a.roll) > M_PI || std::fabs(a.yaw) > M_PI))
            __builtin_trap();
    }
    return 0;
}
