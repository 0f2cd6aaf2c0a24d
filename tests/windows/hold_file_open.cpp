// hold_file_open FILE SHARING: opens FILE as another program (QGIS, Terrain
// Builder) would, and holds it until its standard input ends. SHARING is
// "rw" (reading and writing shared, not deletion) or "rwd" (deletion too).
// Prints "held" once the file is open. For scripts/test-windows.
#include <cstdio>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3) {
        std::fputs("usage: hold_file_open FILE rw|rwd\n", stderr);
        return 2;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (std::wstring(argv[2]) == L"rwd") {
        share |= FILE_SHARE_DELETE;
    }
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file_open: cannot open the file (error %lu)\n",
                     ::GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
    }
    ::CloseHandle(file);
    return 0;
}
