#include "example_terrain.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace tarvane::sample {
namespace {

const std::string asphalt = "asphalt";
const std::string dirt = "dirt";
const std::string untagged = "untagged";

double uniform(std::mt19937& random) {
    // mt19937's output sequence is fixed by the standard; the library's
    // distributions are not, so the mapping to [0, 1) is our own.
    return static_cast<double>(random()) / 4294967296.0;
}

std::uint32_t pick(std::mt19937& random, std::uint32_t count) {
    return static_cast<std::uint32_t>(uniform(random) * count);
}

// Halfway between a piece's ends, pulled back by the model's own start:
// where a decal of that model lies centred on the piece.
world_point midway(const placed_piece& piece) {
    return {(piece.front.x + piece.back.x) * 0.5f, (piece.front.y + piece.back.y) * 0.5f};
}

// Lays a crossroad at the end of `through` and a short side road out of each
// of its mouths; returns the pieces laid, branches included. A side road runs
// straight across the row at most 37 m from the row's line (12 m to the
// mouth, at most 25 m of road), so side roads of neighbouring rows, 85 m
// apart, never meet, and they end free: the line of a side road runs from
// the crossroad's centre to the back of its last piece.
std::uint64_t lay_crossroad(road_layout& layout, road& through, const std::string& side_layer,
                            std::mt19937& random) {
    static const std::initializer_list<const char*> side_roads[] = {
        {"12"}, {"25"}, {"6", "12"}, {"12", "12"}, {"6", "6", "12"}, {"12", "6", "6"}};
    constexpr std::uint32_t side_road_count = sizeof side_roads / sizeof side_roads[0];
    const std::string prefix = side_layer == asphalt ? "asf_" : "dirt_";
    const placed_piece crossing = through.lay(std::string(pick(random, 2) == 0 ? "kr_t" : "kr_x"));
    std::uint64_t laid = 1;
    for (std::size_t mouth = 0; mouth < crossing.mouths.size(); ++mouth) {
        road side(layout, side_layer, crossing, mouth);
        for (const char* length : side_roads[pick(random, side_road_count)]) {
            side.lay(prefix + length);
        }
        laid += side.pieces();
        side.finish();
    }
    return laid;
}

} // namespace

