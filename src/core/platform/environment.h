#pragma once
#include <optional>
#include <string>

namespace velmorane::platform {

// The value of the process's environment variable `name` (UTF-8); none when it is not set or is
// empty.
std::optional<std::string> environment_variable(const std::string& name);

}  // namespace velmorane::platform
