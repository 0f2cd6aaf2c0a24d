// The road end report, end to end: small worlds of straight pieces (most of
// them 25 long), arcs and crossroads, each laid out to leave ends of a few
// kinds, run through the tool with "unjoined_ends true"; the report's points
// are read back with shapelib, and once with GDAL's ogrinfo as a GIS user
// would see them. With the report off, no report is written, one left by an
// earlier run is removed, and every other output and the log are what they
// are without the feature.

#include "roads/geometry/placement.hpp"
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
const std::string end_piece = "roads\\asf_6.p3d";   // 6 long: shorter than the near-miss distance
const std::string ring_piece = "roads\\asf_23.p3d"; // 23 long
const std::string narrow = "roads\\asf7_25.p3d";    // 7 wide (the others 8)
const std::string arc = "roads\\asf_arc_90.p3d";    // a quarter circle of radius 20, 7 wide
const std::string small_crossroad = "roads\\kr_8.p3d"; // glue, 8 long, its mouth 6 off its middle
const std::string crossroad_24 = "roads\\kr_24.p3d";   // glue, 24 long, its mouth 12 off its middle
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

// A 25 long piece heading north whose front lies at (x, front_y): a side
// road that ends there. The front lies where the job places it.
world_object_record side_road(const std::string& model, float x, float front_y, std::uint32_t id) {
    return {testing::placement(x, front_y + 12.5f, 0.0f), id, model};
}
world_point front_of_side_road(float x, float front_y) {
    return place(model_point{0.0f, -12.5f}, testing::placement(x, front_y + 12.5f, 0.0f));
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
    std::string keys = "unjoined_ends true\n";
};

std::ostream& operator<<(std::ostream& out, const report_case& c) {
    return out << c.name;
}

// The job's directory: models, world, job file and the destination "out".
class end_report_job : public ::testing::Test {
protected:
    end_report_job() {
        const std::string straight = straight_model(25.0f, 8.0f);
        for (const std::string* model : {&asphalt, &dirt, &crossroad, &bridge, &lane}) {
            write_model(*model, straight);
        }
        write_model(end_piece, straight_model(6.0f, 8.0f));
        write_model(ring_piece, straight_model(23.0f, 8.0f));
        write_model(narrow, straight_model(25.0f, 7.0f));
        write_model(small_crossroad, crossroad_model(8.0f, 8.0f, 6.0f));
        write_model(crossroad_24, crossroad_model(24.0f, 7.0f, 12.0f));
        // From (20, 0) anticlockwise to (0, 20) about the origin, the left
        // edge inside; two points beyond the memory points keep the centre
        // of the bounding box at the origin.
        write_model(arc,
                    testing::p3d_file_bytes(testing::road_model_p3d(
                        {{"LB", {16.5f, 0, 0}},
                         {"PB", {23.5f, 0, 0}},
                         {"LE", {0, 0, 16.5f}},
                         {"PE", {0, 0, 23.5f}}},
                        {testing::points_lod(1.0f, {{-23.5f, 0, -23.5f}, {23.5f, 0, 23.5f}})})));
        fs::create_directories(dir_ / "out");
    }

    // A straight piece along the model's z axis, centred on the origin.
    static std::string straight_model(float length, float width) {
        const float h = length / 2.0f;
        const float w = width / 2.0f;
        return testing::p3d_file_bytes(testing::road_model_p3d(
            {{"LB", {-w, 0, -h}}, {"PB", {w, 0, -h}}, {"LE", {-w, 0, h}}, {"PE", {w, 0, h}}}));
    }

    // A straight crossroad with a side-road mouth `mouth` to the right of its
    // middle; a point as far to the left keeps the bounding box centred.
    static std::string crossroad_model(float length, float width, float mouth) {
        const float h = length / 2.0f;
        const float w = width / 2.0f;
        return testing::p3d_file_bytes(
            testing::road_model_p3d({{"LB", {-w, 0, -h}},
                                     {"PB", {w, 0, -h}},
                                     {"LE", {-w, 0, h}},
                                     {"PE", {w, 0, h}},
                                     {"LD", {mouth, 0, w}},
                                     {"LH", {mouth, 0, -w}}},
                                    {testing::points_lod(1.0f, {{-mouth, 0, 0}})}));
    }

