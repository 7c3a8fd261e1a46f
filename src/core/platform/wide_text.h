#pragma once
// For the Windows implementations in this folder: UTF-8 to and from the UTF-16 of the W functions.

#include <string>

namespace velmorane::platform::detail {

// Throws PlatformError when `utf8` is not UTF-8.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace velmorane::platform::detail
