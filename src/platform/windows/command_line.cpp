#include "platform/command_line.hpp"

#include "platform/path_text.hpp"

#include <memory>
#include <stdexcept>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace tarvane::platform {

namespace {

struct local_free {
    void operator()(LPWSTR* block) const noexcept { ::LocalFree(block); }
};

} // namespace

// `argv` is left aside: its letters outside the ANSI code page are lost.
std::vector<std::string> command_line_arguments(int, char*[]) {
    int count = 0;
    const std::unique_ptr<LPWSTR, local_free> wide(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!wide) {
        throw std::runtime_error("The command line could not be read.");
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8_text(std::filesystem::path(wide.get()[i])));
    }
    return arguments;
}

} // namespace tarvane::platform
