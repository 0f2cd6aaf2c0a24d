#pragma once

#include <sys/types.h>

// What the POSIX implementation shares between its files.
namespace tarvane::platform::posix {

// open(2) of `path`, again while a signal interrupts it: the descriptor, or
// -1 with errno set. Every descriptor is closed on exec; O_CLOEXEC is added
// to `flags` here.
int open_retrying(const char* path, int flags, mode_t mode = 0) noexcept;
// The same with openat(2): `path` resolved from the directory `directory`.
int open_at_retrying(int directory, const char* path, int flags, mode_t mode = 0) noexcept;

// Whether `fd` is open on a regular file.
bool is_regular(int fd) noexcept;

} // namespace tarvane::platform::posix
