// Records are decoded in place while they lie inside the reader's buffered
// block and through separate reads when they cross its end: both ways must
// give the same objects and the same errors.
#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"
#include "read_all_objects.hpp"
#include "support/byte_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace tarvane::testing;

// Paths of 0 to 120 bytes move the block boundaries through every part of
// a record: the transform, the id, the path length and the path.
world_object_record varied_record(std::uint32_t i) {
    world_object_record r;
    for (std::size_t k = 0; k < r.transform.size(); ++k) {
        r.transform[k] = static_cast<float>(i) + static_cast<float>(k) / 16.0f;
    }
    r.id = i * 2654435761u;
    r.model_path = std::string(i % 121, static_cast<char>('a' + i % 26));
    return r;
}

TEST(world_file_reader_blocks, records_across_block_boundaries_read_like_any_other) {
    world_description world;
    for (std::uint32_t i = 0; i < 6000; ++i) {
        world.objects.push_back(varied_record(i));
    }
    temp_dir dir;
    write_file(dir / "w.wrp", world_file_bytes(world));
    ASSERT_GT(std::filesystem::file_size(dir / "w.wrp"), 8 * arma::binary_reader::capacity);

    const auto objects = read_all(dir / "w.wrp");
    ASSERT_EQ(objects.size(), world.objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objects[i].transform, world.objects[i].transform);
        EXPECT_EQ(objects[i].id, world.objects[i].id);
        EXPECT_EQ(objects[i].model_path, world.objects[i].model_path);
    }
}

// A last record cut short where it crosses the end of the first block fails
// as it does anywhere else.
TEST(world_file_reader_blocks, a_cut_record_across_a_block_boundary_fails_the_same) {
    struct cut_case {
        std::uint64_t before_boundary; // bytes of the cut record in the first block
        std::string cut;               // the cut record
        bool size_error;
    };
    const std::string fixed(52, '\0');
    const std::vector<cut_case> cases = {
        {20, fixed, false},
        {54, fixed + "ab", false},
        {54, fixed + byte_writer{}.u32(100).raw("short").bytes(), true},
        {58, fixed + byte_writer{}.u32(100).raw("short").bytes(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before_boundary);
        world_description world;
        world.header.names = {};
        // One filler record ends where the cut record must begin.
        const std::uint64_t header = world_header_bytes(world.header).size();
        const std::uint64_t start = arma::binary_reader::capacity - c.before_boundary;
        world.objects = {{{}, 1, std::string(start - header - 56, 'x')}};
        world.trailing = c.cut;
        temp_dir dir;
        write_file(dir / "w.wrp", world_file_bytes(world));
        if (c.size_error) {
            EXPECT_THROW(read_all(dir / "w.wrp"), arma::truncated_variable_size_field);
        } else {
            EXPECT_THROW(read_all(dir / "w.wrp"), arma::truncated_field);
        }
    }
}

} // namespace
