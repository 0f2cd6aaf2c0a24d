#include "arma/exceptions.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/network/chain_assembly.hpp"
#include "roads/network/end_index.hpp"
#include "roads/network/load_road_pieces.hpp"
#include "support/p3d_writer.hpp"
#include "support/read_error.hpp"
#include "support/realdata.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tarvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::p3d_xyz;

// Straight from (0, -5) to (0, 5) in model space.
const std::map<std::string, p3d_xyz> straight_points{
    {"LB", {-3, 0, -5}}, {"PB", {3, 0, -5}}, {"LE", {-3, 0, 5}}, {"PE", {3, 0, 5}}};

// The straight piece with side-road mouths at (-5, 0) and (5, 0).
const std::map<std::string, p3d_xyz> crossroad_points{
    {"LB", {-3, 0, -5}}, {"PB", {3, 0, -5}}, {"LE", {-3, 0, 5}}, {"PE", {3, 0, 5}},
    {"LD", {-5, 0, -3}}, {"LH", {-5, 0, 3}}, {"PH", {5, 0, 3}},  {"PD", {5, 0, -3}}};

std::array<float, 12> at(float x, float y) {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, y};
}

tag_rule rule(tag_kind kind, std::string name, const char* pattern) {
    return tag_rule{kind, std::move(name), std::regex(pattern)};
}

class loading : public ::testing::Test {
protected:
    loading() {
        settings.source = dir / "world.wrp";
        settings.search_path = {dir / "p"};
        settings.prefixes = {"roads\\"};
    }

    // `name` uses backslashes, as the world names models.
    void write_model(const std::string& name, const std::map<std::string, p3d_xyz>& points) {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        testing::write_file(dir / "p" / relative,
                            testing::p3d_file_bytes(testing::road_model_p3d(points)));
    }

    void place(const std::string& model_path, std::array<float, 12> transform = at(0, 0)) {
        world.objects.push_back(
            {transform, static_cast<std::uint32_t>(world.objects.size()), model_path});
    }

    void load() {
        testing::write_file(settings.source, testing::world_file_bytes(world));
        library = std::make_unique<model_library>(settings.search_path);
        load_road_pieces(settings, *library, untagged, network, one_thread, log);
    }

    std::string reports() const {
        std::ostringstream out;
        report_loading(*library, network, out);
        return out.str();
    }

    std::vector<std::string> piece_models() const {
        std::vector<std::string> names;
        for (const road_piece& piece : network.pieces) {
            names.push_back(piece.element->name);
        }
        return names;
    }

    testing::temp_dir dir;
    job_settings settings;
    testing::world_description world;
    tag_rule untagged{tag_kind::layer, "untagged", {}};
    std::unique_ptr<model_library> library;
    road_network network;
    std::ostringstream log;
    parallel::worker_pool one_thread{1};
};

TEST_F(loading, admits_paths_under_a_prefix_byte_for_byte) {
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    write_model("roads\\straight.p3d", straight_points);
    write_model("Roads\\straight.p3d", straight_points);
    place("roads\\straight.p3d");
    place("Roads\\straight.p3d");   // other letter case: not admitted
    place("roadsstraight.p3d");     // no backslash: reported nowhere
    place("other\\deep\\tree.p3d"); // the directory is everything before the last backslash
    place("");
    place("\\leading.p3d"); // an empty directory name is still a directory
    place("roads\\straight.p3d");
    load();

    EXPECT_THAT(piece_models(), ElementsAre("roads\\straight.p3d", "roads\\straight.p3d"));
    EXPECT_THAT(network.ignored_directories, ElementsAre("", "Roads", "other\\deep"));
    EXPECT_EQ(log.str(), "Loading roads and models.\n");
    EXPECT_EQ(reports(), "Objects from the following directories were ignored:\n"
                         "  \n"
                         "  Roads\n"
                         "  other\\deep\n"
                         "\n");
}

