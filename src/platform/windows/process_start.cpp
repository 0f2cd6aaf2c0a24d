#include "platform/process_start.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tarvane::platform {

namespace {

// A program started without one of the standard streams (from a GUI program,
// or with the handle closed) gets the null device in its place.
void open_on_null_device(DWORD which, int descriptor, std::FILE* stream, const char* mode) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && _get_osfhandle(descriptor) != -2 &&
        _get_osfhandle(descriptor) != -1) {
        return;
    }
    if (std::freopen("NUL", mode, stream) != nullptr) {
        ::SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    }
}

} // namespace

void open_closed_standard_streams() noexcept {
    open_on_null_device(STD_INPUT_HANDLE, 0, stdin, "rb");
    open_on_null_device(STD_OUTPUT_HANDLE, 1, stdout, "wb");
    open_on_null_device(STD_ERROR_HANDLE, 2, stderr, "wb");
    // The C runtime's text mode would turn every "\n" into "\r\n" on the
    // console and in redirected output: the program writes exactly the bytes
    // of the Linux build, LF line ends.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

// Windows has no signal for a write past a size limit or into a closed pipe:
// such writes fail with an error already.
void let_failed_writes_return_errors() noexcept {}

} // namespace tarvane::platform