void lay_example_network(road_layout& layout) {
    const road_kit& kit = layout.kit();

    // Main asphalt road, west to east. Its fourth piece carries a repair
    // patch (removed by the job) and its eighth a direction arrow (no road
    // points); its third piece uses an old model name that the job aliases.
    road main_road(layout, asphalt, pose{{600.0f, 1200.0f}, 90.0});
    main_road.lay({"asf_25", "asf_25", "asf_12_old"});
    const placed_piece patched = main_road.lay("asf_25");
    layout.place("decal", patched.heading, kit["decal"].ends.chord_middle, midway(patched));
    main_road.lay({"asf_arc_10_l", "asf_arc_10_l", "asf_25"});
    const placed_piece marked = main_road.lay("asf_25");
    layout.place("marking", marked.heading, kit["marking"].ends.start, midway(marked));
    main_road.lay({"asf_arc_10_r", "asf_arc_10_r", "asf_12"});
    const placed_piece t_junction = main_road.lay("kr_t");
    main_road.lay({"asf_25", "asf_25", "asf_25", "asf_arc_20_r", "asf_12", "asf_arc_20_l", "asf_25",
                   "asf_6"});
    const placed_piece x_junction = main_road.lay("kr_x");
    // The road ends with a short end piece, as real roads do: its free end
    // sees only the road's own ends within the near-miss distance, and is a
    // dead end.
    main_road.lay({"asf_25", "asf_25", "asf_arc_45_l", "asf_25", "asf_25", "asf_arc_45_r", "asf_25",
                   "asf_25", "asf_25", "asf_arc_90_r", "asf_25", "asf_25", "asf_6"});
    const pose main_road_end = main_road.end();
    main_road.finish();

    // South of the T: a glue joint, then a dirt road.
    road t_south(layout, dirt, t_junction, 0);
    t_south.lay({"kr_joint", "dirt_25", "dirt_25", "dirt_arc_20_r", "dirt_25", "dirt_25",
                 "dirt_arc_20_l", "dirt_25", "dirt_12"});
    t_south.finish();

    // South of the X: a dirt road to a fork where three dirt roads meet
    // without a crossroad model. Three ends in one place are never joined,
    // so these are three roads that each end at the fork.
    road x_south(layout, dirt, x_junction, 0);
    x_south.lay(
        {"dirt_25", "dirt_25", "dirt_arc_45_l", "dirt_25", "dirt_arc_45_r", "dirt_25", "dirt_25"});
    const pose fork = x_south.end();
    x_south.finish();
    road fork_east(layout, dirt, pose{fork.at, 135.0});
    fork_east.lay({"dirt_25", "dirt_25", "dirt_25", "dirt_arc_10_r", "dirt_25", "dirt_25"});
    fork_east.finish();
    // The western branch is a long track out into the country.
    road fork_west(layout, dirt, pose{fork.at, 225.0});
    fork_west.lay({"dirt_25", "dirt_25", "dirt_arc_20_l", "dirt_25", "dirt_25", "dirt_arc_45_r"});
    fork_west.lay({"dirt_25", "dirt_25", "dirt_25", "dirt_12", "dirt_arc_10_l", "dirt_arc_10_r",
                   "dirt_25", "dirt_25", "dirt_25", "dirt_arc_45_l"});
    fork_west.lay({"dirt_25", "dirt_25", "dirt_25", "dirt_arc_20_r", "dirt_25", "dirt_25", "dirt_6",
                   "dirt_arc_20_l", "dirt_25", "dirt_25", "dirt_25", "dirt_arc_90_r"});
    fork_west.lay({"dirt_25", "dirt_25", "dirt_12", "dirt_arc_45_l", "dirt_25", "dirt_25",
                   "dirt_arc_10_r", "dirt_arc_10_r", "dirt_25", "dirt_25", "dirt_25", "dirt_12"});
    fork_west.finish();

    // North of the X: a dirt track that becomes an asphalt road where they
    // touch. Their ends coincide but belong to different layers, so they are
    // two roads. The asphalt road ends in the mouth of a T on a ring road.
    road x_north(layout, dirt, x_junction, 1);
    x_north.lay({"dirt_25", "dirt_arc_10_l", "dirt_arc_10_r", "dirt_25", "dirt_25", "dirt_12"});
    const pose surface_change = x_north.end();
    x_north.finish();
    road to_ring(layout, asphalt, surface_change);
    to_ring.lay({"asf_25", "asf_25", "asf_12"});
    const placed_piece ring_junction = to_ring.finish_into("kr_t", 0);

    // The ring: a rounded square, anticlockwise from the T, closing on the
    // T's front. Its two last ends meet within the snap distance.
    road ring(layout, asphalt, ring_junction);
    ring.lay({"asf_12", "asf_25", "asf_arc_90_l"});
    for (int side = 0; side < 3; ++side) {
        ring.lay({"asf_25", "asf_25", "asf_12", "asf_12", "asf_12", "asf_12", "asf_arc_90_l"});
    }
    ring.lay({"asf_25", "asf_12"});
    ring.finish();

    // A footbridge no tag rule names: the job puts it in the layer "untagged".
    road bridge(layout, untagged, pose{{1400.0f, 1500.0f}, 45.0});
    bridge.lay({"bridge", "bridge"});
    bridge.finish();

    // South of the network, breaks that the end report finds. A lane with a
    // gap of 2 m: a near miss on either side of it, and dead ends at its far
    // ends.
    road lane_west(layout, asphalt, pose{{600.0f, 450.0f}, 90.0});
    lane_west.lay({"asf_25", "asf_25"});
    const pose gap = lane_west.end();
    lane_west.finish();
    road lane_east(layout, asphalt, pose{{gap.at.x + 2.0f, gap.at.y}, 90.0});
    lane_east.lay({"asf_25", "asf_25"});
    lane_east.finish();
    // A track that goes on across a step of 0.8 m, and a second track that
    // starts 0.8 m beyond that step: its first end sees only the step's far
    // end, which the first track took.
    road track(layout, dirt, pose{{600.0f, 380.0f}, 90.0});
    track.lay({"dirt_25", "dirt_25"});
    const world_point step = track.end().at;
    track.step_to({step.x + 0.8f, step.y});
    track.lay({"dirt_25", "dirt_25"});
    track.finish();
    const world_point taken{step.x + 1.6f, step.y};
    road spur(layout, dirt, pose{taken, 135.0});
    spur.lay({"dirt_25", "dirt_25"});
    spur.finish();
    // A dirt track from the north laid onto the lane without a crossroad,
    // its end 2 m off the lane's centre line: a road that ends on a road's
    // side.
    road onto_lane(layout, dirt, pose{{612.5f, 502.0f}, 180.0});
    onto_lane.lay({"dirt_25", "dirt_25"});
    const pose on_lane = onto_lane.end();
    onto_lane.finish();

    // A piece of a model that was never shipped, alone in a field.
    layout.add_object(testing::placement(1500.0f, 900.0f, 30.0f), kit["asf_50"].name);

    manifest& m = layout.record();
    m.layers = {asphalt, dirt, untagged};
    m.missing.insert(kit["asf_50"].name);
    m.without_road_points.insert(kit["marking"].name);
    for (const char* key : {"kr_t", "kr_x", "decal"}) {
        m.warnings.insert("Warning: " + kit[key].name + " matches multiple tags.");
    }
    m.warnings.insert("Warning: " + kit["bridge"].name + " does not match any tags.");
    m.ends = {{"junction", fork.at},
              {"junction", fork.at},
              {"junction", fork.at},
              {"layer_clash", surface_change.at},
              {"layer_clash", surface_change.at},
              {"taken", taken},
              {"near_miss", gap.at},
              {"near_miss", {gap.at.x + 2.0f, gap.at.y}},
              {"on_road", on_lane.at},
              {"dead_end", {600.0f, 450.0f}},
              {"dead_end", lane_east.end().at},
              {"dead_end", main_road_end.at}};
}

