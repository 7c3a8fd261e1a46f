#pragma once
#include <chrono>
#include <random>
#include <string>

namespace velmorane::testing {

// A name no other run of the tests uses at the same time: "<stem>_<random>".
inline std::string unique_name(const std::string& stem) {
    static std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return stem + "_" + std::to_string(random() % 1000000000000ULL);
}

}  // namespace velmorane::testing
