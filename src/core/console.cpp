#include "core/console.h"

namespace velmorane {

void ConsoleLog::add(const std::string& entry) {
    if (entries_.size() == capacity) entries_.pop_front();
    entries_.push_back(entry);
}

std::string ConsoleLog::text() const {
    std::string out;
    for (const auto& e : entries_) {
        out += e;
        out += '\n';
    }
    return out;
}

}  // namespace velmorane
