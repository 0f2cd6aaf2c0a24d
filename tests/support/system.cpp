/*
 * Creates an owner-only FIFO on POSIX systems; a path that already exists gives false.
 */
#include "support/system.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarvane::testing {

bool make_fifo(const std::filesystem::path& path) {
#ifdef _WIN32
    static_cast<void>(path);
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

} // namespace tarvane::testing