TEST_F(loading, an_empty_prefix_admits_everything_and_no_prefix_nothing) {
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    write_model("roads\\straight.p3d", straight_points);
    write_model("b\\straight.p3d", straight_points);
    place("roads\\straight.p3d");
    place("b\\straight.p3d");
    place("loose.p3d");

    settings.prefixes = {};
    load();
    EXPECT_TRUE(network.pieces.empty());
    EXPECT_THAT(network.ignored_directories, ElementsAre("b", "roads"));

    road_network everything;
    settings.prefixes = {"x\\", ""};
    load_road_pieces(settings, *library, untagged, everything, one_thread, log);
    EXPECT_THAT(everything.ignored_directories, IsEmpty());
    EXPECT_EQ(everything.pieces.size(), 2u);
    // "loose.p3d" is admitted too, but no file holds it.
    EXPECT_THAT(library->missing(), ElementsAre("loose.p3d"));
}

TEST_F(loading, places_ends_with_the_products_added_before_the_position) {
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    // Start (1, 1) and end (1, 3) in model space: the extra lod centres the
    // bounding box on the origin.
    testing::write_file(
        dir / "p/roads/offset.p3d",
        testing::p3d_file_bytes(testing::road_model_p3d(
            {{"LB", {0, 0, 1}}, {"PB", {2, 0, 1}}, {"LE", {0, 0, 3}}, {"PE", {2, 0, 3}}},
            {testing::points_lod(1.0f, {{-10, 0, -10}, {10, 0, 10}})})));
    // With x = z = 1 the products are +-1e8 and cancel; adding the position
    // to either of them first would lose it.
    const std::array<float, 12> transform{1e8f,  0, 1e8f,  0,     1, 0,
                                          -1e8f, 0, -1e8f, 0.25f, 0, -0.75f};
    place("roads\\offset.p3d", transform);
    load();

    ASSERT_EQ(network.pieces.size(), 1u);
    const road_piece& piece = network.pieces[0];
    EXPECT_EQ(piece.front.position.x, 0.25f);
    EXPECT_EQ(piece.front.position.y, -0.75f);
    // (1e8 - 3e8) + 0.25 rounds to -2e8 in float.
    EXPECT_EQ(piece.back.position.x, -2e8f);
    EXPECT_EQ(piece.transform, transform);
    EXPECT_EQ(piece.front.piece, &piece);
    EXPECT_EQ(piece.back.piece, &piece);
    EXPECT_EQ(piece.front.link, nullptr);
    EXPECT_EQ(piece.back.link, nullptr);
    EXPECT_FALSE(piece.pending.is_linked());
}

TEST_F(loading, a_crossroad_gives_one_two_ended_and_two_branch_pieces) {
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    write_model("roads\\cross.p3d", crossroad_points);
    place("roads\\cross.p3d", at(100, 200));
    place("roads\\cross.p3d", at(100, 200)); // a second record: its pieces count from 0 again
    load();

    ASSERT_EQ(network.pieces.size(), 6u);
    const road_model& model = library->models().at("roads\\cross.p3d");
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(network.pieces[i].element, &model.elements[i % 3]);
        // Each piece knows its place among the pieces of its record.
        EXPECT_EQ(network.pieces[i].object_part, i % 3);
    }
    const auto position = [](const road_end& end) {
        return std::pair(end.position.x, end.position.y);
    };
    EXPECT_TRUE(network.pieces[0].two_ended);
    EXPECT_EQ(position(network.pieces[0].front), std::pair(100.0f, 195.0f));
    EXPECT_EQ(position(network.pieces[0].back), std::pair(100.0f, 205.0f));
    EXPECT_FALSE(network.pieces[1].two_ended);
    EXPECT_EQ(position(network.pieces[1].front), std::pair(95.0f, 200.0f));
    EXPECT_EQ(position(network.pieces[1].back), std::pair(100.0f, 200.0f));
    EXPECT_FALSE(network.pieces[2].two_ended);
    EXPECT_EQ(position(network.pieces[2].front), std::pair(105.0f, 200.0f));
}

