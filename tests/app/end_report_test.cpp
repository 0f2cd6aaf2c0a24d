// The road end report, end to end: small worlds of straight pieces 25 long,
// each laid out to leave ends of one kind, run through the tool with
// "unjoined_ends true"; the report's points are read back with shapelib, and
// once with GDAL's ogrinfo as a GIS user would see them. With the report off,
// no report is written, one left by an earlier run is removed, and every
// other output and the log are what they are without the feature.

#include "support/end_report_reader.hpp"
#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <cstdint>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// How gtest shows a record.
namespace tarvane::testing {

void PrintTo(const end_record& r, std::ostream* out) {
    *out << r.kind << " " << r.layer << "/" << r.other << " ends " << r.ends << " near ";
    if (r.near) {
        *out << *r.near;
    } else {
        *out << "NULL";
    }
    *out << " " << r.model << " #" << static_cast<std::uint64_t>(r.object) << " at (" << r.x << ", "
         << r.y << ")";
}

} // namespace tarvane::testing

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::end_record;
using ::testing::HasSubstr;
using testing::process_options;
using testing::process_result;
using testing::world_object_record;

constexpr double false_easting = 200000.0;
const std::string asphalt = "roads\\asf_25.p3d";
const std::string dirt = "roads\\dirt_25.p3d";
const std::string crossroad = "roads\\kr_25.p3d";  // glue
const std::string bridge = "roads\\bridge_25.p3d"; // no rule: untagged
const std::string lane = "roads\\lane_25.p3d";     // a layer whose name is 40 bytes long
const std::string long_layer = "a_lane_layer_whose_name_runs_to_40_bytes";

// A piece running north from (x, y - 12.5) to (x, y + 12.5), or east when
// `east`: from (x - 12.5, y) to (x + 12.5, y).
world_object_record piece(const std::string& model, float x, float y, std::uint32_t id,
                          bool east = false) {
    return {testing::placement(x, y, east ? 90.0f : 0.0f), id, model};
}

// A record as the report should hold it, at world position (x, y).
end_record expect(const std::string& kind, const std::string& layer, const std::string& other,
                  int ends, std::optional<double> near, const std::string& model, double object,
                  double x, double y) {
    return {x + false_easting, y, kind, layer, other, ends, near, model, object};
}

struct report_case {
    std::string name;
    std::vector<world_object_record> objects;
    std::vector<end_record> records;
    std::string counts; // the numbers of the log line, in its order
};

std::ostream& operator<<(std::ostream& out, const report_case& c) {
    return out << c.name;
}

// The job's directory: models, world, job file and the destination "out".
class end_report_job : public ::testing::Test {
protected:
    end_report_job() {
        const std::string straight =
            testing::p3d_file_bytes(testing::road_model_p3d({{"LB", {-4, 0, -12.5f}},
                                                             {"PB", {4, 0, -12.5f}},
                                                             {"LE", {-4, 0, 12.5f}},
                                                             {"PE", {4, 0, 12.5f}}}));
        for (const std::string* model : {&asphalt, &dirt, &crossroad, &bridge, &lane}) {
            testing::write_file(dir_ / "models" / "roads" / model->substr(6), straight);
        }
        fs::create_directories(dir_ / "out");
    }

    process_result run(const std::vector<world_object_record>& objects,
                       const std::string& report_keys = "unjoined_ends true\n") {
        testing::world_description world;
        world.objects = objects;
        testing::write_file(dir_ / "world.wrp", testing::world_file_bytes(world));
        testing::write_file(dir_ / "job.cfg", "source world.wrp\n"
                                              "destination out\n"
                                              "search_path models\n"
                                              "prefixes { include \"roads\\\\\" }\n"
                                              "layer asphalt { include asf }\n"
                                              "layer dirt { include dirt }\n"
                                              "glue { include kr_ }\n"
                                              "layer " +
                                                  long_layer + " { include lane }\n" + report_keys);
        process_options options;
        options.working_directory = dir_.path();
        return testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
    }

    fs::path out(const std::string& name) const { return dir_ / "out" / name; }

    testing::temp_dir dir_;
};

