#pragma once

#include "platform/file_system.hpp"

#include <windows.h>

namespace tarvane::platform::windows {

// What GetFileAttributesW's answer for a name says stands there: `attributes`
// as it returned them, and on INVALID_FILE_ATTRIBUTES the error it left.
// Every reparse point (a symbolic link, a junction, a mount point) counts as
// a link: the job never writes through one.
path_kind kind_from_attributes(DWORD attributes, DWORD error) noexcept;

} // namespace tarvane::platform::windows
