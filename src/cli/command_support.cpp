#include "command_support.h"

#include <csignal>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "core/address.h"
#include "core/catalogue.h"

namespace velmorane::cli {

Arguments parse_arguments(const std::vector<std::string>& args, const std::set<std::string>& known) {
    Arguments out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            out.positional.push_back(arg);
            continue;
        }
        if (!known.count(arg)) throw std::invalid_argument("unknown option " + arg);
        if (i + 1 == args.size()) throw std::invalid_argument(arg + " needs a value");
        out.options[arg].push_back(args[++i]);
    }
    return out;
}

std::optional<double> parse_number(const std::string& text) {
    std::size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> seconds_option(const Arguments& arguments) {
    const auto it = arguments.options.find("--seconds");
    if (it == arguments.options.end()) return std::nullopt;
    const std::string& text = it->second.back();
    const auto seconds = parse_number(text);
    if (!seconds || !(*seconds > 0) || *seconds > 1e9)
        throw std::invalid_argument("--seconds needs a positive number, not '" + text + "'");
    return std::chrono::milliseconds(static_cast<long long>(*seconds * 1000 + 0.5));
}

std::optional<std::size_t> checked_game(const std::string& game, const std::string& address) {
    const auto index = find_game(game);
    if (!index) {
        std::cerr << "velmorane-cli: unknown game '" << game << "'" << std::endl;
        return std::nullopt;
    }
    if (!address_valid(address)) {
        std::cerr << "velmorane-cli: '" << address << "' is not a valid simulator address" << std::endl;
        return std::nullopt;
    }
    return index;
}

namespace {
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int) { stop_signal = 1; }
}  // namespace

void watch_stop_signals() {
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

bool stop_signal_received() { return stop_signal != 0; }

void wait_for_stop(std::optional<std::chrono::milliseconds> duration) {
    // A signal handler may do next to nothing, so the flag is looked at 50 times a second.
    const auto deadline = std::chrono::steady_clock::now() + duration.value_or(std::chrono::milliseconds(0));
    while (!stop_signal_received() && (!duration || std::chrono::steady_clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace velmorane::cli
