/*
 * Builds the starting inputs for the fuzz targets in memory. Job files are literal text, while
 * worlds and models are filled in as descriptions and turned into bytes by the tests' writers. The
 * straight piece is the base of the model seeds: the crossroads extends it and the rich model
 * reuses it, and its length of 10 is also the spacing of the rows in the job world. Changing that
 * length therefore changes which ends meet there.
 */
#include "support/seeds.hpp"

#include "support/p3d_writer.hpp"
#include "support/world_writer.hpp"

namespace tarvane::fuzzing {

using namespace tarvane::testing;

std::vector<seed> job_file_seeds() {
    // The compiler removes one level of escaping: four backslashes in a prefix leave two in the
    // job file, and the eight in the asphalt pattern leave four. In bad_regex.cfg, "([a-" leaves a
    // group and a bracket open, so compiling that rule fails.
    return {
        {"empty.cfg", ""},
        {"full.cfg", "source \"world.wrp\"\n"
                     "destination \"out\"\n"
                     "search_path \"models\"\n"
                     "search_path \"\"\n"
                     "prefixes { include \"roads\\\\\" include \"a3\\\\roads_f\\\\\" }\n"
                     "layer asphalt { include \"asf\" include \"^roads\\\\\\\\main_[0-9]+\" }\n"
                     "layer gravel { include \"(grav|dirt)el?\" }\n"
                     "glue { include \"cross\" }\n"
                     "remove { include \"bridge$\" }\n"
                     "aliases { \"roads\\\\a.p3d\" \"roads\\\\b.p3d\" }\n"
                     "snap_threshold 0.5\n"
                     "simplification_threshold \" 2.5e1 \"\n"
                     "coincident_point_threshold -1\n"
                     "curvature_division_angle 15\n"},
        {"nested.cfg", "; comment\n"
                       "source world.wrp\n"
                       "source \"\"\n"
                       "other { deep { deeper value } }\n"
                       "layer x\n"
                       "{\n"
                       "    include \"a\\\n"
                       "    b\"\n"
                       "}\n"},
        {"bad_key.cfg", "prefixes { include a exclude b }\n"},
        {"bad_number.cfg", "snap_threshold 1.0x\n"},
        {"bad_regex.cfg", "glue { include \"([a-\" }\n"},
        {"twice.cfg", "destination a\ndestination b\n"},
        {"end_report.cfg", "unjoined_ends true\nnear_miss_distance 2.5\nunjoined_ends 0\n"},
    };
}

std::vector<seed> world_file_seeds() {
    world_description empty;
    // With all four sizes zero and no objects, this seed covers empty grids and an empty record
    // list.
    empty.header.w1 = empty.header.h1 = empty.header.w2 = empty.header.h2 = 0;

    world_description small;
    small.header.names = {{"grass"}, {"forest", "rock"}, {}};
    small.objects = {
        {placement(100, 200, 0), 1, "roads\\asf_10.p3d"},
        {placement(110, 200, 90, 1.5f), 2, "roads\\asf_10 curve.p3d"},
        {placement(0, 0, 45), 3, ""},
    };
    // Thirty bytes are fewer than the 48 that a record's twelve transform floats take, so the list
    // ends with bytes left over instead of exactly at the end of the file.
    small.trailing = std::string(30, '\x01');

    world_description gridded;
    gridded.header.w1 = gridded.header.h1 = 64;
    gridded.header.w2 = gridded.header.h2 = 32;
    // Forty records come to well over 766 bytes, the largest part size the world parts target can
    // choose, so this seed is split whatever its first byte. The paths repeat every three records.
    for (std::uint32_t i = 0; i < 40; ++i) {
        gridded.objects.push_back({placement(static_cast<float>(i) * 10.0f, 5, 0), i,
                                   "a3\\roads_f\\road_" + std::to_string(i % 3) + ".p3d"});
    }

    return {{"empty.wrp", world_file_bytes(empty)},
            {"small.wrp", world_file_bytes(small)},
            {"gridded.wrp", world_file_bytes(gridded)}};
}

namespace {

// A straight piece of 10 by 8 along +z.
std::map<std::string, p3d_xyz> straight_points() {
    return {{"LB", {-4, 0, -5}}, {"PB", {4, 0, -5}}, {"LE", {-4, 0, 5}}, {"PE", {4, 0, 5}}};
}

// A piece turning 30 degrees to the right over its length.
std::map<std::string, p3d_xyz> curve_points() {
    // The far edge stays 8 wide but is turned: from LE to PE it runs 6.928 in x and -4 in z, which
    // is 8 cos 30° and -8 sin 30°.
    return {{"LB", {-4, 0, -5}},
            {"PB", {4, 0, -5}},
            {"LE", {-1.5358984f, 0, 6.9282032f}},
            {"PE", {5.3923049f, 0, 2.9282032f}}};
}

// A crossroads with both side-road mouths.
std::map<std::string, p3d_xyz> crossroad_points() {
    auto points = straight_points();
    // The mouths lie at x = -10 and x = 10, each 8 wide. The D and H ends swap sides in z, so a
    // half turn maps LD onto PD and LH onto PH.
    points["LD"] = {-10, 0, -4};
    points["LH"] = {-10, 0, 4};
    points["PH"] = {10, 0, -4};
    points["PD"] = {10, 0, 4};
    return points;
}

// A model with everything the reader knows besides memory points: faces,
// normals, every kind of tag, several levels of detail.
p3d_model rich_model() {
    p3d_lod geometry = points_lod(1.0f, {{-5, 0, -6}, {5, 0, -6}, {5, 1, 6}, {-5, 1, 6}});
    geometry.normals = {{0, 1, 0}};
    p3d_face quad;
    quad.vertex_count = 4;
    // The UV set below repeats the last two numbers of each slot, with one list per face in the
    // same order, so faces and UV lists must be changed together.
    quad.slots = {{{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, 1}, {3, 0, 0, 1}}};
    quad.texture = "road_co.paa";
    quad.material = "road.rvmat";
    p3d_face triangle;
    // The fourth slot lies beyond the triangle's three corners; its second number, 7, would be out
    // of range for the single normal above.
    triangle.slots = {{{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, 1}, {3, 7, 9, 9}}};
    geometry.faces = {quad, triangle};
    geometry.tags = {
        point_selection("side", {0, 1}),
        p3d_property_tag{"class", "road"},
        p3d_sharp_edges_tag{{{0, 1}, {2, 3}}},
        p3d_mass_tag{{1, 2, 3, 4}},
        p3d_uv_set_tag{0, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 0}, {1, 1}}}},
        p3d_raw_tag{1, "#Hidden#", "abcde", std::nullopt},
    };
    return road_model_p3d(straight_points(), {geometry});
}

} // namespace

