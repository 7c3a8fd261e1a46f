#pragma once
#include <stdexcept>
#include <string>

namespace velmorane::platform {

// Why a file or folder could not be used, where the system says it plainly: for the user's
// message ("quit the game", "run as administrator"), never for the program's own decisions.
enum class Fault {
    other,
    missing,  // no such file or folder
    in_use,   // another program holds the file (a sharing or lock violation)
    denied,   // no right to write it, or it is read-only
};

// A facility that failed, with a readable reason ("open shared memory 'Local\\x': ...").
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& what, Fault fault = Fault::other)
        : std::runtime_error(what), fault_(fault) {}
    Fault fault() const { return fault_; }

private:
    Fault fault_;
};

}  // namespace velmorane::platform