void lay_filler_roads(road_layout& layout, std::uint64_t pieces, std::uint64_t road_length,
                      std::mt19937& random) {
    constexpr float tile = 1000.0f;
    constexpr float margin = 80.0f;
    constexpr float origin_x = 2000.0f; // east of the hand-laid network
    const std::uint64_t needed =
        pieces > layout.record().road_pieces ? pieces - layout.record().road_pieces : 0;
    if (needed == 0) {
        return;
    }
    // About 600 pieces fill a tile; tiles go in rows of `columns`.
    const auto columns = static_cast<std::uint64_t>(std::ceil(std::sqrt(needed / 600.0 + 1.0)));
    std::uint64_t laid = 0;
    bool asphalt_road = true;
    const auto prefix = [&] { return std::string(asphalt_road ? "asf_" : "dirt_"); };

    for (std::uint64_t index = 0; laid < needed; ++index) {
        const float x0 = origin_x + static_cast<float>(index % columns) * tile;
        const float y0 = static_cast<float>(index / columns) * tile;
        std::optional<road> current;
        current.emplace(layout, asphalt_road ? asphalt : dirt,
                        pose{{x0 + margin, y0 + margin}, 90.0});
        bool east = true;
        const auto lay = [&](const std::string& key) {
            current->lay(key);
            ++laid;
        };
        // A gap of 10 m ends the road; the next one takes the other surface.
        const auto next_road_after_gap = [&] {
            const pose end = current->end();
            const double a = end.heading * 3.14159265358979323846 / 180.0;
            current->finish();
            asphalt_road = !asphalt_road;
            current.emplace(layout, asphalt_road ? asphalt : dirt,
                            pose{{end.at.x + static_cast<float>(10.0 * std::sin(a)),
                                  end.at.y + static_cast<float>(10.0 * std::cos(a))},
                                 end.heading});
        };
        while (laid < needed) {
            const float x = current->end().at.x;
            const bool row_done = east ? x > x0 + tile - margin : x < x0 + margin;
            if (row_done) {
                if (current->end().at.y > y0 + tile - 2.0f * margin - 85.0f) {
                    break; // tile full
                }
                // U-turn one row further north: 2 x 30 m radius + 25 m.
                const std::string side = east ? "_l" : "_r";
                lay(prefix() + "arc_90" + side);
                lay(prefix() + "25");
                lay(prefix() + "arc_90" + side);
                east = !east;
                continue;
            }
            if (road_length != 0 && current->pieces() >= road_length) {
                next_road_after_gap();
                continue;
            }
            const std::uint32_t choice = pick(random, 100);
            // The first tile is one long road without gaps: with its many
            // chicanes it outgrows one shape of the shapefile.
            if (choice < 3 && current->pieces() > 0 && index != 0) {
                next_road_after_gap();
            } else if (choice < (index == 0 ? 70u : 15u) &&
                       (east ? x0 + tile - margin - x : x - x0 - margin) > 150.0f) {
                // A chicane (at most 120 m long, where the row has room for
                // it) that swings out to the north and back onto the row's
                // line, so the rows keep their spacing. The long road of the
                // first tile swings 60 m on quarter circles, the others 23 m.
                const std::string angle = index == 0 ? "arc_90" : "arc_45";
                const std::string out = east ? "_l" : "_r";
                const std::string back = east ? "_r" : "_l";
                for (const std::string* side : {&out, &back, &back, &out}) {
                    lay(prefix() + angle + *side);
                }
            } else if (choice >= 25 && choice < 28 && index != 0 && current->pieces() > 0 &&
                       (east ? x0 + tile - margin - x : x - x0 - margin) > 150.0f &&
                       (east ? x - x0 - margin : x0 + tile - margin - x) > 60.0f) {
                // A T or X crossroad on the row with dead-end side roads
                // leaving its mouths, away from the row's U-turns. The first
                // tile keeps none: its wide chicanes reach the side roads of
                // the row above.
                laid += lay_crossroad(layout, *current, asphalt_road ? dirt : asphalt, random);
            } else if (choice < 25) {
                // A gentle S-bend keeps the row's heading.
                const bool left_first = pick(random, 2) == 0;
                const std::string angle = pick(random, 2) == 0 ? "10" : "20";
                lay(prefix() + "arc_" + angle + (left_first ? "_l" : "_r"));
                lay(prefix() + "arc_" + angle + (left_first ? "_r" : "_l"));
            } else {
                const char* lengths[] = {"6", "12", "25", "25"};
                lay(prefix() + lengths[pick(random, 4)]);
            }
        }
        if (current->pieces() > 0) {
            current->finish();
        }
        asphalt_road = !asphalt_road;
    }
}

