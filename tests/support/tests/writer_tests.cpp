/*
 * Checks the test writers against layouts worked out by hand. The larger layout tests build a
 * small description, turn it into bytes and read fields back with u32_at and f32_at, at offsets
 * summed from the sizes of what comes before, so a field of the wrong size shifts the checks after
 * it. Others compare the stream writer with the in-memory one, check the geometry of placement and
 * try temp_dir with write_file and read_file.
 */
#include "support/byte_writer.hpp"
#include "support/p3d_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <bit>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace tarvane::testing {
namespace {

// Builds the value from the highest byte down: bytes 04 03 02 01 give 0x01020304. at() throws past
// the end, so short output fails the test instead of being read out of bounds.
std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    }
    return value;
}

float f32_at(const std::string& bytes, std::size_t offset) {
    return std::bit_cast<float>(u32_at(bytes, offset));
}

TEST(byte_writer, writes_little_endian_fields_and_strings) {
    byte_writer w;
    w.u8(0xab)
        .u32(0x01020304)
        .f32(1.0f)
        .zstring("ab")
        .sized_string("xyz")
        .fixed_string("abcdef", 4);
    w.fixed_string("q", 3);
    // The explicit length, 26, keeps the embedded zeros. "ab" starts a new literal because
    // "\x3fab" would be read as one escape. "abcdef" is cut to 4 bytes without a terminator, and
    // "q" is filled up to 3.
    EXPECT_EQ(w.bytes(), std::string("\xab\x04\x03\x02\x01\x00\x00\x80\x3f"
                                     "ab\0"
                                     "\x03\x00\x00\x00xyz"
                                     "abcd"
                                     "q\0\0",
                                     1 + 4 + 4 + 3 + 7 + 4 + 3));
}

TEST(world_writer, lays_out_header_names_and_records) {
    world_description world;
    world.header.w1 = 3;
    world.header.h1 = 1;
    world.header.w2 = 2;
    world.header.h2 = 2;
    world.header.names = {{"a", "bc"}, {}};
    world.objects.push_back({placement(5, 6, 0), 42, "p\\m.p3d"});
    world.trailing = "ZZ";
    const std::string bytes = world_file_bytes(world);

    EXPECT_EQ(bytes.substr(0, 4), "8WVR");
    EXPECT_EQ(u32_at(bytes, 4), 3u);
    EXPECT_EQ(u32_at(bytes, 16), 2u);
    EXPECT_EQ(f32_at(bytes, 20), 4.0f);
    // 24 + 16 + 6 = 46.
    const std::size_t names = 24 + 2 * 2 * 4 + 3 * 1 * 2;
    EXPECT_EQ(u32_at(bytes, names), 2u);
    // Entry 1: "a", "bc", terminator; entry 2: terminator only.
    const std::size_t record = names + 4 + (4 + 1) + (4 + 2) + 4 + 4;
    EXPECT_EQ(u32_at(bytes, record - 4), 0u);
    EXPECT_EQ(f32_at(bytes, record), 1.0f);      // T[0]
    EXPECT_EQ(f32_at(bytes, record + 36), 5.0f); // T[9]
    EXPECT_EQ(f32_at(bytes, record + 44), 6.0f); // T[11]
    EXPECT_EQ(u32_at(bytes, record + 48), 42u);
    // The length of the path, in which the doubled backslash is one byte.
    EXPECT_EQ(u32_at(bytes, record + 52), 7u);
    EXPECT_EQ(bytes.substr(record + 56), "p\\m.p3dZZ");
}

TEST(world_writer, stream_writer_matches_in_memory_writer) {
    world_description world;
    world.header.names = {{"-"}};
    // The empty name covers a string of length zero.
    world.objects = {{placement(1, 2, 90, 2), 1, "a"}, {placement(3, 4, 30), 2, ""}};
    temp_dir dir;
    {
        world_file_stream_writer out(dir / "w.wrp", world.header);
        for (const auto& object : world.objects) {
            out.add(object);
        }
        out.close();
    }
    EXPECT_EQ(read_file(dir / "w.wrp"), world_file_bytes(world));
}

