#pragma once
#include <string>

namespace velmorane::platform {

// A library loaded from a full path (never searched for), unloaded on destruction.
class DynamicLibrary {
public:
    // A relative path is taken from the current folder. Throws PlatformError with the system's
    // reason when the file or one of its dependencies is missing or cannot be loaded.
    static DynamicLibrary load(const std::string& full_path);

    DynamicLibrary(DynamicLibrary&&) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&&) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // The symbol's address, or nullptr when the library has no such symbol.
    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void release() noexcept;
    void* handle_ = nullptr;
};

}  // namespace velmorane::platform
