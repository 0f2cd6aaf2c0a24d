#pragma once

#include "platform/directory.hpp"
#include "platform/file.hpp"
#include "platform/file_identity.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tarvane {

// A file written through one in-memory block: writes that continue or
// overwrite the block's range (shapelib's pattern of seeking to where it last
// wrote) cost no system call. Every failure is sticky: once a read, write,
// seek or close has failed, failed() stays true and later writes fail,
// so that a full disk or a file size limit (EFBIG) is seen even by callers
// that ignore results.
class buffered_file {
public:
    enum class open_mode {
        read,          // an existing file, read only
        update,        // an existing file, read and write
        create,        // created new, write only
        create_update, // created new, read and write
    };

    // Opens the file `name` of `where` (no symbolic link followed); see
    // is_open().
    buffered_file(const platform::directory& where, const std::string& name, open_mode mode);
    buffered_file(const buffered_file&) = delete;
    buffered_file& operator=(const buffered_file&) = delete;

    bool is_open() const noexcept { return file_.is_open(); }
    bool failed() const noexcept { return failed_; }

    // Bytes read at the current position, fewer at the end of the file.
    std::size_t read(void* data, std::size_t size);
    bool write(const void* data, std::size_t size);
    // `whence` as for fseek.
    bool seek(std::int64_t offset, int whence);
    std::uint64_t tell() const noexcept { return position_; }
    bool flush();
    // Writes out the block and closes the file. True when nothing failed
    // since the file was opened. A file written to is not synced here: its
    // writeback is only started, and the file is made durable by whoever
    // puts it in place (see staged_outputs), together with the job's other
    // files, at the cost of one journal commit for all of them rather than
    // one each.
    bool close();
    // Whether anything was written since the file was opened.
    bool written() const noexcept { return written_; }
    // The file written, once closed after a write.
    const platform::file_identity& identity() const noexcept { return identity_; }

private:
    static constexpr std::size_t block_capacity = 64 * 1024;

    bool write_at(const char* data, std::size_t size, std::uint64_t offset);
    bool fail() noexcept;

    platform::file file_;
    bool failed_ = false;
    bool written_ = false;
    platform::file_identity identity_;
    std::uint64_t position_ = 0;
    std::unique_ptr<char[]> block_;
    std::uint64_t block_offset_ = 0; // file offset of block_[0]
    std::size_t block_size_ = 0;     // bytes of the block still to be written out
    // Writeback is started in steps of about this much, at page boundaries.
    static constexpr std::uint64_t writeback_step = 1024 * 1024;
    static constexpr std::uint64_t writeback_page = 4096;
    std::uint64_t writeback_from_ = 0; // where the next step begins
};

} // namespace tarvane