TEST(world_writer, placement_turns_clockwise_from_north) {
    // Applies the transform to a model point at height 0 and returns its x and z.
    const auto at = [](const std::array<float, 12>& t, float mx, float mz) {
        return std::pair{mx * t[0] + mz * t[6] + t[9], mx * t[2] + mz * t[8] + t[11]};
    };
    // Forward (+z) of a model at yaw 90 points east; its right (+x) points south.
    const auto east = placement(100, 200, 90, 2);
    EXPECT_EQ(at(east, 0, 1), (std::pair{102.0f, 200.0f}));
    EXPECT_EQ(at(east, 1, 0), (std::pair{100.0f, 198.0f}));
    const auto south = placement(0, 0, -180);
    // Compared exactly: the sine of -180 degrees must come out as zero, not as a rounding
    // remainder.
    EXPECT_EQ(at(south, 0, 1), (std::pair{0.0f, -1.0f}));
    const auto thirty = at(placement(0, 0, 30), 0, 1);
    EXPECT_NEAR(thirty.first, 0.5f, 1e-6f);
    EXPECT_NEAR(thirty.second, 0.8660254f, 1e-6f);
}

TEST(p3d_writer, lays_out_lod_faces_and_tags) {
    p3d_lod lod = points_lod(2.5f, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    p3d_face face;
    face.slots[0] = {0, 0, 0.5f, 0.25f};
    face.slots[3] = {99, 99, 0, 0}; // unused slot, still written
    face.texture = "t";
    lod.faces.push_back(face);
    lod.tags.emplace_back(point_selection("sel", {1}));
    lod.tags.emplace_back(p3d_raw_tag{0, "#X#", "abc", 7});
    p3d_model model;
    model.lods.push_back(lod);
    const std::string bytes = p3d_file_bytes(model);

    EXPECT_EQ(bytes.substr(0, 4), "MLOD");
    EXPECT_EQ(u32_at(bytes, 4), 257u);
    EXPECT_EQ(u32_at(bytes, 8), 1u);
    EXPECT_EQ(bytes.substr(12, 4), "P3DM");
    EXPECT_EQ(u32_at(bytes, 16), 28u);
    EXPECT_EQ(u32_at(bytes, 24), 3u); // P
    EXPECT_EQ(u32_at(bytes, 32), 1u); // F
    // 12 + 28 + three points of 16 bytes = 88; the last point's third float, 8 bytes before that,
    // is the 9.
    const std::size_t faces = 12 + 28 + 3 * 16;
    EXPECT_EQ(f32_at(bytes, faces - 16 + 8), 9.0f);
    EXPECT_EQ(u32_at(bytes, faces), 3u);
    EXPECT_EQ(u32_at(bytes, faces + 4 + 48), 99u);
    // 72 fixed bytes, with the four 16-byte slots from offset 4, then "t" with its terminator and
    // one more byte: 88 + 75 = 163.
    const std::size_t tags = faces + 72 + 2 + 1;
    EXPECT_EQ(bytes.substr(tags, 4), "TAGG");
    // Selection padded to P + F weights.
    EXPECT_EQ(bytes.substr(tags + 4, 9), std::string("\x01sel\0\x04\0\0\0", 9));
    // One weight for each of the three points, with point 1 selected, then one for the face.
    EXPECT_EQ(bytes.substr(tags + 13, 4), std::string("\0\x01\0\0", 4));
    // The declared size 7 is written as given, though the data has three bytes.
    EXPECT_EQ(bytes.substr(tags + 17, 12), std::string("\0#X#\0\x07\0\0\0abc", 12));
    EXPECT_EQ(bytes.substr(tags + 29, 16),
              std::string("\x01#EndOfFile#\0\0\0\0\0", 17).substr(0, 16));
    EXPECT_EQ(bytes.size(), tags + 29 + 17 + 4);
    EXPECT_EQ(f32_at(bytes, bytes.size() - 4), 2.5f);
}

TEST(p3d_writer, road_model_has_one_point_per_memory_selection) {
    const p3d_model model =
        road_model_p3d({{"PB", {1, 0, 2}}, {"LB", {3, 0, 4}}}, {points_lod(0, {{9, 9, 9}})});
    ASSERT_EQ(model.lods.size(), 2u);
    const p3d_lod& memory = model.lods[1];
    EXPECT_EQ(memory.resolution, 1e15f);
    ASSERT_EQ(memory.points.size(), 2u);
    EXPECT_EQ(memory.points[0].x, 3.0f); // "LB" first: name order
    const auto& pb = std::get<p3d_selection_tag>(memory.tags[1]);
    EXPECT_EQ(pb.name, "PB");
    // "PB" comes second in name order, so its weight is set on point 1 alone.
    EXPECT_EQ(pb.point_weights, (std::vector<std::uint8_t>{0, 1}));
}

TEST(temp_dir, removes_its_contents) {
    std::filesystem::path kept;
    {
        temp_dir dir;
        kept = dir.path();
        // The explicit length keeps the zero byte, and the nested directories make the removal
        // recurse.
        write_file(dir / "a/b/c.bin", std::string("x\0y", 3));
        EXPECT_EQ(read_file(dir / "a/b/c.bin"), std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

} // namespace
} // namespace tarvane::testing