    void write_model(const std::string& name, const std::string& bytes) {
        testing::write_file(dir_ / "models" / "roads" / name.substr(6), bytes);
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

// A near miss is a gap to another road: the ends of a walk along the end's
// own road over the near-miss distance are left out of its search.
void append_own_road_cases(std::vector<report_case>& table) {
    table.push_back({"a_lone_short_piece_has_two_dead_ends",
                     {piece(end_piece, 1000, 1000, 1)},
                     {expect("dead_end", "asphalt", "", 0, {}, end_piece, 1, 1000, 997),
                      expect("dead_end", "asphalt", "", 0, {}, end_piece, 1, 1000, 1003)},
                     "0 0 0 0 0 2"});
    table.push_back({"two_short_pieces_in_a_row_have_two_dead_ends",
                     {piece(end_piece, 1000, 1000, 1), piece(end_piece, 1000, 1006, 2)},
                     {expect("dead_end", "asphalt", "", 0, {}, end_piece, 1, 1000, 997),
                      expect("dead_end", "asphalt", "", 0, {}, end_piece, 2, 1000, 1009)},
                     "0 0 0 0 0 2"});
    // The road's own joint 6 back is left out; the other road's end is not.
    table.push_back({"a_road_ending_in_a_short_piece_3_m_from_another_road_is_a_near_miss",
                     {piece(asphalt, 1000, 1000, 1), piece(end_piece, 1000, 1015.5f, 2),
                      piece(dirt, 1000, 1034, 3)},
                     {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
                      expect("near_miss", "asphalt", "dirt", 0, 3.0, end_piece, 2, 1000, 1018.5),
                      expect("near_miss", "dirt", "asphalt", 0, 3.0, dirt, 3, 1000, 1021.5),
                      expect("dead_end", "dirt", "", 0, {}, dirt, 3, 1000, 1046.5)},
                     "0 0 0 0 2 2"});
    // A rectangle of six pieces, anticlockwise from (1000, 1000), whose last
    // piece stops 2 short of the first: the road comes back to itself.
    table.push_back({"a_broken_ring_is_a_near_miss_of_itself",
                     {piece(asphalt, 1012.5f, 1000, 1, true), piece(asphalt, 1025, 1012.5f, 2),
                      piece(asphalt, 1012.5f, 1025, 3, true), piece(asphalt, 987.5f, 1025, 4, true),
                      piece(asphalt, 975, 1012.5f, 5), piece(ring_piece, 986.5f, 1000, 6, true)},
                     {expect("near_miss", "asphalt", "asphalt", 0, 2.0, asphalt, 1, 1000, 1000),
                      expect("near_miss", "asphalt", "asphalt", 0, 2.0, ring_piece, 6, 998, 1000)},
                     "0 0 0 0 2 0"});
    // The branch's own crossroad's ends and the joints there are left out,
    // and the far ends of the short pieces lie 11.7 from the mouth.
    table.push_back({"an_unused_branch_between_two_short_pieces_is_a_dead_end",
                     {piece(small_crossroad, 1000, 1000, 1), piece(end_piece, 1000, 1007, 2),
                      piece(end_piece, 1000, 993, 3)},
                     {expect("dead_end", "", "", 0, {}, small_crossroad, 1, 1006, 1000),
                      expect("dead_end", "asphalt", "", 0, {}, end_piece, 2, 1000, 1010),
                      expect("dead_end", "asphalt", "", 0, {}, end_piece, 3, 1000, 990)},
                     "0 0 0 0 0 3"});
}

// A road that ends on another road without a crossroad: within half the
// other piece's width and the snap threshold (3.5 + 1 beside a 7 wide
// piece) of its centre line, measured across it.
void append_on_road_cases(std::vector<report_case>& table) {
    for (const float off : {0.4f, 3.0f, 4.5f, 4.6f}) {
        const bool on = off <= 4.5f;
        const world_point end = front_of_side_road(1000, 1000 + off);
        table.push_back({"a_side_road_ending_" + std::to_string(static_cast<int>(off * 10)) +
                             "_dm_off_the_centre_line_of_a_7_m_wide_piece",
                         {piece(narrow, 1000, 1000, 1, true), side_road(dirt, 1000, 1000 + off, 2)},
                         {expect("dead_end", "asphalt", "", 0, {}, narrow, 1, 987.5, 1000),
                          expect("dead_end", "asphalt", "", 0, {}, narrow, 1, 1012.5, 1000),
                          expect(on ? "on_road" : "dead_end", "dirt", on ? "asphalt" : "", 0, {},
                                 dirt, 2, end.x, end.y),
                          expect("dead_end", "dirt", "", 0, {}, dirt, 2, end.x, end.y + 25)},
                         on ? "0 0 0 1 0 3" : "0 0 0 0 0 4"});
    }

    // A straight piece heading out along the arc's radius at 45 degrees,
    // its inner end 2 outside the arc.
    const std::array<float, 12> radial =
        testing::placement(1000 + 34.5f * 0.70710678f, 1000 + 34.5f * 0.70710678f, 45.0f);
    const world_point inner = place(model_point{0.0f, -12.5f}, radial);
    const world_point outer = place(model_point{0.0f, 12.5f}, radial);
    table.push_back({"a_side_road_ending_beside_an_arc",
                     {piece(arc, 1000, 1000, 1), {radial, 2, dirt}},
                     {expect("dead_end", "asphalt", "", 0, {}, arc, 1, 1020, 1000),
                      expect("dead_end", "asphalt", "", 0, {}, arc, 1, 1000, 1020),
                      expect("on_road", "dirt", "asphalt", 0, {}, dirt, 2, inner.x, inner.y),
                      expect("dead_end", "dirt", "", 0, {}, dirt, 2, outer.x, outer.y)},
                     "0 0 0 1 0 3"});

    // From the west onto the crossroad's side that has no mouth, 2 off its
    // centre line: the road of a glue piece has no layer.
    table.push_back({"a_side_road_ending_on_a_glue_crossroad",
                     {piece(crossroad_24, 1000, 1000, 1), piece(dirt, 985.5f, 1000, 2, true)},
                     {expect("dead_end", "", "", 0, {}, crossroad_24, 1, 1000, 988),
                      expect("dead_end", "", "", 0, {}, crossroad_24, 1, 1000, 1012),
                      expect("dead_end", "", "", 0, {}, crossroad_24, 1, 1012, 1000),
                      expect("dead_end", "dirt", "", 0, {}, dirt, 2, 973, 1000),
                      expect("on_road", "dirt", "", 0, {}, dirt, 2, 998, 1000)},
                     "0 0 0 1 0 4"});

    // Halfway between a dirt and an asphalt piece 8 apart: of roads at the
    // same distance, the layer that sorts first. (Near misses within 5 only,
    // so that the two pieces' ends do not see each other.)
    table.push_back({"a_side_road_ending_between_two_roads_names_the_first_layer",
                     {piece(dirt, 1000, 1004, 1, true), piece(asphalt, 1000, 996, 2, true),
                      side_road(asphalt, 1000, 1000, 3)},
                     {expect("dead_end", "dirt", "", 0, {}, dirt, 1, 987.5, 1004),
                      expect("dead_end", "dirt", "", 0, {}, dirt, 1, 1012.5, 1004),
                      expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 987.5, 996),
                      expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1012.5, 996),
                      expect("on_road", "asphalt", "asphalt", 0, {}, asphalt, 3, 1000, 1000),
                      expect("dead_end", "asphalt", "", 0, {}, asphalt, 3, 1000, 1025)},
                     "0 0 0 1 0 5",
                     "unjoined_ends true\nnear_miss_distance 5\n"});
}

