// Real DayZ road parts end to end. The world places official Chernarus road
// models (read in place from the real-data folder) so that every piece's start
// lands exactly on the previous piece's end: each transform is solved from the
// parts' own geometry with the placement formula the tool uses. The job must
// then give back exactly the laid-out roads, end to end, in their layers.
//
// The layout:
//   - an asphalt road: three 25 m straights, six 10-degree arcs of radius
//     100 m, two straights and an end piece: one line;
//   - a dirt track of three mud straights starting on the asphalt road's
//     first end: the ends coincide, but two layers never join, so two lines;
//   - a T crossroads (glue) with an asphalt straight on each of its three
//     mouths: the through road passes the crossroads' main element as one
//     line, the side road ends at the crossroads' centre: two lines;
//   - a dirt track of two mud straights laid onto the side of the through
//     road's last straight, 3 m off its centre line, without a crossroads:
//     one line.
//
// The job writes the end report too, which names the free ends of these roads.

#include "roads/geometry/placement.hpp"
#include "roads/library/road_model.hpp"
#include "support/end_report_reader.hpp"
#include "support/info_text.hpp"
#include "support/process.hpp"
#include "support/realdata.hpp"
#include "support/road_shapefile_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::road_record;

constexpr double false_easting = 200000.0;
// How far an output vertex may lie from the laid-out centre line: arc points
// are computed in double and rounded to float near coordinates of a few
// thousand metres.
constexpr double on_road_tolerance = 0.01;
constexpr double simplification_threshold = 10.0;

const char* const straight = "asf1_25.p3d";
const char* const arc = "asf1_10 100.p3d";
const char* const end_piece = "asf1_6konec.p3d";
const char* const mud = "mud_25.p3d";
const char* const crossroads = "kr_t_asf1_asf2.p3d";

fs::path parts_directory() {
    return fs::path(TARVANE_REALDATA) / "BohemiaInteractive-DayZ-Misc/Road Parts/Chernarus";
}

double angle_of(double dx, double dy) {
    return std::atan2(dy, dx);
}

double model_angle(const model_point& from, const model_point& to) {
    return angle_of(static_cast<double>(to.x) - from.x, static_cast<double>(to.z) - from.z);
}

double world_angle(const world_point& from, const world_point& to) {
    return angle_of(static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y);
}

double distance(double ax, double ay, double bx, double by) {
    return std::hypot(ax - bx, ay - by);
}

// Distance from p to the segment a-b, clamped to its ends.
double segment_distance(double px, double py, const world_point& a, const world_point& b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return distance(px, py, a.x + t * dx, a.y + t * dy);
}

// The translation term that carries `rotated` (a model point's rotated part,
// computed with the position term 0) exactly onto `target`: the float sum
// rotated + t must round to target itself. Searched from the plain difference
// over a few neighbouring floats.
std::optional<float> exact_offset(float rotated, float target) {
    const float guess = target - rotated;
    float below = guess;
    float above = guess;
    for (int step = 0; step < 64; ++step) {
        if (rotated + below == target) {
            return below;
        }
        if (rotated + above == target) {
            return above;
        }
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
    }
    return std::nullopt;
}

bool same_bits(const world_point& a, const world_point& b) {
    return a.x == b.x && a.y == b.y;
}

// One placed object with the world positions the tool will compute for it.
struct placed_part {
    std::string name;
    std::array<float, 12> transform{};
    const road_model* model = nullptr;

    const road_element& main() const { return model->elements.front(); }
    world_point start() const { return place(main().start, transform); }
    world_point end() const { return place(main().end, transform); }
    world_point at(const model_point& point) const { return place(point, transform); }
    // World direction of a point pair's first-to-second edge.
    double edge_angle(const point_pair& pair) const {
        return world_angle(at(pair.first), at(pair.second));
    }
};

// A road as laid out: its parts in order and the two end positions its line
// must begin and end on.
struct laid_road {
    std::string layer;
    std::vector<const placed_part*> parts;
    world_point first;
    world_point last;
};