TEST_F(loading, a_model_without_rule_warns_once_and_is_untagged) {
    settings.tag_rules = {rule(tag_kind::layer, "paved", "asphalt")};
    write_model("roads\\dirt.p3d", straight_points);
    write_model("roads\\asphalt.p3d", straight_points);
    place("roads\\dirt.p3d");
    place("roads\\asphalt.p3d");
    place("roads\\dirt.p3d");
    place("roads\\dirt.p3d");
    load();

    EXPECT_EQ(log.str(), "Loading roads and models.\n"
                         "Warning: roads\\dirt.p3d does not match any tags.\n");
    EXPECT_THAT(network.layer_names, ElementsAre("paved", "untagged"));
    ASSERT_EQ(network.pieces.size(), 4u);
    EXPECT_EQ(network.pieces[0].rule, &untagged);
    EXPECT_EQ(network.pieces[1].rule, &settings.tag_rules[0]);
    EXPECT_EQ(network.pieces[3].rule, &untagged);
}

TEST_F(loading, the_last_matching_rule_wins_with_one_warning) {
    settings.tag_rules = {
        rule(tag_kind::layer, "first", "road"), rule(tag_kind::glue, "", "bridge"),
        rule(tag_kind::layer, "second", "s\\\\"), rule(tag_kind::layer, "unused", "nothing")};
    write_model("roads\\bridge.p3d", straight_points);
    place("roads\\bridge.p3d");
    place("roads\\bridge.p3d");
    load();

    // "roads\bridge.p3d" matches all of the first three: the layer "second"
    // wins over the glue rule placed before it.
    EXPECT_EQ(log.str(), "Loading roads and models.\n"
                         "Warning: roads\\bridge.p3d matches multiple tags.\n");
    EXPECT_THAT(network.layer_names, ElementsAre("second"));
    ASSERT_EQ(network.pieces.size(), 2u);
    EXPECT_EQ(network.pieces[1].rule, &settings.tag_rules[2]);
}

TEST_F(loading, glue_models_are_placed_without_a_layer_and_removed_ones_not_at_all) {
    settings.tag_rules = {rule(tag_kind::glue, "", "bridge"), rule(tag_kind::remove, "", "ramp"),
                          rule(tag_kind::layer, "missing", "gone")};
    write_model("roads\\bridge.p3d", straight_points);
    write_model("roads\\ramp.p3d", straight_points);
    place("roads\\ramp.p3d");
    place("roads\\bridge.p3d");
    place("roads\\gone.p3d");
    place("roads\\ramp_gone.p3d"); // removed, and missing all the same
    load();

    EXPECT_THAT(piece_models(), ElementsAre("roads\\bridge.p3d"));
    EXPECT_THAT(network.layer_names, IsEmpty());
    EXPECT_THAT(library->models(), ::testing::SizeIs(2));
    // Missing models are never tagged, so they get no warning either.
    EXPECT_EQ(log.str(), "Loading roads and models.\n");
    EXPECT_EQ(reports(), "The following models could not be found in the model search path:\n"
                         "  roads\\gone.p3d\n"
                         "  roads\\ramp_gone.p3d\n"
                         "\n");
}

TEST_F(loading, an_aliased_model_is_known_by_the_object_name) {
    settings.aliases = {{"roads\\alias.p3d", "roads\\straight.p3d"},
                        {"roads\\lost.p3d", "roads\\nowhere.p3d"}};
    write_model("roads\\straight.p3d", straight_points);
    place("roads\\alias.p3d");
    place("roads\\lost.p3d");
    load();

    EXPECT_THAT(piece_models(), ElementsAre("roads\\alias.p3d"));
    EXPECT_EQ(library->models().count("roads\\straight.p3d"), 0u);
    EXPECT_EQ(log.str(), "Loading roads and models.\n"
                         "Warning: roads\\alias.p3d does not match any tags.\n");
    EXPECT_EQ(reports(), "The following models could not be found in the model search path:\n"
                         "  roads\\lost.p3d\n"
                         "\n");
}

