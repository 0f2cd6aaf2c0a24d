#include "output/buffered_file.hpp"

#include "output/interruption.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvane {

namespace {

int open_flags(buffered_file::open_mode mode) {
    const int common = O_CLOEXEC | O_NOFOLLOW;
    switch (mode) {
    case buffered_file::open_mode::read:
        return common | O_RDONLY;
    case buffered_file::open_mode::update:
        return common | O_RDWR;
    case buffered_file::open_mode::create:
        return common | O_WRONLY | O_CREAT | O_EXCL;
    case buffered_file::open_mode::create_update:
        return common | O_RDWR | O_CREAT | O_EXCL;
    }
    return common | O_RDONLY;
}

int open_file(const char* path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

buffered_file::buffered_file(const char* path, open_mode mode) {
    // Files are created under the interruption lock: an interruption that has
    // removed the job's temporary files ends the process before another one
    // can appear.
    std::optional<interruption::lock> creating;
    if (mode == open_mode::create || mode == open_mode::create_update) {
        creating.emplace();
    }
    fd_ = open_file(path, open_flags(mode));
    // A created file is always a new one: whatever stands at its name (a
    // file left by a killed job that had the same process id, or a FIFO, a
    // link or a hard link put there by someone else) is never opened, which
    // could block, or written into, which could overwrite another file. It
    // is removed and the file created again; where it can't be removed (it
    // belongs to another user in a sticky folder), the file is not created.
    if (fd_ < 0 && errno == EEXIST && creating && ::unlink(path) == 0) {
        fd_ = open_file(path, open_flags(mode));
    }
    creating.reset();
    if (fd_ >= 0 && mode != open_mode::read) {
        block_ = std::make_unique<char[]>(block_capacity);
    }
}

buffered_file::~buffered_file() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool buffered_file::fail() noexcept {
    failed_ = true;
    return false;
}

std::size_t buffered_file::read(void* data, std::size_t size) {
    if (fd_ < 0 || !flush()) {
        fail();
        return 0;
    }
    char* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd_, out + done, size - done, static_cast<off_t>(position_ + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
            break;
        }
        if (got == 0) {
            break; // end of file
        }
        done += static_cast<std::size_t>(got);
    }
    position_ += done;
    return done;
}

bool buffered_file::write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_ || !block_) {
        return fail();
    }
    const char* in = static_cast<const char*>(data);
    written_ = true;
    if (block_size_ == 0) {
        block_offset_ = position_;
    }
    // Within or right after the block's range, and fitting: just copy.
    if (position_ >= block_offset_ && position_ <= block_offset_ + block_size_ &&
        position_ - block_offset_ + size <= block_capacity) {
        const std::size_t at = static_cast<std::size_t>(position_ - block_offset_);
        std::memcpy(block_.get() + at, in, size);
        if (at + size > block_size_) {
            block_size_ = at + size;
        }
        position_ += size;
        return true;
    }
    if (!flush()) {
        return false;
    }
    if (size >= block_capacity) {
        if (!write_at(in, size, position_)) {
            return false;
        }
    } else {
        std::memcpy(block_.get(), in, size);
        block_offset_ = position_;
        block_size_ = size;
    }
    position_ += size;
    return true;
}

bool buffered_file::seek(std::int64_t offset, int whence) {
    if (fd_ < 0) {
        return fail();
    }
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<std::int64_t>(position_);
    } else if (whence == SEEK_END) {
        struct stat status {};
        if (!flush() || ::fstat(fd_, &status) != 0) {
            return fail();
        }
        base = status.st_size;
    } else if (whence != SEEK_SET) {
        return fail();
    }
    if (offset < 0 && -offset > base) {
        return fail();
    }
    position_ = static_cast<std::uint64_t>(base + offset);
    return true;
}

bool buffered_file::flush() {
    if (block_size_ == 0) {
        return !failed_;
    }
    const std::size_t size = block_size_;
    block_size_ = 0;
    return write_at(block_.get(), size, block_offset_) && !failed_;
}

bool buffered_file::close() {
    if (fd_ < 0) {
        return fail();
    }
    flush();
    if (written_ && !failed_) {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            fail();
        }
        identity_ = file_identity::of(status);
        // Best effort, and without waiting: the blocks are allocated and on
        // their way while the job goes on, so that the sync at the commit
        // finds them written (or finds the failure, should there be one).
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // Even an interrupted close has released the descriptor on Linux.
    if (::close(fd_) != 0 && errno != EINTR) {
        fail();
    }
    fd_ = -1;
    return !failed_;
}

bool buffered_file::write_at(const char* data, std::size_t size, std::uint64_t offset) {
    if (failed_) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put =
            ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        if (put == 0) {
            return fail();
        }
        done += static_cast<std::size_t>(put);
    }
    // Best effort, and without waiting: every megabyte or so written, its
    // writeback is started, so that the sync at the commit finds most of a
    // large file on disk already rather than all of it still to be written.
    // The page of the last byte is left out: shapelib may write that byte
    // again (the table's end-of-file mark), and a page under writeback may
    // make that write wait for it.
    const std::uint64_t end = (offset + size - 1) / writeback_page * writeback_page;
    if (end >= writeback_from_ + writeback_step) {
        ::sync_file_range(fd_, static_cast<off_t>(writeback_from_),
                          static_cast<off_t>(end - writeback_from_), SYNC_FILE_RANGE_WRITE);
        writeback_from_ = end;
    }
    return true;
}

} // namespace tarvane
