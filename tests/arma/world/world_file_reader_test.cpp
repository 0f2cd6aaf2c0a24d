/*
 * Builds world files byte by byte, reads them back through world_file_reader and compares the
 * objects, or the error, with what was put in. A world_description or a bare header becomes bytes,
 * and a world_file stores them; its objects() and error() both go through read_all, so a failure
 * there can also mean that copied and mapped reads disagree. Errors are compared as text, with a
 * prefix that tells their kind. The signature test opens its own reader to reach the constructor's
 * callback, and the last test needs the real data on disk.
 */
#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"
#include "read_all_objects.hpp"
#include "support/byte_writer.hpp"
#include "support/realdata.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarvane::testing;

// Two failures are told apart: a field cut off by the end of the file, and a length or count that
// claims more than the file still holds. The tests put "field: " or "size: " in front to match
// what read_error_of returns.
constexpr const char* field_message = "A field in the file exceeds the end of the file.";
constexpr const char* size_message =
    "A size field in the file specified a length that exceeds the end of the file.";

// One file in a directory of its own. dir must stay declared before path, because members are
// initialised in that order and path is built from dir. Nothing is cached: objects() and error()
// each read the file anew.
struct world_file {
    temp_dir dir;
    std::filesystem::path path = dir / "test.wrp";

    explicit world_file(const std::string& bytes) { write_file(path, bytes); }
    std::vector<arma::world_object> objects() const { return read_all(path); }
    // The message of the error reading the file ends with, or "" when none.
    std::string error() const {
        return read_error_of([&] { objects(); });
    }
};

// placement puts x at transform[9] and y at transform[11], the elements checked further down.
world_object_record record(float x, float y, std::uint32_t id, std::string path) {
    return {placement(x, y, 0), id, std::move(path)};
}

TEST(world_file_reader, header_only_yields_no_object) {
    world_description world;
    world.header.names = {};
    EXPECT_TRUE(world_file(world_file_bytes(world)).objects().empty());
}

TEST(world_file_reader, records_come_in_file_order_with_their_own_fields) {
    world_description world;
    world.header.signature = "ABCD"; // not checked
    world.header.names = {{"one", "two"}, {"three"}, {}};
    // read_all passes one object to all its next_object calls, so a short path after a long one,
    // and then an empty one, show whether the old path is replaced.
    world.objects = {record(1, 2, 7, "a\\long\\path\\model.p3d"), record(3, 4, 8, "b.p3d"),
                     record(5, 6, 9, "")};
    world.objects[0].transform = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto objects = world_file(world_file_bytes(world)).objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].transform, world.objects[0].transform);
    EXPECT_EQ(objects[0].id, 7u);
    EXPECT_EQ(objects[0].model_path, "a\\long\\path\\model.p3d");
    EXPECT_EQ(objects[1].model_path, "b.p3d"); // nothing left of the longer path
    EXPECT_EQ(objects[1].transform[9], 3.0f);
    EXPECT_EQ(objects[1].transform[11], 4.0f);
    EXPECT_EQ(objects[2].id, 9u);
    EXPECT_EQ(objects[2].model_path, "");
}

TEST(world_file_reader, grids_of_any_size_are_passed_over) {
    // Side 0 leaves the grids empty; side 1024 gives 1024 * 1024 = 1048576 cells a grid, far more
    // than one 4096-byte window of the mapped read. A skip that is off by a few bytes would spoil
    // the record behind the grids.
    for (std::uint32_t side : {0u, 3u, 1024u}) {
        SCOPED_TRACE(side);
        world_description world;
        world.header.w1 = world.header.h1 = world.header.w2 = world.header.h2 = side;
        world.header.names = {{"-"}};
        world.objects = {record(1, 2, 3, "m.p3d")};
        const auto objects = world_file(world_file_bytes(world)).objects();
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].model_path, "m.p3d");
    }
}