TEST_F(loading, reports_come_in_order_with_entries_in_byte_order) {
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    settings.prefixes = {"roads\\", "more\\"};
    write_model("roads\\half_b.p3d", {{"LB", {-3, 0, -5}}, {"PB", {3, 0, -5}}});
    write_model("roads\\Half_a.p3d", {{"LE", {-3, 0, 5}}, {"PE", {3, 0, 5}}});
    place("roads\\half_b.p3d");
    place("roads\\missing_z.p3d");
    place("zeta\\x.p3d");
    place("roads\\Half_a.p3d");
    place("more\\Missing_y.p3d");
    place("Alpha\\x.p3d");
    place("alpha\\x.p3d");
    place("alpha\\x.p3d");
    load();

    EXPECT_TRUE(network.pieces.empty());
    EXPECT_EQ(reports(), "The following models could not be found in the model search path:\n"
                         "  more\\Missing_y.p3d\n"
                         "  roads\\missing_z.p3d\n"
                         "\n"
                         "The following models do not have any road memory points and were "
                         "ignored:\n"
                         "  roads\\Half_a.p3d\n"
                         "  roads\\half_b.p3d\n"
                         "\n"
                         "Objects from the following directories were ignored:\n"
                         "  Alpha\n"
                         "  alpha\n"
                         "  zeta\n"
                         "\n");
}

TEST_F(loading, reports_nothing_when_nothing_was_left_out) {
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    write_model("roads\\straight.p3d", straight_points);
    place("roads\\straight.p3d");
    load();
    EXPECT_EQ(reports(), "");
}

TEST_F(loading, pieces_carry_the_cached_rule_of_their_model) {
    settings.tag_rules = {rule(tag_kind::layer, "cross", "cross"),
                          rule(tag_kind::glue, "", "straight")};
    write_model("roads\\cross.p3d", crossroad_points);
    write_model("roads\\straight.p3d", straight_points);
    place("roads\\straight.p3d");
    place("roads\\cross.p3d");
    place("roads\\straight.p3d");
    load();

    ASSERT_EQ(network.pieces.size(), 5u);
    for (const road_piece& piece : network.pieces) {
        const road_model& model = library->models().at(piece.element->name);
        const tag_rule* cached = network.tag_cache.at(&model);
        EXPECT_EQ(piece.rule, cached);
    }
    EXPECT_EQ(network.pieces[1].rule, &settings.tag_rules[0]);
    EXPECT_EQ(network.pieces[4].rule, &settings.tag_rules[1]);
}

TEST_F(loading, a_real_world_with_a_nan_record_reports_it_and_matches_the_rest) {
    const std::filesystem::path realdata = TARVANE_REALDATA;
    const auto world_file =
        realdata / "jetelain-ArmaRealMap/GameRealisticMap.Arma3.Test/TerrainBuilder/world01.wrp";
    const auto parts = realdata / "BohemiaInteractive-DayZ-Misc/Road Parts/Chernarus";
    TARVANE_REALDATA_OR_SKIP(world_file);
    TARVANE_REALDATA_OR_SKIP(parts / "asf1_25.p3d");
    // Every sign of the world becomes a 25 m road piece; the closing record,
    // whose path is empty and whose transform is NaN, would become one too,
    // but places no finite end and is reported instead.
    settings.source = world_file;
    settings.search_path = {parts};
    settings.prefixes = {""};
    settings.aliases = {{"a3\\misc_f\\helpers\\sign_arrow_direction_f.p3d", "asf1_25.p3d"},
                        {"", "asf1_25.p3d"}};
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    library = std::make_unique<model_library>(settings.search_path);
    load_road_pieces(settings, *library, untagged, network, one_thread, log);

    ASSERT_EQ(network.pieces.size(), 512u);
    for (const road_piece& piece : network.pieces) {
        EXPECT_TRUE(std::isfinite(piece.front.position.x) && std::isfinite(piece.back.position.y));
    }
    EXPECT_EQ(reports(), "The following models have objects whose transform is not finite; those "
                         "objects were ignored:\n"
                         "   (1 object)\n"
                         "\n");

    end_index index;
    build_end_index(network, index, one_thread, log);
    match_ends(network, index, settings, one_thread, log);
    assemble_chains(network);
    std::size_t visited = 0;
    for (const road_chain& chain : network.chains) {
        for_each_piece(chain, [&](const road_piece&, bool) { ++visited; });
    }
    EXPECT_EQ(visited, 512u);
    EXPECT_EQ(log.str(), "Loading roads and models.\n"
                         "Building a spatial index of road pieces.\n"
                         "Matching 512 road pieces.\n");
}