class road_layout {
public:
    const road_model& model(const std::string& name) {
        auto found = models_.find(name);
        if (found == models_.end()) {
            std::optional<road_model> read = read_road_model(parts_directory() / name, name);
            if (!read) {
                throw std::runtime_error(name + " has no road memory points");
            }
            found = models_.emplace(name, std::move(*read)).first;
        }
        return found->second;
    }

    // Places `name` turned by `yaw_degrees` with its main element's start
    // exactly on `at`.
    const placed_part& place_start_on(const std::string& name, float yaw_degrees,
                                      const world_point& at) {
        placed_part part;
        part.name = name;
        part.model = &model(name);
        part.transform = testing::placement(0.0f, 0.0f, yaw_degrees);
        const world_point rotated = place(part.main().start, part.transform);
        const std::optional<float> x = exact_offset(rotated.x, at.x);
        const std::optional<float> y = exact_offset(rotated.y, at.y);
        if (!x || !y) {
            throw std::runtime_error("no float translation puts " + name + " on its position");
        }
        part.transform[9] = *x;
        part.transform[11] = *y;
        if (!same_bits(part.start(), at)) {
            throw std::runtime_error(name + " does not start on its position");
        }
        return add(std::move(part));
    }

    // Places `name` with its start on `at`, its main element heading along the
    // world direction `heading` (radians, counter-clockwise from east).
    const placed_part& place_heading(const std::string& name, double heading,
                                     const world_point& at) {
        const road_element& element = model(name).elements.front();
        // A transform of yaw y turns model directions clockwise by y.
        return place_start_on(name, yaw_degrees(model_angle(element.start, element.end) - heading),
                              at);
    }

    // Places `name` after `previous`: its start pair lies along the previous
    // part's end pair, and its start exactly on the previous end.
    const placed_part& place_after(const std::string& name, const placed_part& previous) {
        const road_model& next = model(name);
        const double edge = previous.edge_angle(previous.model->le_pe);
        return place_start_on(name,
                              yaw_degrees(model_angle(next.lb_pb.first, next.lb_pb.second) - edge),
                              previous.end());
    }

    // Places `name` with an arbitrary transform.
    const placed_part& place_free(const std::string& name, float x, float y, float yaw) {
        placed_part part;
        part.name = name;
        part.model = &model(name);
        part.transform = testing::placement(x, y, yaw);
        return add(std::move(part));
    }

    testing::world_description world() const {
        testing::world_description description;
        for (const placed_part& part : parts_) {
            description.objects.push_back({part.transform,
                                           static_cast<std::uint32_t>(description.objects.size()),
                                           part.name});
        }
        return description;
    }

private:
    static float yaw_degrees(double radians) {
        return static_cast<float>(radians * 180.0 / std::numbers::pi);
    }

    const placed_part& add(placed_part part) {
        parts_.push_back(std::move(part));
        return parts_.back();
    }

    std::map<std::string, road_model> models_;
    // A deque keeps the parts handed out by reference where they are.
    std::deque<placed_part> parts_;
};

class real_road_parts : public ::testing::Test {
protected:
    void SetUp() override {
        TARVANE_REALDATA_OR_SKIP(parts_directory());
        ASSERT_NO_THROW(lay_out());
        if (HasFatalFailure()) {
            return;
        }
        fs::create_directories(dir / "out");
        testing::write_file(dir / "chernarus.wrp", testing::world_file_bytes(layout.world()));
        testing::write_file(dir / "job.cfg", job_text());
        job = testing::run_process(TARVANE_BINARY, {(dir / "job.cfg").string()});
        ASSERT_TRUE(job.exited) << "killed by signal " << job.signal;
        ASSERT_EQ(job.exit_status, 0) << job.err;
        ASSERT_EQ(job.err, "");
        ASSERT_NO_THROW(records = testing::read_roads(dir / "out" / "chernarus"));
    }

