#include "output/buffered_file.hpp"

#include "output/interruption.hpp"

#include <cstdio>
#include <cstring>
#include <optional>

namespace tarvane {

namespace {

platform::file open_file(const platform::directory& where, const std::string& name,
                         buffered_file::open_mode mode) {
    switch (mode) {
    case buffered_file::open_mode::read:
        return where.open_existing(name, platform::access::read);
    case buffered_file::open_mode::update:
        return where.open_existing(name, platform::access::read_write);
    case buffered_file::open_mode::create:
        return where.create_new(name, platform::access::write);
    case buffered_file::open_mode::create_update:
        return where.create_new(name, platform::access::read_write);
    }
    return {};
}

} // namespace

buffered_file::buffered_file(const platform::directory& where, const std::string& name,
                             open_mode mode) {
    // Files are created under the interruption lock: an interruption that has
    // removed the job's temporary files ends the process before another one
    // can appear.
    std::optional<interruption::lock> creating;
    if (mode == open_mode::create || mode == open_mode::create_update) {
        creating.emplace();
    }
    // A created file is always a new one: whatever stands at its name (a
    // file left by a killed job that had the same process id, or a FIFO, a
    // link or a hard link put there by someone else) is never opened, which
    // could block, or written into, which could overwrite another file. It
    // is removed and the file created again; where it can't be removed (it
    // belongs to another user in a sticky folder), the file is not created.
    file_ = open_file(where, name, mode);
    creating.reset();
    if (file_.is_open() && mode != open_mode::read) {
        block_ = std::make_unique<char[]>(block_capacity);
    }
}

bool buffered_file::fail() noexcept {
    failed_ = true;
    return false;
}

std::size_t buffered_file::read(void* data, std::size_t size) {
    if (!file_.is_open() || !flush()) {
        fail();
        return 0;
    }
    const platform::read_result got = file_.read_at(data, size, position_);
    if (got.failed) {
        fail();
    }
    position_ += got.count;
    return got.count;
}

bool buffered_file::write(const void* data, std::size_t size) {
    if (!file_.is_open() || failed_ || !block_) {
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
    if (!file_.is_open()) {
        return fail();
    }
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<std::int64_t>(position_);
    } else if (whence == SEEK_END) {
        const std::optional<std::uint64_t> size = flush() ? file_.size() : std::nullopt;
        if (!size) {
            return fail();
        }
        base = static_cast<std::int64_t>(*size);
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
    if (!file_.is_open()) {
        return fail();
    }
    flush();
    if (written_ && !failed_) {
        if (const std::optional<platform::file_identity> identity = file_.identity()) {
            identity_ = *identity;
        } else {
            fail();
        }
        // Best effort, and without waiting: the blocks are allocated and on
        // their way while the job goes on, so that the sync at the commit
        // finds them written (or finds the failure, should there be one).
        file_.start_writeback(0, 0);
    }
    if (!file_.close()) {
        fail();
    }
    return !failed_;
}

bool buffered_file::write_at(const char* data, std::size_t size, std::uint64_t offset) {
    if (failed_) {
        return false;
    }
    if (!file_.write_at(data, size, offset)) {
        return fail();
    }
    // Best effort, and without waiting: every megabyte or so written, its
    // writeback is started, so that the sync at the commit finds most of a
    // large file on disk already rather than all of it still to be written.
    // The page of the last byte is left out: shapelib may write that byte
    // again (the table's end-of-file mark), and a page under writeback may
    // make that write wait for it.
    const std::uint64_t end = (offset + size - 1) / writeback_page * writeback_page;
    if (end >= writeback_from_ + writeback_step) {
        file_.start_writeback(writeback_from_, end - writeback_from_);
        writeback_from_ = end;
    }
    return true;
}

} // namespace tarvane