std::vector<report_case> cases() {
    std::vector<report_case> table = {
        {"near_miss_across_a_2_m_gap",
         {piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1027, 2)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("near_miss", "asphalt", "asphalt", 0, 2.0, asphalt, 1, 1000, 1012.5),
          expect("near_miss", "asphalt", "asphalt", 0, 2.0, asphalt, 2, 1000, 1014.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1039.5)},
         "0 0 0 0 2 2"},
        {"junction_of_three_plain_pieces",
         {piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1025, 2),
          piece(dirt, 1012.5f, 1012.5f, 3, true)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("junction", "asphalt", "", 2, 0.0, asphalt, 1, 1000, 1012.5),
          expect("junction", "asphalt", "", 2, 0.0, asphalt, 2, 1000, 1012.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1037.5),
          expect("junction", "dirt", "", 2, 0.0, dirt, 3, 1000, 1012.5),
          expect("dead_end", "dirt", "", 0, {}, dirt, 3, 1025, 1012.5)},
         "3 0 0 0 0 3"},
        {"layer_clash_of_asphalt_on_dirt",
         {piece(asphalt, 1000, 1000, 1), piece(dirt, 1000, 1025, 2)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("layer_clash", "asphalt", "dirt", 1, 0.0, asphalt, 1, 1000, 1012.5),
          expect("layer_clash", "dirt", "asphalt", 1, 0.0, dirt, 2, 1000, 1012.5),
          expect("dead_end", "dirt", "", 0, {}, dirt, 2, 1000, 1037.5)},
         "0 2 0 0 0 2"},
        // The middle end sees both others, which do not see each other: the
        // first one takes it, the last one is left over.
        {"taken_by_the_first_of_three",
         {piece(asphalt, 1000, 1000, 1), piece(asphalt, 1000, 1025.75f, 2),
          piece(dirt, 1012.5f, 1014, 3, true)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 1, 1000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1038.25),
          expect("taken", "dirt", "asphalt", 1, 0.75, dirt, 3, 1000, 1014),
          expect("dead_end", "dirt", "", 0, {}, dirt, 3, 1025, 1014)},
         "0 0 1 0 0 3"},
        {"dead_ends_of_a_lone_piece",
         {piece(asphalt, 1000, 1000, 7)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 7, 1000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 7, 1000, 1012.5)},
         "0 0 0 0 0 2"},
        // A glue piece has no layer; an untagged one is in "untagged". The
        // bridge's front lies 5 from the crossroad's back.
        {"glue_and_untagged_pieces",
         {piece(crossroad, 1000, 1000, 1), piece(bridge, 1000, 1030, 2)},
         {expect("dead_end", "", "", 0, {}, crossroad, 1, 1000, 987.5),
          expect("near_miss", "", "untagged", 0, 5.0, crossroad, 1, 1000, 1012.5),
          expect("near_miss", "untagged", "", 0, 5.0, bridge, 2, 1000, 1017.5),
          expect("dead_end", "untagged", "", 0, {}, bridge, 2, 1000, 1042.5)},
         "0 0 0 0 2 2"},
        // Text longer than its field is cut, as shapelib cuts it.
        {"layer_names_cut_to_32_bytes",
         {piece(lane, 1000, 1000, 1), piece(asphalt, 1000, 1027, 2)},
         {expect("dead_end", long_layer.substr(0, 32), "", 0, {}, lane, 1, 1000, 987.5),
          expect("near_miss", long_layer.substr(0, 32), "asphalt", 0, 2.0, lane, 1, 1000, 1012.5),
          expect("near_miss", "asphalt", long_layer.substr(0, 32), 0, 2.0, asphalt, 2, 1000,
                 1014.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2, 1000, 1039.5)},
         "0 0 0 0 2 2"},
        {"object_ids_above_2_to_the_31",
         {piece(asphalt, 1000, 1000, 0x80000000u), piece(asphalt, 2000, 1000, 0xFFFFFFFFu)},
         {expect("dead_end", "asphalt", "", 0, {}, asphalt, 2147483648.0, 1000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 2147483648.0, 1000, 1012.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 4294967295.0, 2000, 987.5),
          expect("dead_end", "asphalt", "", 0, {}, asphalt, 4294967295.0, 2000, 1012.5)},
         "0 0 0 0 0 4"},
    };

    append_own_road_cases(table);
    append_on_road_cases(table);

    // Pieces stacked by the thousand: every end counts at most 1000 others.
    report_case stacked{"pieces_stacked_by_the_thousand", {}, {}, "2004 0 0 0 0 0"};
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

