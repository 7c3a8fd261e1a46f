#pragma once
// Diagnostic lines: standard output only, for whoever runs the program from a terminal; the
// user is spoken to in the console.

#include <string>

namespace velmorane {

// One line, written whole even when threads write at once. An empty line is not written.
void diagnostic(const std::string& line);

}  // namespace velmorane
