/*
 * Maps a file read-only and shared for the lifetime of an object, and passes hints about ranges of
 * it to the kernel. The hints go through one helper that ignores madvise's result, so a refused
 * hint goes unreported.
 */
#include "platform/memory_map.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace tarvane::platform {

namespace {

void advise(const unsigned char* data, std::uint64_t begin, std::uint64_t end,
            int advice) noexcept {
    // An empty or reversed range stops here; the unsigned subtraction would otherwise wrap to a
    // huge length.
    if (begin < end) {
        ::madvise(const_cast<unsigned char*>(data) + begin, end - begin, advice);
    }
}

} // namespace

std::uint64_t page_size() noexcept {
    static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

file_mapping::file_mapping(const file& file, std::uint64_t size) noexcept {
    if (size == 0 || !file.is_open()) {
        return;
    }
    // Rounds up to whole pages, which works because a page size is a power of two: with 4096-byte
    // pages, 5000 becomes 8192 and 8192 stays.
    const std::uint64_t mapped_size = (size + page_size() - 1) & ~(page_size() - 1);
    void* data = ::mmap(nullptr, mapped_size, PROT_READ, MAP_SHARED,
                        static_cast<int>(file.native_handle()), 0);
    if (data != MAP_FAILED) {
        data_ = static_cast<const unsigned char*>(data);
        size_ = mapped_size;
    }
}

file_mapping::~file_mapping() {
    if (data_ != nullptr) {
        ::munmap(const_cast<unsigned char*>(data_), size_);
    }
}

void file_mapping::expect_sequential() const noexcept {
    advise(data_, 0, size_, MADV_SEQUENTIAL);
}

void file_mapping::release(std::uint64_t begin, std::uint64_t end) const noexcept {
    advise(data_, begin, end, MADV_DONTNEED);
}

void file_mapping::populate(std::uint64_t begin, std::uint64_t end) const noexcept {
    advise(data_, begin, end, MADV_POPULATE_READ);
}

void file_mapping::read_ahead(std::uint64_t begin, std::uint64_t end) const noexcept {
    advise(data_, begin, end, MADV_WILLNEED);
}

} // namespace tarvane::platform
