#pragma once
// A network of the test's own (Linux): a thread that moves into a new network namespace, whose
// only interface is its loopback, brought up. The sockets the thread opens and the programs it
// starts live there, so that the test may take routes away from them; the rest of the process,
// and the machine, keep their network. Making a namespace needs the administrator's rights
// (CAP_SYS_ADMIN); routes are changed with iproute2's `ip`.

#include <sched.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace velmorane::testing {

// Runs `ip` with `args` in the calling thread's namespace; throws when it fails.
inline void ip(const std::vector<std::string>& args) {
    static const std::string program = [] {
        for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (std::filesystem::exists(path)) return std::string(path);
        throw std::runtime_error("no 'ip' command: iproute2 is missing");
    }();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess command(argv);
    if (command.wait(std::chrono::seconds(10)) != 0) {
        std::string line = "ip";
        for (const auto& a : args) line += " " + a;
        for (const auto& e : command.err_lines()) line += "\n  " + e;
        throw std::runtime_error("failed: " + line);
    }
}

// Runs `scenario` on a thread of its own inside a new network namespace. Returns why no
// namespace could be made (the scenario has not run then); rethrows what the scenario threw.
inline std::optional<std::string> in_network_namespace(const std::function<void()>& scenario) {
    std::optional<std::string> unavailable;
    std::exception_ptr failure;
    std::thread([&] {
        try {
            // The calling thread alone moves.
            if (::unshare(CLONE_NEWNET) != 0) {
                unavailable = std::string("network namespaces cannot be made here (") + std::strerror(errno) +
                              "): run as root, or with CAP_SYS_ADMIN";
                return;
            }
            ip({"link", "set", "lo", "up"});
            scenario();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure) std::rethrow_exception(failure);
    return unavailable;
}

// In the namespace: the route to the loopback addresses (the local table's 127.0.0.0/8, which
// serves every one of them but 127.0.0.1) taken away, so that sends to them are refused as
// "network unreachable"; then given back as the system made it.
inline void remove_loopback_route() { ip({"route", "del", "local", "127.0.0.0/8", "dev", "lo", "table", "local"}); }
inline void restore_loopback_route() {
    ip({"route", "add", "local", "127.0.0.0/8", "dev", "lo", "table", "local", "proto", "kernel", "scope", "host",
        "src", "127.0.0.1"});
}

}  // namespace velmorane::testing