    void lay_out() {
        // Pieces are created in object order, and chains appear in the order
        // of their earliest piece: the roads below are listed in that order.
        const world_point origin{1000.0f, 2000.0f};
        laid_road asphalt{"asphalt", {}, origin, {}};
        asphalt.parts.push_back(&layout.place_heading(straight, 0.0, origin));
        for (const char* name :
             {straight, straight, arc, arc, arc, arc, arc, arc, straight, straight, end_piece}) {
            asphalt.parts.push_back(&layout.place_after(name, *asphalt.parts.back()));
        }
        asphalt.last = asphalt.parts.back()->end();

        // Heads west from the asphalt road's first end.
        laid_road dirt{"dirt", {}, origin, {}};
        dirt.parts.push_back(&layout.place_heading(mud, std::numbers::pi, origin));
        for (int i = 0; i < 2; ++i) {
            dirt.parts.push_back(&layout.place_after(mud, *dirt.parts.back()));
        }
        dirt.last = dirt.parts.back()->end();

        // The crossroads' main element is one two-ended piece and its branch a
        // one-ended piece whose inner end is never matched.
        const placed_part& cross = layout.place_free(crossroads, 3000.0f, 1500.0f, 30.0f);
        const road_element& main = cross.main();
        const road_element& branch = cross.model->elements.at(1);
        const world_point centre = cross.at(branch.end);
        const world_point mouth = cross.at(branch.start);
        const placed_part& before =
            layout.place_heading(straight, world_angle(cross.end(), cross.start()), cross.start());
        const placed_part& after =
            layout.place_heading(straight, world_angle(cross.start(), cross.end()), cross.end());
        const placed_part& side = layout.place_heading(straight, world_angle(centre, mouth), mouth);
        // The chain starts at the crossroads (created first) and walks back
        // through `before`, so the line runs from its far end.
        roads.push_back(asphalt);
        roads.push_back(dirt);
        roads.push_back({"asphalt", {&before, &cross, &after}, before.end(), after.end()});
        roads.push_back({"asphalt", {&side, &cross}, side.end(), centre});

        // Leaves the through road's last straight at right angles, from a
        // point 3 m off the middle of its centre line.
        const world_point a = after.start();
        const world_point b = after.end();
        const double along = world_angle(a, b);
        const double across = along + std::numbers::pi / 2.0;
        const world_point off_side{
            static_cast<float>((static_cast<double>(a.x) + b.x) / 2.0 + 3.0 * std::cos(across)),
            static_cast<float>((static_cast<double>(a.y) + b.y) / 2.0 + 3.0 * std::sin(across))};
        laid_road track{"dirt", {}, off_side, {}};
        track.parts.push_back(&layout.place_heading(mud, across, off_side));
        track.parts.push_back(&layout.place_after(mud, *track.parts.back()));
        track.last = track.parts.back()->end();
        roads.push_back(track);

        ASSERT_EQ(main.kind, road_element_kind::main);
        ASSERT_EQ(branch.kind, road_element_kind::branch_ld_lh);
        ASSERT_TRUE(layout.model(arc).elements.front().curved);
        ASSERT_FALSE(layout.model(straight).elements.front().curved);
    }

    std::string job_text() const {
        return "source " + testing::info_quoted((dir / "chernarus.wrp").string()) + "\n" +
               "destination " + testing::info_quoted((dir / "out").string()) + "\n" +
               "search_path " + testing::info_quoted(parts_directory().string()) + "\n" +
               "prefixes\n{\n    include asf\n    include mud\n    include kr_\n}\n"
               "layer asphalt\n{\n    include \"^asf\"\n}\n"
               "layer dirt\n{\n    include \"^mud\"\n}\n"
               "glue\n{\n    include \"^kr_\"\n}\n"
               "snap_threshold 1\n"
               "simplification_threshold 10\n"
               "coincident_point_threshold 1\n"
               "curvature_division_angle 1\n"
               "unjoined_ends true\n";
    }

    std::string log() const { return testing::read_file(dir / "out" / "chernarus.log"); }

