#pragma once

#include <cstdint>

namespace tarvane::platform {

// Which file a name stood for: the volume it lives on and its number there
// (a device and an inode, or a volume serial number and a file index). Two
// names of one file have the same identity; a name looked up again and found
// with another identity was replaced by someone else in between.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const file_identity&) const = default;
};

} // namespace tarvane::platform