void stack_pieces(road_layout& layout, std::uint64_t count) {
    const world_point low = layout.low();
    const pose at{{std::max(50.0f, low.x - 100.0f), std::max(50.0f, low.y - 100.0f)}, 0.0};
    for (std::uint64_t i = 0; i < count; ++i) {
        road stacked(layout, asphalt, at);
        stacked.lay("asf_6");
        stacked.finish();
    }
}

void scatter_clutter(road_layout& layout, std::uint64_t count, std::mt19937& random) {
    static const char* const models[] = {
        "ca\\plants\\tree_oak_01.p3d",
        "ca\\plants\\tree_pine_02.p3d",
        "ca\\plants\\bush_hazel.p3d",
        "ca\\buildings\\house_small_01.p3d",
        "ca\\plants\\tree_oak_01.p3d",
        "ca\\buildings\\barn_wood.p3d",
        "ca\\structures\\walls\\wall_stone_6.p3d",
        "helper_arrow.p3d",
    };
    constexpr std::size_t model_count = sizeof models / sizeof models[0];
    const world_point low = layout.low();
    const world_point high = layout.high();
    const double x0 = std::max(0.0, static_cast<double>(low.x) - 300.0);
    const double y0 = std::max(0.0, static_cast<double>(low.y) - 300.0);
    const double width = static_cast<double>(high.x) + 300.0 - x0;
    const double height = static_cast<double>(high.y) + 300.0 - y0;
    manifest& m = layout.record();
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string name = models[i % model_count];
        const auto x = static_cast<float>(x0 + uniform(random) * width);
        const auto y = static_cast<float>(y0 + uniform(random) * height);
        const auto yaw = static_cast<float>(uniform(random) * 360.0);
        layout.add_object(
            testing::placement(x, y, yaw, 0.8f + 0.4f * static_cast<float>(uniform(random))), name);
        const auto slash = name.rfind('\\');
        if (slash != std::string::npos) {
            m.ignored_directories.insert(name.substr(0, slash));
        }
    }
}

} // namespace tarvane::sample