// An arc's points lie on a circle about its centre: an arc whose ends and
// centre are finite may still reach past the float range on that circle,
// and is not placed either.
TEST_F(loading, an_arc_that_can_reach_past_the_float_range_is_not_placed) {
    // The end edge turned by 10 degrees about the end's middle (1, 5).
    const float c = std::cos(0.17453292f);
    const float s = std::sin(0.17453292f);
    write_model("roads\\bend.p3d", {{"LB", {-3, 0, -5}},
                                    {"PB", {3, 0, -5}},
                                    {"LE", {1 - 3 * c, 0, 5 - 3 * s}},
                                    {"PE", {1 + 3 * c, 0, 5 + 3 * s}}});
    model_library probe(settings.search_path);
    ASSERT_TRUE(probe.lookup("roads\\bend.p3d", "roads\\bend.p3d"));
    const road_element& bend = probe.models().at("roads\\bend.p3d").elements.front();
    ASSERT_TRUE(bend.curved);
    // Mirrored and scaled so that the centre lies at 0.8 of the float range,
    // the ends at 0.3 and the radius is half the range.
    const float range = std::numeric_limits<float>::max();
    const float scale = 0.5f * range / std::fabs(bend.centre.x - bend.start.x);
    const std::array<float, 12> huge{-scale, 0, 0, 0, 1, 0, 0, 0, scale, 0.3f * range, 0, 0};
    ASSERT_TRUE(std::isfinite(bend.centre.x * -scale + 0.3f * range));

    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    place("roads\\bend.p3d", at(0, 0));
    place("roads\\bend.p3d", huge);
    load();
    ASSERT_EQ(network.pieces.size(), 1u);
    EXPECT_EQ(network.pieces.front().transform, at(0, 0));
    EXPECT_EQ(reports(), "The following models have objects whose transform is not finite; those "
                         "objects were ignored:\n"
                         "  roads\\bend.p3d (1 object)\n"
                         "\n");
}

TEST_F(loading, a_source_that_cannot_be_opened_fails_after_the_first_line) {
    library = std::make_unique<model_library>(settings.search_path);
    settings.source = dir / "absent.wrp";
    try {
        load_road_pieces(settings, *library, untagged, network, one_thread, log);
        FAIL() << "no exception";
    } catch (const arma::format_exception& error) {
        EXPECT_EQ(error.message(), "Unable to open file.");
    }
    EXPECT_EQ(log.str(), "Loading roads and models.\n");
}

TEST_F(loading, a_truncated_world_keeps_the_pieces_read_so_far) {
    settings.tag_rules = {rule(tag_kind::layer, "road", "")};
    write_model("roads\\straight.p3d", straight_points);
    place("roads\\straight.p3d");
    place("roads\\straight.p3d");
    // A record whose path length reaches past the end of the file.
    world.trailing = std::string(52, '\0') + std::string("\x10\0\0\0abc", 7);
    EXPECT_THROW(load(), arma::truncated_variable_size_field);
    EXPECT_EQ(network.pieces.size(), 2u);
}

// With threads to spare the records are decoded a part of the file at a
// time on every thread, each part from a guess at where its first record
// begins; what comes out must be what one thread reads, whatever the part
// size, including where the guess is wrong and where the list ends badly.
struct loaded_world {
    std::vector<std::string> pieces; // model, object id and placed front end, one line each
    std::string reports;
    std::string log;
    std::string failure; // the exception's kind and message, if one was thrown

    bool operator==(const loaded_world&) const = default;
};

std::ostream& operator<<(std::ostream& out, const loaded_world& loaded) {
    out << loaded.pieces.size() << " pieces, failure \"" << loaded.failure << "\"\n"
        << loaded.reports << loaded.log;
    return out;
}

// Bytes that look like object records from inside a path: a speculative
// decoding that starts among them takes a wrong turn.
std::string fake_records() {
    std::string bytes;
    for (int i = 0; i < 6; ++i) {
        bytes += std::string(52, 'x') + std::string("\x05\0\0\0", 4) + "a\\b.p";
    }
    return bytes;
}

