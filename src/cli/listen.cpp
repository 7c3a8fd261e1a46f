#include <iostream>

#include "commands.h"

namespace velmorane::cli {

int run_listen(const std::vector<std::string>&) {
    std::cerr << "velmorane-cli: 'listen' is not available in this build" << std::endl;
    return 2;
}

}  // namespace velmorane::cli
