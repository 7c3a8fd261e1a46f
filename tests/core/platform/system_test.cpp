#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/platform/dynamic_library.h"
#include "core/platform/error.h"
#include "core/platform/files.h"
#include "core/platform/processes.h"
#include "core/platform/system.h"
#include "core/platform/udp.h"

namespace velmorane::platform {
namespace {

std::string beside_the_tests(const std::string& file_name) { return program_folder() + "/" + file_name; }

TEST(DynamicLibraries, ALibraryLoadsAndItsSymbolsResolve) {
    auto library = DynamicLibrary::load(beside_the_tests(VELMORANE_TEST_ANSWER_LIBRARY));
    const auto answer = reinterpret_cast<int (*)()>(library.symbol("velmorane_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.symbol("velmorane_no_such_symbol"), nullptr);

    DynamicLibrary moved = std::move(library);
    EXPECT_NE(moved.symbol("velmorane_test_answer"), nullptr);
}

TEST(DynamicLibraries, MissingFilesAndDependenciesAreReported) {
    for (const std::string file : {"SimConnect.dll", VELMORANE_TEST_NEEDS_ABSENT_LIBRARY}) {
        const std::string path = beside_the_tests(file);
        try {
            DynamicLibrary::load(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_GT(message.size(), ("load library '" + path + "': ").size()) << "no reason in " << message;
        }
    }
}

TEST(Processes, TheListHoldsThisProgram) {
    const auto ids = process_ids();
    EXPECT_GT(ids.size(), 1u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), current_process_id()), ids.end());
    const auto name = executable_name(current_process_id());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->rfind("core_tests", 0), 0u) << *name;  // core_tests, or core_tests.exe on Windows
    EXPECT_TRUE(exists(beside_the_tests(*name))) << *name;
}

TEST(Processes, NoNameForAProcessThatDoesNotRun) { EXPECT_FALSE(executable_name(0xFFFFFFF0u)); }

TEST(System, Facts) {
    if (const auto address = host_ipv4()) {
        EXPECT_EQ(std::count(address->begin(), address->end(), '.'), 3) << *address;
    }
    EXPECT_FALSE(user_name().empty());
    const std::string state = state_folder();
    EXPECT_NE(state.find("Configurateur Velmorane"), std::string::npos) << state;
    EXPECT_EQ(state.substr(state.size() - 6, 1).find_first_of("/\\"), 0u) << state;
    EXPECT_EQ(state.substr(state.size() - 5), "Datas") << state;
}

TEST(System, ProcessorTimeGrowsWithWork) {
    const auto before = process_cpu_time();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    volatile unsigned long long sum = 0;
    while (process_cpu_time() - before < std::chrono::milliseconds(20) && std::chrono::steady_clock::now() < give_up) {
        for (int i = 0; i < 100000; ++i) sum = sum + static_cast<unsigned long long>(i);
    }
    EXPECT_GE(process_cpu_time() - before, std::chrono::milliseconds(20));
}

TEST(System, ResidentMemoryAndOpenHandlesFollowWhatTheProcessHolds) {
    const auto hold_sockets = [] {
        const auto socket = UdpSocket::unbound();
        UdpReceiver receiver("127.0.0.1", 0);
        return open_handles();
    };
    hold_sockets();  // what the first sockets of a process start stays
    const std::size_t handles = open_handles();
    EXPECT_GT(handles, 0u);
    EXPECT_GE(hold_sockets(), handles + 2);
    EXPECT_EQ(open_handles(), handles);

    const std::size_t resident = resident_memory();
    EXPECT_GT(resident, 0u);
    std::vector<char> touched(64 << 20, 1);
    EXPECT_GE(resident_memory(), resident + (48 << 20));
    EXPECT_EQ(touched[touched.size() / 2], 1);
}

}  // namespace
}  // namespace velmorane::platform