class chunked_loading : public loading {
protected:
    chunked_loading() {
        settings.tag_rules = {rule(tag_kind::layer, "road", "")};
        write_model("roads\\straight.p3d", straight_points);
        write_model("roads\\cross.p3d", crossroad_points);
        const std::string long_path = "plants\\" + std::string(5000, 'p') + ".p3d";
        for (int i = 0; i < 300; ++i) {
            const auto x = static_cast<float>(i * 10);
            switch (i % 12) {
            case 0:
                place("roads\\straight.p3d", at(x, 0));
                break;
            case 1:
                place("plants\\tree_" + std::to_string(i % 5) + ".p3d", at(x, 1));
                break;
            case 2:
                place("roads\\cross.p3d", at(x, 2));
                break;
            case 3:
                place("roads\\missing_" + std::to_string(i % 3) + ".p3d");
                break;
            case 4:
                place("junk\\" + fake_records());
                break;
            case 5:
                place("");
                break;
            case 6:
                place("no_directory.p3d");
                break;
            case 7:
                place(i == 7 ? long_path : "plants\\bush.p3d");
                break;
            case 8:
                place(std::string("ctl\\\x01\x02\x1f.p3d", 12));
                break;
            case 9:
                place("roads\\straight.p3d", at(std::numeric_limits<float>::infinity(), 0));
                break;
            default:
                place("buildings\\house.p3d", at(x, 3));
                break;
            }
        }
    }

    loaded_world load_with(unsigned threads, std::uint64_t chunk_bytes) {
        const std::string bytes = testing::world_file_bytes(world);
        // Small worlds are read by the object loop alone: each part size
        // tried must cut this one into enough parts.
        if (threads > 1) {
            EXPECT_GE(bytes.size() / chunk_bytes, 40u);
        }
        testing::write_file(settings.source, bytes);
        parallel::worker_pool pool(threads);
        model_library models(settings.search_path);
        road_network loaded_network;
        std::ostringstream out;
        loaded_world loaded;
        loaded.failure = testing::read_error_of([&] {
            load_road_pieces(settings, models, untagged, loaded_network, pool, out, chunk_bytes);
        });
        for (const road_piece& piece : loaded_network.pieces) {
            std::ostringstream line;
            line << piece.element->name << ' ' << piece.object_id << ' ' << piece.front.position.x
                 << ' ' << piece.front.position.y;
            loaded.pieces.push_back(line.str());
        }
        std::ostringstream reported;
        report_loading(models, loaded_network, reported);
        loaded.reports = reported.str();
        loaded.log = out.str();
        return loaded;
    }

    // Every thread count and part size against one thread.
    void expect_the_same_everywhere(const std::string& expected_failure,
                                    std::vector<std::uint64_t> part_sizes = {1, 13, 60, 250, 800}) {
        const loaded_world alone = load_with(1, default_world_chunk_bytes);
        EXPECT_EQ(alone.failure, expected_failure);
        EXPECT_FALSE(alone.pieces.empty());
        for (const unsigned threads : {2u, 7u}) {
            for (const std::uint64_t chunk_bytes : part_sizes) {
                EXPECT_EQ(load_with(threads, chunk_bytes), alone)
                    << threads << " threads, parts of " << chunk_bytes << " bytes";
            }
        }
    }
};

TEST_F(chunked_loading, gives_what_one_thread_reads_when_the_list_ends_cleanly) {
    expect_the_same_everywhere("");
    // Fewer bytes than a record's transform and id: the list just ends.
    world.trailing = std::string(51, '\x7f');
    expect_the_same_everywhere("");
}

TEST_F(chunked_loading, gives_what_one_thread_reads_when_the_list_ends_badly) {
    // A record's length field cut short.
    world.trailing = std::string(54, '\0');
    expect_the_same_everywhere("field: A field in the file exceeds the end of the file.");
    // A path reaching past the end.
    world.trailing = std::string(52, '\0') + std::string("\x10\0\0\0abc", 7);
    expect_the_same_everywhere("size: A size field in the file "
                               "specified a length that exceeds the end of the file.");
}

TEST_F(chunked_loading, gives_what_one_thread_reads_around_a_record_longer_than_any_guess) {
    // Longer than a speculative decoding reads: the parts it covers are
    // decoded once their first record's place is known.
    place("plants\\" + std::string(std::size_t{3} << 20, 'q'));
    place("roads\\straight.p3d", at(-50, 0));
    expect_the_same_everywhere("", {4100, 70000});
}

} // namespace
} // namespace tarvane