std::vector<report_case> cases() {
    std::vector<report_case> table = {
        {"near_miss_across_a_2_m_gap",
         {piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1027, 2)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("near_miss", "asphalt", "asphalt", 0, 2.0, asphalt, 1, 1000, 1012.5),
          expect("near_miss", "asphalt", "asphalt", 0, 2.0, asphalt, 2, 1000, 1014.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1039.5)},
         "0 0 0 2 2"},
        {"junction_of_three_plain_pieces",
         {piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1025, 2),
          piece(dirt, 1012.5f, 1012.5f, 3, true)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("junction", "asphalt", "", 2, 0.0, asphalt, 1, 1000, 1012.5),
          expect("junction", "asphalt", "", 2, 0.0, asphalt, 2, 1000, 1012.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1037.5),
          expect("junction", "dirt", "", 2, 0.0, dirt, 3, 1000, 1012.5),
          expect("dead_end", "dirt", "", 0, {}, dirt, 3, 1025, 1012.5)},
         "3 0 0 0 3"},
        {"layer_clash_of_asphalt_on_dirt",
         {piece(asphalt, 1000, 1000, 1), piece(dirt, 1000, 1025, 2)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("layer_clash", "asphalt", "dirt", 1, 0.0, asphalt, 1, 1000, 1012.5),
          expect("layer_clash", "dirt", "asphalt", 1, 0.0, dirt, 2, 1000, 1012.5),
          expect("dead_end", "dirt", "", 0, {}, dirt, 2, 1000, 1037.5)},
         "0 2 0 0 2"},
        // The middle end sees both others, which do not see each other: the
        // first one takes it, the last one is left over.
        {"taken_by_the_first_of_three",
         {piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1025.75f, 2),
          piece(dirt, 1012.5f, 1014, 3, true)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1038.25),
          expect("taken", "dirt", "asphalt", 1, 0.75, dirt, 3, 1000, 1014),
          expect("dead_end", "dirt", "", 0, {}, dirt, 3, 1025, 1014)},
         "0 0 1 0 3"},
        {"dead_ends_of_a_lone_piece",
         {piece(asphalt, 1000, 1000, 7)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 7, 1000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 7, 1000, 1012.5)},
         "0 0 0 0 2"},
        // A glue piece has no layer; an untagged one is in "untagged". The
        // bridge's front lies 5 from the crossroad's back.
        {"glue_and_untagged_pieces",
         {piece(crossroad, 1000, 1000, 1), piece(bridge, 1000, 1030, 2)},
         {expect("dead_end", "", "", 0, {}, crossroad, 1, 1000, 987.5),
          expect("near_miss", "", "untagged", 0, 5.0, crossroad, 1, 1000, 1012.5),
          expect("near_miss", "untagged", "", 0, 5.0, bridge, 2, 1000, 1017.5),
          expect("dead_end", "untagged", "", 0, {}, bridge, 2, 1000, 1042.5)},
         "0 0 0 2 2"},
        // Text longer than its field is cut, as shapelib cuts it.
        {"layer_names_cut_to_32_bytes",
         {piece(lane, 1000, 1000, 1), piece(asphalt, 1000, 1027, 2)},
         {expect("dead_end", long_layer.substr(0, 32), "", 0, {}, lane, 1, 1000, 987.5),
          expect("near_miss", long_layer.substr(0, 32), "asphalt", 0, 2.0, lane, 1, 1000, 1012.5),
          expect("near_miss", "asphalt", long_layer.substr(0, 32), 0, 2.0, asphalt, 2, 1000,
                 1014.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1039.5)},
         "0 0 0 2 2"},
        {"object_ids_above_2_to_the_31",
         {piece(asphalt, 1000, 1000, 0x80000000u), piece(asphalt, 2000, 1000, 0xFFFFFFFFu)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 2147483648.0, 1000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2147483648.0, 1000, 1012.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 4294967295.0, 2000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 4294967295.0, 2000, 1012.5)},
         "0 0 0 0 4"},
    };

    // Pieces stacked by the thousand: every end counts at most 1000 others.
    report_case stacked{"pieces_stacked_by_the_thousand", {}, {}, "2004 0 0 0 0"};
    for (std::uint32_t id = 0; id < 1002; ++id) {
        stacked.objects.push_back(piece(asphalt, 1000, 1000, id));
        stacked.records.push_back(
            expect("junction", "asphalt", "", 1000, 0.0, asphalt, id, 1000, 987.5));
        stacked.records.push_back(
            expect("junction", "asphalt", "", 1000, 0.0, asphalt, id, 1000, 1012.5));
    }
    table.push_back(std::move(stacked));
    return table;
}

// "J at junctions, C at layer clashes, ..." from the five numbers.
std::string log_line(const std::string& counts) {
    std::vector<std::string> n(5);
    std::size_t from = 0;
    for (std::string& number : n) {
        const std::size_t space = counts.find(' ', from);
        number = counts.substr(from, space - from);
        from = space + 1;
    }
    return "Unjoined road ends: " + n[0] + " at junctions, " + n[1] + " at layer clashes, " + n[2] +
           " taken, " + n[3] + " near misses, " + n[4] + " dead ends.\n";
}

class end_report : public end_report_job, public ::testing::WithParamInterface<report_case> {};

TEST_P(end_report, holds_every_unjoined_end_in_creation_order_with_its_fields) {
    const report_case& c = GetParam();
    const process_result result = run(c.objects);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string matching = "Matching " + std::to_string(c.objects.size()) + " road pieces.\n";
    EXPECT_THAT(result.out, HasSubstr(matching + log_line(c.counts)));
    EXPECT_EQ(testing::read_end_report(dir_ / "out" / "world_ends"), c.records);
}

INSTANTIATE_TEST_SUITE_P(table, end_report, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<report_case>& info) {
                             return info.param.name;
                         });

