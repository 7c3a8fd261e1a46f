#include "core/platform/interlocked.h"

namespace velmorane::platform {

std::int32_t interlocked_compare_exchange(std::int32_t* target, std::int32_t desired, std::int32_t expected) {
    __atomic_compare_exchange_n(target, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;  // on failure, the value found
}

std::int32_t interlocked_exchange(std::int32_t* target, std::int32_t value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

std::int32_t interlocked_increment(std::int32_t* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }

std::int32_t interlocked_decrement(std::int32_t* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }

std::int32_t interlocked_load(std::int32_t* target) { return __atomic_load_n(target, __ATOMIC_SEQ_CST); }

void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace velmorane::platform
