#pragma once
// velmorane-cli run to its end by a test on Linux: its exit code and its lines of standard output.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/built_paths.h"

namespace velmorane::testing {

inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CliRun {
    int exit_code = -1;
    std::vector<std::string> lines;  // standard output
};

// Runs `program` (velmorane-cli by default) with `args`, after the environment `assignments`
// (NAME=VALUE). Standard error is dropped.
inline CliRun run_cli(const std::vector<std::string>& args, const std::string& program = VELMORANE_CLI,
                      const std::vector<std::string>& assignments = {}) {
    std::string command = "env";
    for (const auto& a : assignments) command += " " + shell_quoted(a);
    command += " " + shell_quoted(program);
    for (const auto& a : args) command += " " + shell_quoted(a);
    command += " 2>/dev/null";
    CliRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return run;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, got);
    const int status = ::pclose(out);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t from = 0, lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1)
        run.lines.push_back(text.substr(from, lf - from));
    return run;
}

}  // namespace velmorane::testing
