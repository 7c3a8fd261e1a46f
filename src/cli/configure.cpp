#include <iostream>

#include "commands.h"

namespace velmorane::cli {

int run_configure(const std::vector<std::string>&) {
    std::cerr << "velmorane-cli: 'configure' is not available in this build" << std::endl;
    return 2;
}

}  // namespace velmorane::cli
