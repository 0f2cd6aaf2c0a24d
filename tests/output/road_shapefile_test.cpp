/*
 * Checks the files written for a road network by reading them back: record numbers, layer numbers,
 * vertices, table layout and exact bytes. Each test registers layers with the fixture, adds
 * chains, calls write() and then reads terrain.shp and its companions from the fixture's temporary
 * directory. Registering matters, because a layer gets a number above 0 only if its name is in
 * network.layer_names. The expected eastings are the network's plus 200000.
 */
#include "output/road_library_template.hpp"
#include "output/road_shapefile.hpp"
#include "road_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <string>
#include <vector>

namespace tarvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::road_fixture;
using testing::road_record;
using testing::zigzag;

using vertex = std::pair<double, double>;

// The layers are registered in another order than their numbers, and the chains use them in yet
// another, so neither order can pass for the sorted one.
TEST(road_shapefile, writes_one_record_per_shape_numbered_across_chains) {
    road_fixture f;
    const tag_rule& road = f.layer("Road");
    const tag_rule& road_2 = f.layer("Road_2");
    const tag_rule& lower_road = f.layer("road");
    f.chain({{0, 0}, {100, 0}, {100, 100}}, road);
    f.chain(zigzag(513, {0, 1000}), lower_road); // two shapes
    f.chain({{5000, 5000}, {5000.5f, 5100}}, road_2);

    // Upper case before lower case, a name before the longer ones it begins.
    EXPECT_THAT(f.write(), ElementsAre(std::pair<const std::string, std::int32_t>{"Road", 1},
                                       std::pair<const std::string, std::int32_t>{"Road_2", 2},
                                       std::pair<const std::string, std::int32_t>{"road", 3}));

    const std::vector<road_record> records = testing::read_roads(f.output_base());
    ASSERT_EQ(records.size(), 4u);
    // Record numbers start at 1000 and go up by 2 per shape, not per chain: the cut line takes
    // both 1002 and 1004, each with layer number 3.
    const int record_ids[] = {1000, 1002, 1004, 1006};
    const int layer_ids[] = {1, 3, 3, 2};
    const char* layers[] = {"Road", "road", "road", "Road_2"};
    // The line of 513 points gives 512 vertices, the last of them a midpoint, and then 3: that
    // midpoint again and points 511 and 512.
    const std::size_t vertices[] = {3, 512, 3, 2};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].record_id, record_ids[i]) << i;
        EXPECT_EQ(records[i].layer_id, layer_ids[i]) << i;
        EXPECT_EQ(records[i].order, 0) << i;
        EXPECT_EQ(records[i].layer, layers[i]) << i;
        EXPECT_EQ(records[i].vertices.size(), vertices[i]) << i;
    }
    EXPECT_THAT(records[0].vertices,
                ElementsAre(vertex{200000, 0}, vertex{200100, 0}, vertex{200100, 100}));
    EXPECT_THAT(records[3].vertices, ElementsAre(vertex{205000, 5000}, vertex{205000.5, 5100}));
    // The long chain's two shapes meet at the midpoint of points 510 and 511.
    EXPECT_EQ(records[1].vertices[511], records[2].vertices[0]);
    // Point 511 is odd, so zigzag puts it at 10 * 511 = 5110 east and 1000 + 50 = 1050 north,
    // before the shift of 200000 in east.
    EXPECT_EQ(records[2].vertices[1], (vertex{205110, 1050}));
}

// Hundreds of chains, traced in batches on several threads: the files are the
// bytes of a run on one thread, shapes and records in chain order.
TEST(road_shapefile, traces_in_parallel_into_the_same_bytes) {
    road_fixture f;
    const tag_rule& asphalt = f.layer("asphalt");
    const tag_rule& dirt = f.layer("dirt");
    for (int i = 0; i < 400; ++i) {
        // Some lines long enough to be cut into several shapes, some of glue
        // pieces only, some mixing layers.
        const int points = i % 37 == 0 ? 1100 : 2 + (i * 7) % 40;
        const std::vector<world_point> line = zigzag(points, {0, 1000.0f * static_cast<float>(i)});
        // Glue is tested first, so i = 55, a multiple of both 11 and 5, is a chain of glue only.
        if (i % 11 == 0) {
            f.chain(line, f.glue);
        } else if (i % 5 == 0) {
            std::vector<const tag_rule*> rules;
            // Starts at 1 because a line has one piece fewer than points. The first two pieces are
            // glue, so the layer has to be found further along. At i = 40 the line has 2 points
            // and its single piece is glue, which leaves that chain untagged.
            for (int p = 1; p < points; ++p) {
                rules.push_back(p % 3 == 0 ? &dirt : &f.glue);
            }
            f.chain(line, rules);
        } else {
            f.chain(line, i % 2 == 0 ? asphalt : dirt);
        }
    }
    std::vector<std::string> one_thread;
    // One thread must come first: its files are what the later runs are compared with. Each run
    // writes over the same three files, so they are read into memory before the next one starts.
    for (const unsigned threads : {1u, 2u, 7u}) {
        parallel::worker_pool pool(threads);
        f.write(pool);
        std::vector<std::string> files;
        for (const char* extension : {".shp", ".shx", ".dbf"}) {
            std::filesystem::path file = f.output_base();
            // Appends to the file name itself, giving terrain.shp, where /= would start a new path
            // component.
            file += extension;
            files.push_back(testing::read_file(file));
        }
        if (threads == 1) {
            one_thread = files;
            // Guards against comparing trivial output. The 11 lines of 1100 points (i = 0, 37 up
            // to 370) are cut into several shapes, so there must be clearly more records than the
            // 400 chains.
            EXPECT_GT(testing::read_roads(f.output_base()).size(), 410u);
        } else {
            // Compared as a plain bool, so a mismatch prints the thread count and not the contents
            // of binary files.
            EXPECT_TRUE(files == one_thread) << threads << " threads";
        }
    }
}

