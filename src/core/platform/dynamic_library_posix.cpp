#include "core/platform/dynamic_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "core/platform/failure.h"

namespace velmorane::platform {

DynamicLibrary DynamicLibrary::load(const std::string& full_path) {
    // A name without a slash would be searched for along the library path.
    std::error_code ec;
    const std::string path = std::filesystem::absolute(full_path, ec).string();
    void* handle = ec ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        detail::fail_because("load library " + quoted(full_path, '\''), ec       ? ec.message()
                                                                        : reason ? reason
                                                                                 : "unknown reason");
    }
    return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void DynamicLibrary::release() noexcept {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace velmorane::platform
