// iRacing's telemetry map, whatever its bytes: a header that does not hold within the map gives
// nothing, and every value the view offers is read within the map.
#include <cstddef>
#include <cstdint>

#include "core/games/iracing/telemetry_map.h"

using namespace velmorane::sync::irsdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* map = reinterpret_cast<const std::byte*>(data);
    const auto view = parse_map(map, size);
    if (!view) return 0;
    for (std::size_t b = 0; b < view->header.buffer_count; ++b)
        for (const Variable& variable : view->variables) value_in(map + view->header.buffers[b].offset, variable);
    view->header.newest();
    return 0;
}
