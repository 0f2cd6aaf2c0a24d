#pragma once

#include "platform/file.hpp"

#include <cstdint>

namespace tarvane::platform {

// The size of a page of memory: what mappings and their page work come in.
std::uint64_t page_size() noexcept;

// The first bytes of a file mapped read-only into memory, in whole pages,
// unmapped when the object goes. The mapping shows the file as it is: bytes
// that the file loses meanwhile fault when they are read (see
// mapped_faults.hpp for their recovery).
//
// The page work only changes which of the bytes are resident, never what
// they read, so its failures are ignored. Its offsets are page-aligned, from
// the start of the mapping; an empty range is no work.
class file_mapping {
public:
    // Maps `size` bytes of `file`, rounded up to whole pages. Not mapped on
    // failure, for a file that is not open, or for a size of 0.
    file_mapping(const file& file, std::uint64_t size) noexcept;
    ~file_mapping();
    file_mapping(const file_mapping&) = delete;
    file_mapping& operator=(const file_mapping&) = delete;

    bool is_mapped() const noexcept { return data_ != nullptr; }
    const unsigned char* data() const noexcept { return data_; }
    // Whole pages.
    std::uint64_t size() const noexcept { return size_; }

    // The bytes will be read from the first to the last: read-ahead may go
    // far.
    void expect_sequential() const noexcept;
    // Gives up the pages of the range: they count in the resident set no
    // more, and are read from the file again when they are next touched.
    void release(std::uint64_t begin, std::uint64_t end) const noexcept;
    // Maps the pages of the range in now, reading them from the file as
    // needed, so that reading them faults no more.
    void populate(std::uint64_t begin, std::uint64_t end) const noexcept;
    // Starts reading the range into the system's file cache without mapping
    // it in: nothing to release later.
    void read_ahead(std::uint64_t begin, std::uint64_t end) const noexcept;

private:
    const unsigned char* data_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace tarvane::platform
