#include "platform/file.hpp"
#include "platform/memory_map.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace tarvane::platform {
namespace {

// A file's bytes mapped in whole pages, the page work leaving them as they
// read; nothing is mapped for no bytes or a file that is not open.
TEST(file_mapping, maps_the_file_in_whole_pages_or_nothing) {
    const testing::temp_dir dir;
    const std::uint64_t page = page_size();
    std::string bytes(page + 10, 'a');
    bytes.back() = 'z';
    testing::write_file(dir / "data.bin", bytes);
    const file data = file::open_for_reading(dir / "data.bin");
    ASSERT_TRUE(data.is_open());
    {
        const file_mapping mapping(data, bytes.size());
        ASSERT_TRUE(mapping.is_mapped());
        EXPECT_EQ(mapping.size(), 2 * page);
        mapping.expect_sequential();
        mapping.populate(0, page);
        mapping.read_ahead(page, 2 * page);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.data()), bytes.size()), bytes);
        mapping.release(0, 2 * page);
        EXPECT_EQ(mapping.data()[bytes.size() - 1], 'z');
        EXPECT_EQ(mapping.data()[bytes.size()], 0); // the rest of the last page
    }
    EXPECT_FALSE(file_mapping(data, 0).is_mapped());
    EXPECT_FALSE(file_mapping(file(), bytes.size()).is_mapped());
}

} // namespace
} // namespace tarvane::platform