std::vector<seed> model_file_seeds() {
    p3d_model no_memory;
    no_memory.lods = {points_lod(1.0f, {{0, 0, 0}})};
    return {
        {"straight.p3d", p3d_file_bytes(road_model_p3d(straight_points()))},
        {"curve.p3d", p3d_file_bytes(road_model_p3d(curve_points()))},
        {"crossroad.p3d", p3d_file_bytes(road_model_p3d(crossroad_points()))},
        {"rich.p3d", p3d_file_bytes(rich_model())},
        {"no_memory.p3d", p3d_file_bytes(no_memory)},
        {"empty.p3d", p3d_file_bytes(p3d_model{})},
    };
}

std::string job_world_bytes() {
    world_description world;
    world.header.names = {{"grass"}};
    const std::string piece = "roads\\piece.p3d";
    // A row of pieces end to end (10 m long each), a second row turned about,
    // crossing pieces and stragglers, so that matching, chains and tracing all
    // have work whatever the fuzzed model's geometry.
    std::uint32_t id = 0;
    // A straight piece reaches 5 either side of its centre, so the first covers 995 to 1005 and
    // the next starts at 1005.
    for (int i = 0; i < 6; ++i) {
        world.objects.push_back(
            {placement(1000, 1000 + 10.0f * static_cast<float>(i), 0), id++, piece});
    }
    for (int i = 0; i < 4; ++i) {
        world.objects.push_back(
            {placement(1100, 1000 + 10.0f * static_cast<float>(i), 180), id++, "roads\\alias.p3d"});
    }
    world.objects.push_back({placement(1000, 1060, 90), id++, piece});
    world.objects.push_back({placement(1010, 1060, 270, 2.0f), id++, piece});
    world.objects.push_back({placement(1200, 1200, 33.3f), id++, piece});
    // This path passes the job's "roads\" prefix but has no model file, whereas the tree after it
    // fails the prefix.
    world.objects.push_back({placement(1200, 1200, 0), id++, "roads\\missing.p3d"});
    world.objects.push_back({placement(1300, 1300, 0), id++, "trees\\oak.p3d"});
    return world_file_bytes(world);
}

} // namespace tarvane::fuzzing
