#include "roads/library/road_model.hpp"

#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/mlod/bounding_box.hpp"
#include "arma/mlod/memory_points.hpp"
#include "arma/mlod/model.hpp"
#include "arma/mlod/vector3.hpp"
#include "platform/path_text.hpp"
#include "roads/geometry/portable_math.hpp"

#include <cmath>
#include <map>

// Every value here is a 32-bit float and every expression is evaluated in the
// order written: real road parts sit within one float step of the straight/arc
// threshold, so a wider intermediate or a reordered sum changes which pieces
// come out as arcs.
namespace tarvane {

namespace {

// One degree in radians, as a float: turns up to this are straight.
constexpr float straight_limit = 0.017453292f;

float cross(model_point a, model_point b) {
    return a.x * b.z - a.z * b.x;
}

model_point midpoint(const point_pair& pair) {
    return {(pair.first.x + pair.second.x) * 0.5f, (pair.first.z + pair.second.z) * 0.5f};
}

// The unit direction from the second point of a pair to its first; not a
// number in both components when the points coincide.
model_point edge_direction(const point_pair& pair) {
    const float dx = pair.first.x - pair.second.x;
    const float dz = pair.first.z - pair.second.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    return {dx / length, dz / length};
}

bool is_finite(model_point p) {
    return std::isfinite(p.x) && std::isfinite(p.z);
}

bool is_finite(const point_pair& pair) {
    return is_finite(pair.first) && is_finite(pair.second);
}

bool is_finite(const road_element& element) {
    return is_finite(element.start) && is_finite(element.end) && is_finite(element.centre) &&
           std::isfinite(element.angle);
}

bool is_finite(const road_model& model) {
    if (!is_finite(model.lb_pb) || !is_finite(model.le_pe) || !is_finite(model.ld_lh) ||
        !is_finite(model.ph_pd)) {
        return false;
    }
    for (const road_element& element : model.elements) {
        if (!is_finite(element)) {
            return false;
        }
    }
    return true;
}

point_pair find_pair(const std::map<std::string, arma::mlod::vector3>& points,
                     const arma::mlod::vector3& centre, const char* first_name,
                     const char* second_name) {
    const auto first = points.find(first_name);
    const auto second = points.find(second_name);
    if (first == points.end() || second == points.end()) {
        return {};
    }
    point_pair pair;
    pair.present = true;
    pair.first = {first->second.x - centre.x, first->second.z - centre.z};
    pair.second = {second->second.x - centre.x, second->second.z - centre.z};
    return pair;
}

} // namespace

road_element make_main_element(const road_model& model) {
    const model_point s = midpoint(model.lb_pb);
    const model_point e = midpoint(model.le_pe);
    const model_point ds = edge_direction(model.lb_pb);
    const model_point de = edge_direction(model.le_pe);

    // The tool's own double arccosine of the float cosine, rounded to float:
    // the float nearest the exact angle for every float cosine but two (both
    // near a right angle), and the same on every build. A C runtime's float
    // acos may be a float step off either way, and the threshold below is
    // decided to the float.
    const float cosine = ds.x * de.x + ds.z * de.z;
    float angle = static_cast<float>(portable::acos(static_cast<double>(cosine)));
    if (cross(ds, de) < 0.0f) {
        angle = -angle;
    }
    // A not-a-number angle (coinciding pair points) compares false: straight.
    bool curved = std::fabs(angle) > straight_limit;
    model_point centre = s;
    if (curved) {
        // t = cross(ds, E - S) / cross(de, ds), expanded in this order.
        const float t =
            (ds.z * s.x - ds.x * s.z - ds.z * e.x + ds.x * e.z) / (de.x * ds.z - de.z * ds.x);
        centre = {s.x + t * ds.x, s.z + t * ds.z};
        // Opposite edges (an end pair named the other way round, or a half
        // turn) put the centre at infinity or make it no number at all. No
        // circle can be traced then, so the piece is taken as straight.
        if (!is_finite(centre)) {
            curved = false;
            centre = s;
        }
    }
    if (!curved) {
        angle = 0.0f;
    }

    road_element element;
    element.name = model.name;
    element.kind = road_element_kind::main;
    element.start = s;
    element.end = e;
    element.curved = curved;
    element.angle = angle;
    element.centre = centre;
    element.start_pair = model.lb_pb;
    return element;
}

road_element make_branch_element(const road_model& model, const point_pair& pair) {
    const model_point s = midpoint(model.lb_pb);
    const model_point e = midpoint(model.le_pe);

    road_element element;
    element.name = model.name;
    element.kind =
        &pair == &model.ph_pd ? road_element_kind::branch_ph_pd : road_element_kind::branch_ld_lh;
    element.start = midpoint(pair);
    element.end = {(s.x + e.x) * 0.5f, (s.z + e.z) * 0.5f};
    element.curved = false;
    element.angle = 0.0f;
    element.centre = element.start;
    element.start_pair = pair;
    return element;
}

namespace {

std::optional<road_model> read_model_file(const std::filesystem::path& path,
                                          const std::string& name) {
    arma::mlod::box box;
    std::map<std::string, arma::mlod::vector3> points;
    {
        arma::binary_reader reader(arma::io::open_file_reader_source(path));
        arma::mlod::model model;
        model.read(reader);
        box = arma::mlod::bounding_box(model);
        points = arma::mlod::memory_points(model);
    }

    const arma::mlod::vector3 centre{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                                     (box.min.z + box.max.z) * 0.5f};

    road_model model;
    model.lb_pb = find_pair(points, centre, "LB", "PB");
    model.le_pe = find_pair(points, centre, "LE", "PE");
    model.ld_lh = find_pair(points, centre, "LD", "LH");
    model.ph_pd = find_pair(points, centre, "PH", "PD");
    if (!model.lb_pb.present || !model.le_pe.present) {
        return std::nullopt;
    }

    model.name = name;
    model.elements.push_back(make_main_element(model));
    if (model.ld_lh.present) {
        model.elements.push_back(make_branch_element(model, model.ld_lh));
    }
    if (model.ph_pd.present) {
        model.elements.push_back(make_branch_element(model, model.ph_pd));
    }
    // Points at infinity or not a number (or sums overflowing to them) would
    // poison matching and tracing downstream; such a model is refused.
    if (!is_finite(model)) {
        throw arma::format_exception(
            "A road point of a \".p3d\" model is infinite, not a number or too large.");
    }
    return model;
}

} // namespace

std::optional<road_model> read_road_model(const std::filesystem::path& path,
                                          const std::string& name) {
    // The path as it was opened, and the world's name for the model when the
    // path is not simply that name.
    const std::string opened = platform::utf8_text(path);
    return arma::reading_file(opened, name == opened ? std::string() : name,
                              [&] { return read_model_file(path, name); });
}

} // namespace tarvane
