#include "road_kit.hpp"

#include "support/temp_dir.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarvane::sample {
namespace {

using testing::p3d_face;
using testing::p3d_lod;
using testing::p3d_model;
using testing::p3d_xyz;

constexpr double pi = 3.14159265358979323846;

// Road surface widths.
constexpr float asphalt_width = 7.0f;
constexpr float dirt_width = 5.0f;

// One cross-section of a road way: its left and right edge.
struct section {
    p3d_xyz left;
    p3d_xyz right;
};

// The visible road surface: one quad per pair of neighbouring sections, an
// embankment below each edge and a kerb stone beside the middle section. The
// kerb and the embankment make the bounding box lopsided, so the centre that
// every memory point is taken relative to is not the origin of the design.
p3d_lod surface_lod(const std::vector<section>& sections, const std::string& texture) {
    p3d_lod lod;
    lod.resolution = 1.0f;
    lod.normals.push_back({0.0f, 1.0f, 0.0f});
    for (const auto& s : sections) {
        lod.points.push_back({s.left[0], s.left[1], s.left[2], 0});
        lod.points.push_back({s.right[0], s.right[1], s.right[2], 0});
        lod.points.push_back({s.left[0], s.left[1] - 0.4f, s.left[2], 0});
        lod.points.push_back({s.right[0], s.right[1] - 0.4f, s.right[2], 0});
    }
    for (std::uint32_t i = 0; i + 1 < sections.size(); ++i) {
        p3d_face face;
        face.vertex_count = 4;
        const std::uint32_t corners[4] = {4 * i, 4 * i + 1, 4 * i + 5, 4 * i + 4};
        for (int k = 0; k < 4; ++k) {
            face.slots[static_cast<std::size_t>(k)] = {
                corners[k], 0, k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f};
        }
        face.texture = texture;
        face.material = "ca\\roads_ex\\data\\road.rvmat";
        lod.faces.push_back(face);
    }
    const section& middle = sections[sections.size() / 2];
    const float dx = middle.right[0] - middle.left[0];
    const float dz = middle.right[2] - middle.left[2];
    const float width = std::sqrt(dx * dx + dz * dz);
    lod.points.push_back(
        {middle.right[0] + 0.9f * dx / width, 0.2f, middle.right[2] + 0.9f * dz / width, 0});
    return lod;
}

p3d_xyz xyz(double x, double z) {
    return {static_cast<float>(x), 0.0f, static_cast<float>(z)};
}

struct design {
    std::map<std::string, p3d_xyz> memory;
    std::vector<section> sections;
};

// A straight piece along +z, centred on the origin.
design straight_design(double length, float width) {
    const double h = length / 2.0;
    const double w = width / 2.0;
    design d;
    d.memory = {{"LB", xyz(-w, -h)}, {"PB", xyz(w, -h)}, {"LE", xyz(-w, h)}, {"PE", xyz(w, h)}};
    d.sections = {{xyz(-w, -h), xyz(w, -h)}, {xyz(-w, 0), xyz(w, 0)}, {xyz(-w, h), xyz(w, h)}};
    return d;
}

// A circular arc that starts at the origin heading +z and turns by `degrees`
// to the right (side +1, towards +x) or to the left (side -1) around a centre
// `radius` away. A point `u` to the right of the centre line at arc angle phi:
//   x = side * (R - (R - side*u) cos phi), z = (R - side*u) sin phi.
design arc_design(double degrees, double radius, float width, int side) {
    const auto at = [&](double u, double phi) {
        const double r = radius - side * u;
        return xyz(side * (radius - r * std::cos(phi)), r * std::sin(phi));
    };
    const double theta = degrees * pi / 180.0;
    const double w = width / 2.0;
    design d;
    d.memory = {{"LB", at(-w, 0)}, {"PB", at(w, 0)}, {"LE", at(-w, theta)}, {"PE", at(w, theta)}};
    const int steps = std::max(2, static_cast<int>(std::ceil(degrees / 10.0)));
    for (int k = 0; k <= steps; ++k) {
        const double phi = theta * k / steps;
        d.sections.push_back({at(-w, phi), at(w, phi)});
    }
    return d;
}

// A crossroad: a straight main road of `length` along +z with side-road
// mouths half a length to its right (LD/LH) and, for an X, to its left (PH/PD).
design crossroad_design(double length, float width, bool left_mouth) {
    design d = straight_design(length, width);
    const double h = length / 2.0;
    const double w = width / 2.0;
    d.memory["LD"] = xyz(h, w);
    d.memory["LH"] = xyz(h, -w);
    d.sections.push_back({xyz(w, -w), xyz(h, -w)});
    d.sections.push_back({xyz(w, w), xyz(h, w)});
    if (left_mouth) {
        d.memory["PH"] = xyz(-h, -w);
        d.memory["PD"] = xyz(-h, w);
        d.sections.push_back({xyz(-h, -w), xyz(-w, -w)});
        d.sections.push_back({xyz(-h, w), xyz(-w, w)});
    }
    return d;
}

p3d_model model_file(const design& d, const std::string& texture) {
    return testing::road_model_p3d(d.memory, {surface_lod(d.sections, texture)});
}

float middle(float a, float b) {
    return (a + b) * 0.5f;
}

} // namespace

