#include "core/platform/single_instance.h"

namespace velmorane::platform {

std::string join_arguments(const std::vector<std::string>& arguments) {
    std::string message;
    for (const std::string& argument : arguments) {
        message += argument;
        message += '\0';
    }
    return message;
}

std::vector<std::string> split_arguments(const std::string& message) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\0', start);
        if (end == std::string::npos) end = message.size();
        arguments.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

}  // namespace velmorane::platform