// "J at junctions, C at layer clashes, ..." from the six numbers.
std::string log_line(const std::string& counts) {
    std::vector<std::string> n(6);
    std::size_t from = 0;
    for (std::string& number : n) {
        const std::size_t space = counts.find(' ', from);
        number = counts.substr(from, space - from);
        from = space + 1;
    }
    return "Unjoined road ends: " + n[0] + " at junctions, " + n[1] + " at layer clashes, " + n[2] +
           " taken, " + n[3] + " on a road's side, " + n[4] + " near misses, " + n[5] +
           " dead ends.\n";
}

class end_report : public end_report_job, public ::testing::WithParamInterface<report_case> {};

TEST_P(end_report, holds_every_unjoined_end_in_creation_order_with_its_fields) {
    const report_case& c = GetParam();
    const process_result result = run(c.objects, c.keys);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // A crossroad with a mouth makes two pieces.
    std::size_t pieces = 0;
    for (const world_object_record& object : c.objects) {
        pieces += object.model_path == small_crossroad || object.model_path == crossroad_24 ? 2 : 1;
    }
    const std::string matching = "Matching " + std::to_string(pieces) + " road pieces.\n";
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
                HasSubstr("Unjoined road ends: 0 at junctions, 0 at layer clashes, 0 taken, 0 on a "
                          "road's side, 0 near misses, 0 dead ends.\n"));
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
        const std::string line = log_line("0 2 0 0 0 2");
        expected_log.erase(expected_log.find(line), line.size());
        EXPECT_EQ(testing::read_file(out("world.log")), expected_log);
    }
}

} // namespace
} // namespace tarvane
