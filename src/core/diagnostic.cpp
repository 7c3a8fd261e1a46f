#include "core/diagnostic.h"

#include <iostream>

namespace velmorane {

void diagnostic(const std::string& line) {
    if (line.empty()) return;
    std::cout << (line + '\n') << std::flush;
}

}  // namespace velmorane
