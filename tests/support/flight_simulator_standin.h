#pragma once
// The test's side of the stand-in Flight Simulator (support/libraries/simconnect_standin.c): the
// simulator's page, under a name of the test's own, and the stand-in client library placed in a
// program folder as the program expects it.

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "core/platform/shared_memory.h"
#include "core/sync/bytes.h"
#include "support/libraries/simconnect_standin.h"
#include "support/unique_name.h"

namespace velmorane::testing {

// The simulator's variables and units, as the simulator names them.
struct StandInVariable {
    const char* name;
    const char* unit;
};
inline constexpr StandInVariable simulator_variables[] = {
    {"PLANE PITCH DEGREES", "Radians"},
    {"PLANE BANK DEGREES", "Radians"},
    {"ACCELERATION BODY X", "Feet per second squared"},
    {"ACCELERATION BODY Y", "Feet per second squared"},
    {"ACCELERATION BODY Z", "Feet per second squared"},
};

// The five values of a datagram of Flight Simulator.
inline std::array<float, 5> fs_values(const std::string& datagram) {
    std::array<float, 5> out{};
    for (std::size_t i = 0; i < 5; ++i)
        out[i] = sync::get_f32(reinterpret_cast<const std::byte*>(datagram.data()) + 4 * i);
    return out;
}

class StandInFlightSimulator {
public:
    // Not running, answering, with the quit message, every variable at 0, its frames running by
    // themselves every millisecond. The library loaded by this process finds the page through the
    // environment; a program started by the test gets environment().
    StandInFlightSimulator()
        : name_(unique_name("velmorane_simconnect")),
          memory_(
              platform::SharedMemory::open(name_, sizeof(standin_page), platform::SharedMemory::Access::read_write)) {
        page()->answering = 1;
        page()->quit_message = 1;
        page()->frame_period_us = 1000;
        for (std::size_t i = 0; i < std::size(simulator_variables); ++i) {
            std::strcpy(page()->variables[i].name, simulator_variables[i].name);
            std::strcpy(page()->variables[i].unit, simulator_variables[i].unit);
        }
        set_environment(name_.c_str());
    }
    ~StandInFlightSimulator() {
        set_environment("");
        platform::SharedMemory::remove(name_);
    }
    StandInFlightSimulator(const StandInFlightSimulator&) = delete;
    StandInFlightSimulator& operator=(const StandInFlightSimulator&) = delete;

    std::pair<std::string, std::string> environment() const { return {STANDIN_ENVIRONMENT, name_}; }

    void start() {
        __atomic_fetch_add(&page()->generation, 1, __ATOMIC_SEQ_CST);
        __atomic_store_n(&page()->running, 1, __ATOMIC_SEQ_CST);
    }
    // Closes the simulator: its connections get the quit message, or, `with_quit_message` false,
    // find it gone as after a crash.
    void close(bool with_quit_message = true) {
        __atomic_store_n(&page()->quit_message, with_quit_message ? 1 : 0, __ATOMIC_SEQ_CST);
        __atomic_store_n(&page()->running, 0, __ATOMIC_SEQ_CST);
    }
    void set_answering(bool answering) { __atomic_store_n(&page()->answering, answering ? 1 : 0, __ATOMIC_SEQ_CST); }
    // The frames run by themselves every `period`; 0: only as the test advances them.
    void set_frame_period(std::chrono::microseconds period) {
        __atomic_store_n(&page()->frame_period_us, std::uint32_t(period.count()), __ATOMIC_SEQ_CST);
    }
    // `count` frames more, each connection's messages of them queued at once and its event
    // signalled once (frames that do not run by themselves).
    void advance_frames(std::uint32_t count) { __atomic_fetch_add(&page()->frames, count, __ATOMIC_SEQ_CST); }
    // The value of the variable `name`, as a 64-bit float.
    void set(const std::string& name, double value) {
        for (auto& v : page()->variables)
            if (name == v.name)
                __atomic_store_n(&v.value_bits, sync::same_bits<std::uint64_t>(value), __ATOMIC_SEQ_CST);
    }
    // The five variables, in the order of simulator_variables.
    void set_all(const double (&values)[5]) {
        for (std::size_t i = 0; i < 5; ++i) set(simulator_variables[i].name, values[i]);
    }

    std::uint32_t open_calls() const { return read(&standin_page::open_calls); }
    std::uint32_t opened() const { return read(&standin_page::opened); }
    std::uint32_t closed() const { return read(&standin_page::closed); }
    std::uint32_t answers() const { return read(&standin_page::answers); }
    std::uint32_t quits() const { return read(&standin_page::quits); }
    std::uint32_t data_handed() const { return read(&standin_page::data_handed); }
    std::uint32_t dispatch_calls() const { return read(&standin_page::dispatch_calls); }
    std::uint32_t signals() const { return read(&standin_page::signals); }
    std::uint32_t wrong_arguments() const { return read(&standin_page::wrong_arguments); }
    // Each frame numbers itself in ACCELERATION BODY X; frame_time(n) then tells when frame n ran.
    void number_frames(bool on) { __atomic_store_n(&page()->numbered, on ? 1u : 0u, __ATOMIC_SEQ_CST); }
    std::chrono::steady_clock::time_point frame_time(std::uint32_t n) const {
        auto* page = reinterpret_cast<standin_page*>(const_cast<std::byte*>(memory_.data()));
        const auto ns = __atomic_load_n(&page->frame_times_ns[n % STANDIN_FRAME_TIMES], __ATOMIC_SEQ_CST);
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
    }
    // The processor time the simulator's side of the connections has used in this process.
    std::chrono::nanoseconds frames_cpu() const {
        auto* page = reinterpret_cast<standin_page*>(const_cast<std::byte*>(memory_.data()));
        return std::chrono::nanoseconds(__atomic_load_n(&page->frames_cpu_ns, __ATOMIC_SEQ_CST));
    }

    // Places the stand-in library `standin` as `<program_folder>/SimConnect/SimConnect.dll`;
    // returns that path.
    static std::filesystem::path place_library(const std::filesystem::path& program_folder,
                                               const std::filesystem::path& standin) {
        const auto folder = program_folder / "SimConnect";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(standin, folder / "SimConnect.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        return folder / "SimConnect.dll";
    }

private:
    standin_page* page() { return reinterpret_cast<standin_page*>(memory_.data()); }
    std::uint32_t read(std::uint32_t standin_page::*field) const {
        auto* page = reinterpret_cast<standin_page*>(const_cast<std::byte*>(memory_.data()));
        return __atomic_load_n(&(page->*field), __ATOMIC_SEQ_CST);
    }
    static void set_environment(const char* value) {
#ifdef _WIN32
        _putenv_s(STANDIN_ENVIRONMENT, value);
#else
        if (*value)
            setenv(STANDIN_ENVIRONMENT, value, 1);
        else
            unsetenv(STANDIN_ENVIRONMENT);
#endif
    }

    std::string name_;
    platform::SharedMemory memory_;
};

}  // namespace velmorane::testing
