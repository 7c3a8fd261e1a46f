#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace velmorane::platform {

// The PC's own IPv4 address, looked up by its host name; none when it does not resolve.
std::optional<std::string> host_ipv4();

// The Windows user name (login name on Linux).
std::string user_name();

// The folder that holds the running program (UTF-8).
std::string program_folder();

// Where the program keeps its own state ("game_info.json"):
// Windows "C:\Configurateur Velmorane\Datas"; Linux "$XDG_DATA_HOME/Configurateur Velmorane/Datas".
std::string state_folder();

// Processor time the process has used so far, user and system, over all its threads.
std::chrono::microseconds process_cpu_time();
// The same for the calling thread alone.
std::chrono::microseconds thread_cpu_time();

// How many times the process's threads have been woken or switched out so far; none where the
// system does not count them for a process (Windows).
std::optional<unsigned long long> context_switches();

// The process's resident memory (its working set on Windows), in bytes.
std::size_t resident_memory();
// The files, sockets and other objects the process holds open: its file descriptors, or its
// handles on Windows.
std::size_t open_handles();

}  // namespace velmorane::platform
