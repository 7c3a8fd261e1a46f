#include "core/platform/named_event.h"

#include <utility>

namespace velmorane::platform {

std::optional<NamedEvent> NamedEvent::open_existing(const std::string&) { return std::nullopt; }

std::optional<NamedEvent> NamedEvent::open_or_create(const std::string&) { return std::nullopt; }

NamedEvent::NamedEvent(NamedEvent&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    handle_ = std::exchange(other.handle_, 0);
    return *this;
}

NamedEvent::~NamedEvent() = default;

void NamedEvent::release() noexcept { handle_ = 0; }

bool NamedEvent::wait(std::chrono::milliseconds) { return false; }

void NamedEvent::set() {}

}  // namespace velmorane::platform
