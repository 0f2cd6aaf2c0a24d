#include "platform/memory_map.hpp"

#include <windows.h>

// The world file is read with positional reads on Windows: mapping it is a
// measure of speed for Linux's page cache, and a file mapping would keep the
// world file from being replaced while the job runs. A file_mapping is never
// mapped here, and its page work is no work.
namespace tarvane::platform {

std::uint64_t page_size() noexcept {
    static const std::uint64_t size = [] {
        SYSTEM_INFO information{};
        ::GetSystemInfo(&information);
        return static_cast<std::uint64_t>(information.dwPageSize);
    }();
    return size;
}

file_mapping::file_mapping(const file&, std::uint64_t) noexcept {}

file_mapping::~file_mapping() = default;

void file_mapping::expect_sequential() const noexcept {}
void file_mapping::release(std::uint64_t, std::uint64_t) const noexcept {}
void file_mapping::populate(std::uint64_t, std::uint64_t) const noexcept {}
void file_mapping::read_ahead(std::uint64_t, std::uint64_t) const noexcept {}

} // namespace tarvane::platform
