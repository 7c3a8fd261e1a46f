#pragma once
// An environment variable set or cleared while the object lives, put back as it was after. POSIX
// tests only (setenv, unsetenv).

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velmorane::testing {

class ScopedVariable {
public:
    // `value` none (or a null pointer): the variable is cleared meanwhile.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedVariable(const char* name, const char* value)
        : ScopedVariable(name, value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace velmorane::testing