    // Whether the output vertex (x, y) lies on one of the road's parts: on a
    // straight element, on the segment between its placed ends; on an arc, on
    // the circle about its placed centre through its placed start, between the
    // arc's two ends.
    bool on_road(const laid_road& road, double x, double y, bool& inside_arc) const {
        inside_arc = false;
        for (const placed_part* part : road.parts) {
            for (const road_element& element : part->model->elements) {
                const world_point a = part->at(element.start);
                const world_point b = part->at(element.end);
                if (!element.curved) {
                    if (segment_distance(x, y, a, b) <= on_road_tolerance) {
                        return true;
                    }
                    continue;
                }
                const world_point c = part->at(element.centre);
                const double radius = distance(a.x, a.y, c.x, c.y);
                const double chord = distance(a.x, a.y, b.x, b.y);
                const double from_a = distance(x, y, a.x, a.y);
                const double from_b = distance(x, y, b.x, b.y);
                if (std::fabs(distance(x, y, c.x, c.y) - radius) <= on_road_tolerance &&
                    from_a <= chord + on_road_tolerance && from_b <= chord + on_road_tolerance) {
                    inside_arc = from_a > 0.5 && from_b > 0.5;
                    return true;
                }
            }
        }
        return false;
    }

    testing::temp_dir dir;
    road_layout layout;
    std::vector<laid_road> roads;
    // The asphalt road, which holds the arcs.
    static constexpr std::size_t arc_road = 0;
    testing::process_result job;
    std::vector<road_record> records;
};

TEST_F(real_road_parts, every_model_is_found_and_tagged_and_both_layers_are_listed) {
    const std::string text = log();
    for (const char* report :
         {"The following models could not be found in the model search path:",
          "The following models do not have any road memory points and were ignored:",
          "Objects from the following directories were ignored:", "Warning: "}) {
        EXPECT_EQ(text.find(report), std::string::npos) << report << "\n" << text;
    }
    const std::string pieces = "Matching " + std::to_string(layout.world().objects.size() + 1) +
                               " road pieces."; // the crossroads gives two pieces
    EXPECT_NE(text.find(pieces), std::string::npos) << text;

    const std::string library = testing::read_file(dir / "out" / "RoadsLib.cfg.template");
    EXPECT_NE(library.find("    // asphalt\n    class Road0001\n"), std::string::npos) << library;
    EXPECT_NE(library.find("    // dirt\n    class Road0002\n"), std::string::npos) << library;
    std::size_t classes = 0;
    for (auto at = library.find("    class Road"); at != std::string::npos;
         at = library.find("    class Road", at + 1)) {
        ++classes;
    }
    EXPECT_EQ(classes, 2u) << library;
}

TEST_F(real_road_parts, each_laid_road_comes_back_as_one_line_between_its_ends) {
    ASSERT_EQ(records.size(), roads.size());
    const std::map<std::string, int> ids{{"asphalt", 1}, {"dirt", 2}};
    for (std::size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE("road " + std::to_string(i) + " (" + roads[i].layer + ")");
        const road_record& line = records[i];
        EXPECT_EQ(line.layer, roads[i].layer);
        EXPECT_EQ(line.layer_id, ids.at(roads[i].layer));
        EXPECT_EQ(line.record_id, static_cast<int>(2 * i + 1000));
        EXPECT_EQ(line.order, 0);
        ASSERT_GE(line.vertices.size(), 2u);
        // Both ends are traced from straight elements with the placement
        // formula, so they are the laid-out end positions exactly.
        EXPECT_EQ(line.vertices.front().first, roads[i].first.x + false_easting);
        EXPECT_EQ(line.vertices.front().second, roads[i].first.y);
        EXPECT_EQ(line.vertices.back().first, roads[i].last.x + false_easting);
        EXPECT_EQ(line.vertices.back().second, roads[i].last.y);
        for (const auto& [x, y] : line.vertices) {
            bool inside_arc = false;
            EXPECT_TRUE(on_road(roads[i], x - false_easting, y, inside_arc))
                << "vertex (" << x << ", " << y << ") lies off the laid-out road";
        }
    }
    // Straight roads keep only their two ends.
    for (std::size_t straight_road = 1; straight_road < records.size(); ++straight_road) {
        EXPECT_EQ(records[straight_road].vertices.size(), 2u) << "road " << straight_road;
    }
}