TEST(world_file_reader, trailing_bytes_after_the_last_record) {
    struct trailing_case {
        std::string bytes;
        std::string error;
    };
    // The part of a record before its path length: 12 floats and an id of 4 bytes each, 52 bytes.
    // With 51 bytes left the reading just ends, but 52 begin a record that must be complete: "abc"
    // is a cut length field, and a length of 1 with nothing behind it is a size error.
    const std::string fixed(52, '\0');
    const std::vector<trailing_case> cases = {
        {std::string(51, 'x'), ""},
        {fixed, std::string("field: ") + field_message},
        {fixed + "abc", std::string("field: ") + field_message},
        {fixed + byte_writer{}.u32(1).bytes(), std::string("size: ") + size_message},
        {fixed + byte_writer{}.u32(100).raw("short").bytes(), std::string("size: ") + size_message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        world_description world;
        world.objects = {record(1, 2, 3, "m.p3d")};
        world.trailing = c.bytes;
        world_file file(world_file_bytes(world));
        EXPECT_EQ(file.error(), c.error);
        if (c.error.empty()) {
            // The 51 leftover bytes must not turn into a second object.
            EXPECT_EQ(file.objects().size(), 1u);
        }
    }
}

TEST(world_file_reader, damaged_headers_fail_with_truncation_messages) {
    const auto header_with = [](const std::function<void(world_header&)>& change) {
        world_header header;
        header.names = {{"-"}};
        change(header);
        return world_header_bytes(header);
    };
    const std::string field = std::string("field: ") + field_message;
    const std::string size = std::string("size: ") + size_message;
    struct header_case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // With name_count 2 and one entry written, the file ends where the second entry should begin,
    // a field error. Once a 5 and four more bytes are appended, the second entry is there but
    // claims more than is left, a size error.
    const std::vector<header_case> cases = {
        {"ends inside the fixed fields", header_with([](auto&) {}).substr(0, 22), field},
        {"grid 2 beyond the file", header_with([](auto& h) {
             h.w2 = h.h2 = 100;
             h.grids = "";
         }),
         field},
        {"grid size beyond 64 bits", header_with([](auto& h) {
             // 0xffffffff squared is 2^64 - 2^33 + 1, which still fits in 64 bits; multiplying it
             // by a cell size of two bytes or more does not. A product that wrapped round could
             // look small enough to lie inside the file.
             h.w2 = h.h2 = 0xffffffffu;
             h.grids = "";
         }),
         field},
        {"grid 1 beyond the file", header_with([](auto& h) {
             h.w1 = 0xffffffffu;
             h.h1 = 0xffffffffu;
             h.grids = std::string(16, '\0');
         }),
         field},
        {"fewer name entries than counted", header_with([](auto& h) { h.name_count = 2; }), field},
        {"name string count beyond the file",
         header_with([](auto& h) { h.name_count = 2; }) + byte_writer{}.u32(5).raw("abcd").bytes(),
         size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world_file(c.bytes).error(), c.error);
    }
}

TEST(world_file_reader, tells_the_signature_before_the_rest_of_the_header_can_fail) {
    world_header header;
    header.signature = "OPRW";
    // Ten bytes keep the 4-byte signature but cut the header after it, so the constructor throws
    // and leaves no world_file_reader to ask. The callback has to run before that.
    world_file file(world_header_bytes(header).substr(0, 10));
    arma::binary_reader reader(arma::io::open_file_reader_source(file.path));
    std::string told;
    EXPECT_THROW(arma::world_file_reader(reader,
                                         [&](const arma::world_file_reader::signature& signature) {
                                             told.assign(signature.begin(), signature.end());
                                         }),
                 arma::truncated_field);
    EXPECT_EQ(told, "OPRW");
}

// The two world files of the real data each hold 512 placed objects and a
// last record with an empty path and a NaN transform, which the reader
// returns like any other.
TEST(world_file_reader, reads_real_world_files) {
    const std::filesystem::path dir = std::filesystem::path(TARVANE_REALDATA) /
                                      "jetelain-ArmaRealMap/GameRealisticMap.Arma3.Test/"
                                      "TerrainBuilder";
    TARVANE_REALDATA_OR_SKIP(dir / "world01.wrp");
    for (const char* name : {"world01.wrp", "world02.wrp"}) {
        SCOPED_TRACE(name);
        const auto objects = read_all(dir / name);
        ASSERT_EQ(objects.size(), 513u);
        for (std::size_t i = 0; i < 512; ++i) {
            EXPECT_EQ(objects[i].model_path, "a3\\misc_f\\helpers\\sign_arrow_direction_f.p3d");
        }
        EXPECT_EQ(objects[512].model_path, "");
        // NaN compares unequal even to itself, so an equality check could not be used here.
        EXPECT_TRUE(std::isnan(objects[512].transform[9]));
    }

    // Positions agree with the Terrain Builder export of world01, which lists
    // the same objects in another order.
    std::ifstream text((dir / "world01.txt").string());
    std::vector<std::pair<double, double>> exported;
    for (std::string line; std::getline(text, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ';');) {
            fields.push_back(field);
        }
        ASSERT_GE(fields.size(), 3u) << line;
        exported.emplace_back(std::stod(fields[1]), std::stod(fields[2]));
    }
    std::vector<std::pair<double, double>> read;
    const auto objects = read_all(dir / "world01.wrp");
    // The last record stays out: its NaN would break the ordering that std::sort relies on, and
    // the export has no line to match it.
    for (std::size_t i = 0; i < 512; ++i) {
        // The export's first coordinate is 200000 larger. The constant is a double on purpose:
        // floats near 200000 lie 1/64 = 0.015625 apart, too coarse for the 0.001 tolerance below.
        read.emplace_back(objects[i].transform[9] + 200000.0, objects[i].transform[11]);
    }
    std::sort(exported.begin(), exported.end());
    std::sort(read.begin(), read.end());
    ASSERT_EQ(exported.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(exported[i].first, read[i].first, 0.001);
        EXPECT_NEAR(exported[i].second, read[i].second, 0.001);
    }
}

} // namespace
