#pragma once
#include <stdexcept>
#include <string>

namespace velmorane::platform {

// A facility that failed, with a readable reason ("open shared memory 'Local\\x': ...").
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmorane::platform