TEST(road_shapefile, a_job_without_chains_writes_the_headers_and_fields_only) {
    road_fixture f;
    EXPECT_TRUE(f.write().empty());
    EXPECT_THAT(f.listing(), ElementsAre("terrain.dbf", "terrain.shp", "terrain.shx"));
    // The header of a .shp or .shx file is 100 bytes, so this size means that no record follows
    // it.
    EXPECT_EQ(std::filesystem::file_size(f.dir / "terrain.shp"), 100u);
    EXPECT_EQ(std::filesystem::file_size(f.dir / "terrain.shx"), 100u);
    EXPECT_TRUE(testing::read_roads(f.output_base()).empty());

    DBFHandle table = DBFOpen((f.dir / "terrain.dbf").c_str(), "rb");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(DBFGetRecordCount(table), 0);
    // Stops the test on a wrong count, since the loop below asks for fields 0 to 3 by index.
    ASSERT_EQ(DBFGetFieldCount(table), 4);
    // Integers are numeric fields ('N') without decimals; shapelib reads one
    // of width 10 back as a double, since it may not fit an int.
    struct field {
        const char* name;
        char type;
        int width;
    };
    const field expected[] = {
        {"__ID", 'N', 10}, {"ID", 'N', 10}, {"ORDER", 'N', 10}, {"__LAYER", 'C', 32}};
    for (int i = 0; i < 4; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        // Starts at a value that fails the check below, so the 0 must come from the table.
        int decimals = -1;
        DBFGetFieldInfo(table, i, name, &width, &decimals);
        EXPECT_EQ(DBFGetNativeFieldType(table, i), expected[i].type) << i;
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(width, expected[i].width) << i;
        EXPECT_EQ(decimals, 0) << i;
    }
    DBFClose(table);
}

// Neither glue nor untagged is registered through layer(), so "Road" is the one name that can get
// a number.
TEST(road_shapefile, a_chain_of_glue_pieces_only_is_untagged_with_number_0) {
    road_fixture f;
    const tag_rule& road = f.layer("Road");
    f.chain({{0, 0}, {50, 0}}, f.glue);
    // Glue takes the layer of the first layer piece from the head.
    f.chain({{0, 100}, {50, 100}, {100, 100}}, {&f.glue, &road});

    const layer_ids ids = f.write();
    // The untagged rule classified no placed object, so it has no number.
    EXPECT_THAT(ids, ElementsAre(std::pair<const std::string, std::int32_t>{"Road", 1},
                                 std::pair<const std::string, std::int32_t>{"untagged", 0}));
    const std::vector<road_record> records = testing::read_roads(f.output_base());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].layer, "untagged");
    EXPECT_EQ(records[0].layer_id, 0);
    EXPECT_EQ(records[1].layer, "Road");
    EXPECT_EQ(records[1].layer_id, 1);
}

TEST(road_shapefile, the_untagged_layer_is_numbered_when_used) {
    road_fixture f;
    // Stands in for an object classified by the untagged rule. "B" sorts before "untagged", so the
    // numbers are 1 and 2 although the untagged chain comes first.
    f.network.layer_names.insert("untagged");
    const tag_rule& b = f.layer("B");
    f.chain({{0, 0}, {50, 0}}, f.untagged);
    f.chain({{0, 100}, {50, 100}}, b);
    f.write();
    const std::vector<road_record> records = testing::read_roads(f.output_base());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].layer_id, 2);
    EXPECT_EQ(records[1].layer_id, 1);
}

TEST(road_shapefile, a_long_layer_name_is_cut_in_the_table_and_whole_in_the_template) {
    road_fixture f;
    const std::string name = "a_layer_name_that_is_longer_than_32_bytes";
    f.chain({{0, 0}, {50, 0}}, f.layer(name));
    layer_ids ids = f.write();
    const std::vector<road_record> records = testing::read_roads(f.output_base());
    ASSERT_EQ(records.size(), 1u);
    // The name has 41 bytes and the field holds 32, which leaves
    // "a_layer_name_that_is_longer_than".
    EXPECT_EQ(records[0].layer, name.substr(0, 32));
    EXPECT_EQ(records[0].layer_id, 1);

    write_road_library_template(f.dir.path(), "Tarvane (Release 3)", f.network.layer_names, ids);
    EXPECT_THAT(testing::read_file(f.dir / "RoadsLib.cfg.template"),
                HasSubstr("    // " + name + "\n    class Road0001\n"));
}

