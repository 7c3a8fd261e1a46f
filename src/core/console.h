#pragma once
#include <cstddef>
#include <deque>
#include <string>

namespace velmorane {

// Closes a group of console entries: 116 hyphen-minus characters.
inline const std::string spacer(116, '-');

// The console's entries: the 20 most recent, oldest first. An entry may hold line feeds
// and still counts as one.
class ConsoleLog {
public:
    static constexpr std::size_t capacity = 20;

    void add(const std::string& entry);
    const std::deque<std::string>& entries() const { return entries_; }
    // Every entry followed by one line feed, oldest first.
    std::string text() const;

private:
    std::deque<std::string> entries_;
};

}  // namespace velmorane
