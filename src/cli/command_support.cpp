#include "command_support.h"

#include <iostream>
#include <stdexcept>

#include "core/address.h"
#include "core/catalogue.h"
#include "core/platform/termination.h"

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
    // Decimal digits with an optional fraction, and nothing else: no sign, exponent, hexadecimal,
    // "inf" or "nan", which the C library would read.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "0" : text.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(whole) || !digits(fraction)) return std::nullopt;
    return std::stod(text);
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

platform::StopSignal& stop_request() {
    // Never destroyed: the thread that takes the user's requests may still hold it at exit.
    static auto* stop = new platform::StopSignal;
    return *stop;
}

void watch_stop_signals() { platform::redirect_termination_requests(stop_request()); }

bool wait_for_stop(std::optional<std::chrono::milliseconds> duration) {
    if (duration) return stop_request().wait_for(*duration);
    while (!stop_request().wait_for(std::chrono::hours(1))) {
    }
    return true;
}

}  // namespace velmorane::cli