TEST_F(end_report_job, a_network_without_free_ends_writes_an_empty_report) {
    // Two pieces whose ends lie within the snap square of each other link
    // twice over: a ring of two pieces.
    const process_result result =
        run({piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1000.5f, 2)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(result.out,
                HasSubstr("Unjoined road ends: 0 at junctions, 0 at layer clashes, 0 taken, 0 "
                          "near misses, 0 dead ends.\n"));
    EXPECT_EQ(testing::read_end_report(dir_ / "out" / "world_ends"), std::vector<end_record>{});
}

// A snap square that holds both stacks of ends: the other stack lies in it
// too, the count stops at its cap all the same, and the nearest end is one
// of the end's own stack.
TEST_F(end_report_job, stacked_ends_count_to_the_cap_with_the_other_stack_in_the_square) {
    std::vector<world_object_record> stacked;
    for (std::uint32_t id = 0; id < 1200; ++id) {
        stacked.push_back(piece(asphalt, 1000, 1000, id));
    }
    const process_result result = run(stacked, "unjoined_ends true\nsnap_threshold 30\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<end_record> records = testing::read_end_report(dir_ / "out" / "world_ends");
    ASSERT_EQ(records.size(), 2400u);
    for (const end_record& record : records) {
        ASSERT_EQ(record.kind, "junction") << ::testing::PrintToString(record);
        ASSERT_EQ(record.ends, 1000) << ::testing::PrintToString(record);
        ASSERT_EQ(record.near, 0.0) << ::testing::PrintToString(record);
    }
}

TEST_F(end_report_job, a_near_miss_distance_below_the_gap_makes_dead_ends) {
    const process_result result =
        run({piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1027, 2)},
            "unjoined_ends 1\nnear_miss_distance 1.5\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    for (const end_record& record : testing::read_end_report(dir_ / "out" / "world_ends")) {
        EXPECT_EQ(record.kind, "dead_end") << ::testing::PrintToString(record);
        EXPECT_EQ(record.near, std::nullopt) << ::testing::PrintToString(record);
    }
}

TEST_F(end_report_job, reads_in_gdal_as_a_point_layer_with_the_seven_fields) {
    ASSERT_EQ(run({piece(asphalt, 1000, 1000, 1), piece(dirt, 1000, 1025, 2)}).exit_status, 0);
    const std::optional<process_result> summary = testing::ogrinfo_summary(out("world_ends.shp"));
    if (!summary) {
        GTEST_SKIP() << "GDAL's ogrinfo is not installed";
    }
    const process_result& info = *summary;
    ASSERT_EQ(info.exit_status, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("Geometry: Point\n"));
    EXPECT_THAT(info.out, HasSubstr("Feature Count: 4\n"));
    // GDAL widens integers of ten digits to 64 bits.
    EXPECT_THAT(info.out, HasSubstr("KIND: String (12.0)\n"
                                    "LAYER: String (32.0)\n"
                                    "OTHER: String (32.0)\n"
                                    "ENDS: Integer64 (10.0)\n"
                                    "NEAR: Real (12.3)\n"
                                    "MODEL: String (254.0)\n"
                                    "OBJECT: Integer64 (10.0)\n"));
}

TEST_F(end_report_job, off_writes_no_report_removes_a_stale_one_and_changes_nothing_else) {
    const std::vector<world_object_record> objects = {piece(asphalt, 1000, 1000, 1),
                                                      piece(dirt, 1000, 1025, 2)};
    const std::vector<std::string> others = {"world.shp", "world.shx", "world.dbf",
                                             "RoadsLib.cfg.template"};
    const std::vector<std::string> report = {"world_ends.shp", "world_ends.shx", "world_ends.dbf",
                                             "world_ends.cpg"};

    const process_result on = run(objects);
    ASSERT_EQ(on.exit_status, 0) << on.err;
    testing::write_file(out("world_ends.cpg"), "UTF-8");
    std::vector<std::string> with_report;
    for (const std::string& name : others) {
        with_report.push_back(testing::read_file(out(name)));
    }
    const std::string log_with_report = testing::read_file(out("world.log"));

    for (const char* keys : {"", "unjoined_ends false\nnear_miss_distance 3\n"}) {
        SCOPED_TRACE(keys);
        const process_result off = run(objects, keys);
        ASSERT_EQ(off.exit_status, 0) << off.err;
        for (const std::string& name : report) {
            EXPECT_FALSE(fs::exists(out(name))) << name;
        }
        for (std::size_t i = 0; i < others.size(); ++i) {
            EXPECT_EQ(testing::read_file(out(others[i])), with_report[i]) << others[i];
        }
        // The log lacks only the report's line.
        std::string expected_log = log_with_report;
        const std::string line = log_line("0 2 0 0 2");
        expected_log.erase(expected_log.find(line), line.size());
        EXPECT_EQ(testing::read_file(out("world.log")), expected_log);
    }
}

} // namespace
} // namespace tarvane
