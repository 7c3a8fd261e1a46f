#pragma once
// Atomic operations on a 32-bit integer that processes share through a mapping, such as the
// state of a game's lock. Each is a full barrier.
// Windows: Interlocked*. Elsewhere: the compiler's atomic built-ins, which work on memory that
// other processes map.

#include <cstdint>

namespace velmorane::platform {

// Sets `*target` to `desired` when it holds `expected`; returns the value it held.
std::int32_t interlocked_compare_exchange(std::int32_t* target, std::int32_t desired, std::int32_t expected);
// Sets `*target` to `value`; returns the value it held.
std::int32_t interlocked_exchange(std::int32_t* target, std::int32_t value);
// Adds 1 to `*target`, or takes 1 from it; returns the new value.
std::int32_t interlocked_increment(std::int32_t* target);
std::int32_t interlocked_decrement(std::int32_t* target);
// The value `*target` holds.
std::int32_t interlocked_load(std::int32_t* target);
// A pause in a spin loop: a hint to the processor, no wait.
void spin_pause();

}  // namespace velmorane::platform
