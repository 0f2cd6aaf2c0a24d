#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace tarvane {

// Which file a name stood for: the device and inode of a file opened under
// it. A name looked up again and found with another identity was replaced by
// someone else in between.
struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;

    static file_identity of(const struct stat& status) noexcept {
        return {status.st_dev, status.st_ino};
    }
    bool operator==(const file_identity&) const = default;
};

} // namespace tarvane
