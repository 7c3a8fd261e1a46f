#include <windows.h>

#include <stdexcept>

#include "core/platform/wide_text.h"
#include "support/published_page.h"

namespace velmorane::testing {

struct PublishedPage::Impl {
    HANDLE mapping = nullptr;
    std::byte* view = nullptr;
    std::size_t size = 0;
};

PublishedPage::PublishedPage(const std::string& name, std::size_t size) : impl_(std::make_unique<Impl>()) {
    const auto size64 = static_cast<unsigned long long>(size);
    impl_->mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64), platform::detail::widen(name).c_str());
    const DWORD error = GetLastError();
    if (!impl_->mapping) throw std::runtime_error("CreateFileMappingW " + name + ": error " + std::to_string(error));
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(impl_->mapping);
        throw std::runtime_error("the page " + name + " exists already");
    }
    impl_->view = static_cast<std::byte*>(MapViewOfFile(impl_->mapping, FILE_MAP_WRITE, 0, 0, size));
    if (!impl_->view) {
        const DWORD map_error = GetLastError();
        CloseHandle(impl_->mapping);
        throw std::runtime_error("MapViewOfFile " + name + ": error " + std::to_string(map_error));
    }
    impl_->size = size;
}

PublishedPage::~PublishedPage() {
    UnmapViewOfFile(impl_->view);
    CloseHandle(impl_->mapping);
}

std::byte* PublishedPage::at(std::size_t offset) { return impl_->view + offset; }

std::size_t PublishedPage::size() const { return impl_->size; }

EventUnderName::EventUnderName(const std::string& name)
    : handle_(CreateEventW(nullptr, TRUE, FALSE, platform::detail::widen(name).c_str())) {
    const DWORD error = GetLastError();
    if (!handle_) throw std::runtime_error("CreateEventW " + name + ": error " + std::to_string(error));
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle_);
        throw std::runtime_error("an event " + name + " exists already");
    }
}

EventUnderName::~EventUnderName() { CloseHandle(handle_); }

}  // namespace velmorane::testing