piece_ends derive_piece_ends(const testing::p3d_model& file, bool& has_road_points) {
    // Bounding box of every point of every level of detail; no points: a zero box.
    bool any = false;
    p3d_xyz low{0.0f, 0.0f, 0.0f};
    p3d_xyz high{0.0f, 0.0f, 0.0f};
    for (const auto& lod : file.lods) {
        for (const auto& p : lod.points) {
            const p3d_xyz v{p.x, p.y, p.z};
            for (std::size_t i = 0; i < 3; ++i) {
                low[i] = any ? std::min(low[i], v[i]) : v[i];
                high[i] = any ? std::max(high[i], v[i]) : v[i];
            }
            any = true;
        }
    }
    const float cx = (low[0] + high[0]) * 0.5f;
    const float cz = (low[2] + high[2]) * 0.5f;

    // Named single-point selections of the Memory level of detail; the first
    // selection of a name is the one that counts.
    std::map<std::string, model_point> memory;
    for (const auto& lod : file.lods) {
        if (lod.resolution != testing::memory_resolution) {
            continue;
        }
        for (const auto& tag : lod.tags) {
            const auto* selection = std::get_if<testing::p3d_selection_tag>(&tag);
            if (selection == nullptr || memory.count(selection->name) != 0) {
                continue;
            }
            std::size_t count = 0;
            std::size_t index = 0;
            for (std::size_t i = 0; i < selection->point_weights.size() && i < lod.points.size();
                 ++i) {
                if (selection->point_weights[i] != 0) {
                    ++count;
                    index = i;
                }
            }
            if (count == 1) {
                memory[selection->name] = {lod.points[index].x - cx, lod.points[index].z - cz};
            }
        }
        break;
    }

    piece_ends ends;
    const auto pair_middle = [&](const char* first, const char* second, model_point& out) {
        const auto a = memory.find(first);
        const auto b = memory.find(second);
        if (a == memory.end() || b == memory.end()) {
            return false;
        }
        out = {middle(a->second.x, b->second.x), middle(a->second.z, b->second.z)};
        return true;
    };
    has_road_points = pair_middle("LB", "PB", ends.start) && pair_middle("LE", "PE", ends.end);
    ends.chord_middle = {middle(ends.start.x, ends.end.x), middle(ends.start.z, ends.end.z)};
    model_point mouth;
    if (pair_middle("LD", "LH", mouth)) {
        ends.mouths.push_back(mouth);
    }
    if (pair_middle("PH", "PD", mouth)) {
        ends.mouths.push_back(mouth);
    }
    return ends;
}

