#pragma once
// A game's side of its named page, as the game publishes it on Windows: a mapping of the paging
// file created under the game's exact name ("Local\acpmf_physics"), zero-filled, written through
// a view of the test's own. It lives while the object does (and while a reader holds it open).
// Made with the system's own calls, not with the program's platform layer, so that the test
// stands for the game on its own. Implementation: published_page_win.cpp.
//
// And what another program may hold under a page's name instead: an object of another kind.

#include <cstddef>
#include <memory>
#include <string>

namespace velmorane::testing {

class PublishedPage {
public:
    // Throws std::runtime_error when the page cannot be made, or exists already: a page left by
    // another run would not start zero-filled.
    PublishedPage(const std::string& name, std::size_t size);
    ~PublishedPage();
    PublishedPage(const PublishedPage&) = delete;
    PublishedPage& operator=(const PublishedPage&) = delete;

    std::byte* at(std::size_t offset);
    std::size_t size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An event under `name` while the object lives: the name is taken, by no page.
class EventUnderName {
public:
    explicit EventUnderName(const std::string& name);  // throws std::runtime_error
    ~EventUnderName();
    EventUnderName(const EventUnderName&) = delete;
    EventUnderName& operator=(const EventUnderName&) = delete;

private:
    void* handle_;
};

}  // namespace velmorane::testing
