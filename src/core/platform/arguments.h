#pragma once
// The arguments a terminal program is started with, as UTF-8 text.

#include <string>
#include <vector>

namespace velmorane::platform {

// The arguments after the program's name. POSIX: main()'s own, as given. Windows: read again
// from the process's UTF-16 command line, since main()'s are in the ANSI code page, where a
// path such as "C:\Users\Zoé\Documents" may not survive.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace velmorane::platform