road_kit::road_kit() {
    const auto road = [](std::string name, std::string disk, int root, const design& d,
                         const std::string& texture, double turn) {
        kit_model m;
        m.name = std::move(name);
        m.disk_path = std::move(disk);
        m.root = root;
        m.file = model_file(d, texture);
        m.turn = turn;
        return m;
    };
    const std::string asphalt_texture = "ca\\roads_ex\\data\\asf_co.paa";
    const std::string dirt_texture = "ca\\tracks_ex\\data\\dirt_co.paa";

    // Straight pieces and arcs of both surfaces. Asphalt lives on the first
    // search-path root in folders whose letter case differs from the world's
    // model names; dirt tracks come from the second root.
    for (const int length : {6, 12, 25}) {
        const std::string n = std::to_string(length);
        add("asf_" + n, road("ca\\roads_ex\\asf_" + n + ".p3d", "CA/Roads_Ex/asf_" + n + ".p3d", 0,
                             straight_design(length, asphalt_width), asphalt_texture, 0.0));
        add("dirt_" + n,
            road("ca\\tracks_ex\\dirt_" + n + ".p3d", "ca/Tracks_Ex/dirt_" + n + ".p3d", 1,
                 straight_design(length, dirt_width), dirt_texture, 0.0));
    }
    const std::pair<int, double> arcs[] = {{10, 100.0}, {20, 60.0}, {45, 40.0}, {90, 30.0}};
    for (const auto& [degrees, radius] : arcs) {
        for (const int side : {-1, 1}) {
            const std::string n = std::to_string(degrees) + (side < 0 ? "_l" : "_r");
            const double turn = side * static_cast<double>(degrees);
            add("asf_arc_" + n,
                road("ca\\roads_ex\\asf_arc_" + n + ".p3d", "CA/Roads_Ex/asf_arc_" + n + ".p3d", 0,
                     arc_design(degrees, radius, asphalt_width, side), asphalt_texture, turn));
            add("dirt_arc_" + n,
                road("ca\\tracks_ex\\dirt_arc_" + n + ".p3d", "ca/Tracks_Ex/dirt_arc_" + n + ".p3d",
                     1, arc_design(degrees, radius, dirt_width, side), dirt_texture, turn));
        }
    }

    // Junction pieces: crossroads (their names hold "asf" as well as "kr_"),
    // and a short glue joint between a crossroad mouth and a side road.
    kit_model t =
        road("ca\\roads_ex\\crossroads\\kr_t_asf.p3d", "CA/Roads_Ex/Crossroads/KR_T_asf.p3d", 0,
             crossroad_design(24.0, asphalt_width, false), asphalt_texture, 0.0);
    t.mouth_turns = {90.0};
    add("kr_t", std::move(t));
    kit_model x =
        road("ca\\roads_ex\\crossroads\\kr_x_asf.p3d", "CA/Roads_Ex/Crossroads/kr_x_asf.p3d", 0,
             crossroad_design(24.0, asphalt_width, true), asphalt_texture, 0.0);
    x.mouth_turns = {90.0, -90.0};
    add("kr_x", std::move(x));
    add("kr_joint",
        road("ca\\roads_ex\\crossroads\\kr_joint_6.p3d", "CA/Roads_Ex/Crossroads/kr_joint_6.p3d", 0,
             straight_design(6.0, asphalt_width), asphalt_texture, 0.0));

    // A repair patch laid on top of asphalt pieces: it has road points of its
    // own, so only the job's remove rule keeps it from becoming a road.
    add("decal", road("ca\\roads_ex\\decals\\asf_patch_6.p3d", "CA/Roads_Ex/Decals/asf_patch_6.p3d",
                      0, straight_design(6.0, 3.0f), asphalt_texture, 0.0));

    // A bridge deck that no tag rule names, in a folder whose case matches the
    // world's model names exactly; pillars below widen its box downwards.
    kit_model bridge = road("ca\\bridges_ex\\bridge_24.p3d", "ca/bridges_ex/bridge_24.p3d", 1,
                            straight_design(24.0, asphalt_width), asphalt_texture, 0.0);
    bridge.file.lods.push_back(
        testing::points_lod(2.0f, {{-3.0f, -8.0f, -12.0f}, {3.0f, -8.0f, 12.0f}}));
    add("bridge", std::move(bridge));

    // A road marking that has only a start pair: no road points.
    design marking = straight_design(6.0, 3.0f);
    marking.memory.erase("LE");
    marking.memory.erase("PE");
    add("marking",
        road("ca\\roads_ex\\misc\\asf_marking_arrow.p3d", "CA/Roads_Ex/misc/Asf_Marking_Arrow.p3d",
             0, marking, asphalt_texture, 0.0));

    // Names without a file of their own: an old name the job aliases to
    // asf_12, and a piece that was never shipped.
    kit_model old = models_.at("asf_12");
    old.name = "ca\\roads_ex\\old\\asf_12_old.p3d";
    old.disk_path.clear();
    add("asf_12_old", std::move(old));
    kit_model missing = road("ca\\roads_ex\\asf_50.p3d", "", 0,
                             straight_design(50.0, asphalt_width), asphalt_texture, 0.0);
    add("asf_50", std::move(missing));
}

void road_kit::add(std::string key, kit_model model) {
    model.ends = derive_piece_ends(model.file, model.road);
    models_.emplace(std::move(key), std::move(model));
}

const kit_model& road_kit::operator[](const std::string& key) const {
    const auto found = models_.find(key);
    if (found == models_.end()) {
        throw std::logic_error("no kit model " + key);
    }
    return found->second;
}

void road_kit::write(const std::vector<std::filesystem::path>& roots) const {
    for (const auto& [key, model] : models_) {
        if (!model.disk_path.empty()) {
            testing::write_file(roots.at(static_cast<std::size_t>(model.root)) / model.disk_path,
                                testing::p3d_file_bytes(model.file));
        }
    }
}

} // namespace tarvane::sample
