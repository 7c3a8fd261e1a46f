#include "core/platform/interlocked.h"

#include <windows.h>

namespace velmorane::platform {

namespace {
static_assert(sizeof(LONG) == sizeof(std::int32_t));
volatile LONG* as_long(std::int32_t* target) { return reinterpret_cast<volatile LONG*>(target); }
}  // namespace

std::int32_t interlocked_compare_exchange(std::int32_t* target, std::int32_t desired, std::int32_t expected) {
    return InterlockedCompareExchange(as_long(target), desired, expected);
}

std::int32_t interlocked_exchange(std::int32_t* target, std::int32_t value) {
    return InterlockedExchange(as_long(target), value);
}

std::int32_t interlocked_increment(std::int32_t* target) { return InterlockedIncrement(as_long(target)); }

std::int32_t interlocked_decrement(std::int32_t* target) { return InterlockedDecrement(as_long(target)); }

std::int32_t interlocked_load(std::int32_t* target) { return InterlockedCompareExchange(as_long(target), 0, 0); }

void spin_pause() { YieldProcessor(); }

}  // namespace velmorane::platform