// The table handed over record by record holds the bytes that shapelib's
// attribute writers put there, one call per field, for the same records.
TEST(road_shapefile, writes_the_table_of_shapelibs_attribute_writers) {
    road_fixture f;
    const std::string name_32 = "abcdefghijklmnopqrstuvwxyz012345";
    // "é" is the table's 32nd and 33rd byte: the cut leaves half of it.
    const std::vector<std::string> names = {"Road", name_32, name_32 + "6789ABCD",
                                            name_32.substr(0, 31) + "\xc3\xa9" + "x", "road"};
    for (std::size_t i = 0; i < 300; ++i) {
        const float y = 100.0f * static_cast<float>(i);
        // Every seventh chain is glue and ends up untagged. layer() adds a new rule on each call,
        // so many rules share a name here, while the expected numbers below depend on the name
        // alone.
        f.chain({{0, y}, {50, y}}, i % 7 == 6 ? f.glue : f.layer(names[i % names.size()]));
    }
    const layer_ids ids = f.write();

    const std::string expected = (f.dir / "expected.dbf").string();
    DBFHandle table = DBFCreate(expected.c_str());
    ASSERT_NE(table, nullptr);
    // DBFAddField returns the index of the new field, or -1 on failure, so these checks also pin
    // the field order that the writes below rely on.
    ASSERT_EQ(DBFAddField(table, "__ID", FTInteger, 10, 0), 0);
    ASSERT_EQ(DBFAddField(table, "ID", FTInteger, 10, 0), 1);
    ASSERT_EQ(DBFAddField(table, "ORDER", FTInteger, 10, 0), 2);
    ASSERT_EQ(DBFAddField(table, "__LAYER", FTString, 32, 0), 3);
    for (int record = 0; record < 300; ++record) {
        const std::string& name = record % 7 == 6 ? f.untagged.name : names[record % names.size()];
        DBFWriteIntegerAttribute(table, record, 0, 2 * record + 1000);
        // A name without an entry counts as 0, the number that untagged records carry.
        DBFWriteIntegerAttribute(table, record, 1, ids.count(name) ? ids.at(name) : 0);
        DBFWriteIntegerAttribute(table, record, 2, 0);
        DBFWriteStringAttribute(table, record, 3, name.c_str());
    }
    // Closing writes out the pending record and the header, so the file must not be read before
    // this.
    DBFClose(table);
    EXPECT_TRUE(testing::read_file(f.dir / "terrain.dbf") == testing::read_file(expected));
}

TEST(road_shapefile, a_second_run_replaces_the_outputs_and_leaves_nothing_else) {
    road_fixture f;
    const tag_rule& road = f.layer("Road");
    f.chain(zigzag(40), road);
    f.chain(zigzag(40, {0, 500}), road);
    f.write();
    // A code page file would override the table's language driver.
    testing::write_file(f.dir / "terrain.cpg", "UTF-8");

    // Removes the chain but leaves its pieces in the network. One record is then expected, so the
    // output has to follow the chains and not the pieces.
    f.network.chains.pop_back();
    f.write();
    EXPECT_EQ(testing::read_roads(f.output_base()).size(), 1u);
    EXPECT_THAT(f.listing(), ElementsAre("terrain.dbf", "terrain.shp", "terrain.shx"));
}

TEST(road_shapefile, reads_in_gdal_as_a_line_layer_with_the_four_fields) {
    road_fixture f;
    const tag_rule& road = f.layer("Road");
    // 600 points exceed the 512 vertices of one shape, so this chain gives two features and the
    // short one below the third.
    f.chain(zigzag(600), road);
    f.chain({{0, -100}, {70, -100}}, f.layer("Track"));
    f.write();

    const std::optional<testing::process_result> summary =
        testing::ogrinfo_summary(f.dir / "terrain.shp");
    // Without the tool there is nothing to check, so the test counts as skipped, not failed.
    if (!summary) {
        GTEST_SKIP() << "GDAL's ogrinfo is not installed";
    }
    const testing::process_result& result = *summary;
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("Geometry: Line String"));
    EXPECT_THAT(result.out, HasSubstr("Feature Count: 3"));
    // GDAL widens integers of ten digits to 64 bits.
    EXPECT_THAT(result.out, HasSubstr("__ID: Integer64 (10.0)\n"
                                      "ID: Integer64 (10.0)\n"
                                      "ORDER: Integer64 (10.0)\n"
                                      "__LAYER: String (32.0)\n"));
}

} // namespace
} // namespace tarvane
