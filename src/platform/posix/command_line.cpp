/*
 * Copies the argument bytes unchanged into owned strings.
 */
#include "platform/command_line.hpp"

namespace tarvane::platform {

std::vector<std::string> command_line_arguments(int argc, char* argv[]) {
    std::vector<std::string> arguments;
    // Skips argv[0], the program's name; argc of 0 or 1 yields an empty list.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

} // namespace tarvane::platform