TEST_F(real_road_parts, the_arcs_keep_vertices_on_their_curve) {
    // Six 10-degree arcs of radius 100 m bend the road by 60 degrees: the run
    // alone deviates 100 * (1 - cos 30 deg) = 13.4 m from its chord, more than
    // the simplification threshold, so the simplifier must keep arc points.
    const laid_road& road = roads[arc_road];
    ASSERT_FALSE(records.empty());
    const road_record& line = records[arc_road];
    ASSERT_GE(line.vertices.size(), 3u);
    const world_point first{static_cast<float>(line.vertices.front().first - false_easting),
                            static_cast<float>(line.vertices.front().second)};
    const world_point last{static_cast<float>(line.vertices.back().first - false_easting),
                           static_cast<float>(line.vertices.back().second)};
    double farthest = 0.0;
    bool kept_arc_point = false;
    for (std::size_t v = 1; v + 1 < line.vertices.size(); ++v) {
        const double x = line.vertices[v].first - false_easting;
        const double y = line.vertices[v].second;
        farthest = std::max(farthest, segment_distance(x, y, first, last));
        bool inside_arc = false;
        EXPECT_TRUE(on_road(road, x, y, inside_arc)) << "vertex " << v;
        kept_arc_point = kept_arc_point || inside_arc;
    }
    EXPECT_GT(farthest, simplification_threshold);
    EXPECT_TRUE(kept_arc_point) << "no interior vertex lies inside an arc piece";
}

TEST_F(real_road_parts, the_end_report_names_each_free_end_of_the_laid_roads) {
    // Objects are numbered in placement order: the asphalt road's twelve
    // parts, the three mud parts, the crossroads and its three straights,
    // the two mud parts of the track.
    const std::vector<testing::end_record> report =
        testing::read_end_report(dir / "out" / "chernarus_ends");
    ASSERT_EQ(report.size(), 9u);
    struct expected_end {
        const char* kind;
        const char* layer;
        const char* other;
        int ends;
        const char* model;
        double object;
        world_point at;
    };
    const expected_end expected[] = {
        {"layer_clash", "asphalt", "dirt", 1, straight, 0, roads[0].first},
        // The end piece is shorter than the near-miss distance, but its own
        // other end and the joined ends there are the road's own.
        {"dead_end", "asphalt", "", 0, end_piece, 11, roads[0].last},
        {"layer_clash", "dirt", "asphalt", 1, mud, 12, roads[1].first},
        {"dead_end", "dirt", "", 0, mud, 14, roads[1].last},
        {"dead_end", "asphalt", "", 0, straight, 16, roads[2].first},
        {"dead_end", "asphalt", "", 0, straight, 17, roads[2].last},
        {"dead_end", "asphalt", "", 0, straight, 18, roads[3].first},
        // Within 12 / 2 + 1 of the straight's centre line.
        {"on_road", "dirt", "asphalt", 0, mud, 19, roads[4].first},
        {"dead_end", "dirt", "", 0, mud, 20, roads[4].last},
    };
    for (std::size_t i = 0; i < report.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const testing::end_record& r = report[i];
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.layer, expected[i].layer);
        EXPECT_EQ(r.other, expected[i].other);
        EXPECT_EQ(r.ends, expected[i].ends);
        EXPECT_EQ(r.model, expected[i].model);
        EXPECT_EQ(r.object, expected[i].object);
        EXPECT_EQ(r.x, expected[i].at.x + false_easting);
        EXPECT_EQ(r.y, expected[i].at.y);
        EXPECT_EQ(r.near, r.kind == "layer_clash" ? std::optional<double>(0.0) : std::nullopt);
    }
    EXPECT_NE(log().find("Unjoined road ends: 0 at junctions, 2 at layer clashes, 0 taken, 1 on a "
                         "road's side, 0 near misses, 6 dead ends.\n"),
              std::string::npos)
        << log();
}

} // namespace
} // namespace tarvane
