#pragma once

#include <string>
#include <vector>

namespace tarvane::platform {

// The arguments after the program's name, as text (see path_text.hpp). On
// POSIX the bytes that `argv` holds. Windows hands `argv` over in the ANSI
// code page, where a letter it lacks is lost (a "č" becomes "c"): there they
// come from the wide command line, split by CommandLineToArgvW, as UTF-8.
std::vector<std::string> command_line_arguments(int argc, char* argv[]);

} // namespace tarvane::platform
