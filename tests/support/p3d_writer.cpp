/*
 * Serialises a model description to bytes in memory and builds small descriptions to feed it.
 * p3d_file_bytes writes the file header and passes each lod to write_lod, which sends the tags
 * through tag_writer. They all append to the one byte_writer made by the public function, so the
 * order of statements is the file layout. Counts are not checked against the data: an override
 * changes only the number written, and the elements still follow in full.
 */
#include "support/p3d_writer.hpp"

#include "support/byte_writer.hpp"

namespace tarvane::testing {

namespace {

// The optional is tested, not its value, so an override of 0 is written as 0.
std::uint32_t count_of(std::size_t size, const std::optional<std::uint32_t>& override_count) {
    return override_count ? *override_count : static_cast<std::uint32_t>(size);
}

void write_tag_head(byte_writer& out, std::uint8_t active, const std::string& name,
                    std::uint32_t data_size) {
    out.u8(active).zstring(name).u32(data_size);
}

void write_weights(byte_writer& out, const std::vector<std::uint8_t>& weights, std::size_t count,
                   bool fit) {
    out.raw(weights.data(), weights.size());
    // The comparison also keeps the unsigned subtraction from wrapping when there are more weights
    // than elements.
    if (fit && weights.size() < count) {
        out.zeros(count - weights.size());
    }
}

// Visitor with one overload per alternative of p3d_tag; a new alternative does not compile until
// it has one here. It holds references only and lives for a single visit.
struct tag_writer {
    byte_writer& out;
    const p3d_lod& lod;

    void operator()(const p3d_selection_tag& tag) const {
        // The tag head states the data size ahead of the data, so the weights are collected in a
        // buffer of their own and measured with their padding.
        byte_writer data;
        write_weights(data, tag.point_weights, lod.points.size(), tag.fit_to_lod);
        // Face weights follow the point weights without a separator: a fitted selection in a lod
        // of 8 points and 6 faces takes 14 bytes.
        write_weights(data, tag.face_weights, lod.faces.size(), tag.fit_to_lod);
        write_tag_head(out, 1, tag.name, static_cast<std::uint32_t>(data.size()));
        out.raw(data.bytes());
    }
    void operator()(const p3d_property_tag& tag) const {
        // 128 is the two 64-byte fields below.
        write_tag_head(out, 1, "#Property#", 128);
        out.fixed_string(tag.name, 64).fixed_string(tag.value, 64);
    }
    void operator()(const p3d_sharp_edges_tag& tag) const {
        // An edge is two u32 values, so 3 edges give a size of 24.
        write_tag_head(out, 1, "#SharpEdges#", static_cast<std::uint32_t>(tag.edges.size() * 8));
        for (const auto& [a, b] : tag.edges) {
            out.u32(a).u32(b);
        }
    }
    void operator()(const p3d_mass_tag& tag) const {
        write_tag_head(out, 1, "#Mass#", static_cast<std::uint32_t>(tag.masses.size() * 4));
        for (float mass : tag.masses) {
            out.f32(mass);
        }
    }
    void operator()(const p3d_uv_set_tag& tag) const {
        // Faces can differ in their number of pairs, so the size is measured: a triangle and a
        // quad give 4 + 7 * 8 = 60 bytes.
        byte_writer data;
        data.u32(tag.id);
        for (const auto& face : tag.faces) {
            for (const auto& [u, v] : face) {
                data.f32(u).f32(v);
            }
        }
        write_tag_head(out, 1, "#UVSet#", static_cast<std::uint32_t>(data.size()));
        out.raw(data.bytes());
    }
    void operator()(const p3d_raw_tag& tag) const {
        // An overridden size leaves the data itself uncut and unpadded.
        write_tag_head(out, tag.active, tag.name, count_of(tag.data.size(), tag.data_size));
        out.raw(tag.data);
    }
};

void write_lod(byte_writer& out, const p3d_lod& lod) {
    out.raw(lod.magic)
        .u32(lod.header_size)
        .u32(lod.version)
        .u32(count_of(lod.points.size(), lod.point_count))
        .u32(count_of(lod.normals.size(), lod.normal_count))
        .u32(count_of(lod.faces.size(), lod.face_count))
        .u32(lod.flags);
    for (const auto& point : lod.points) {
        out.f32(point.x).f32(point.y).f32(point.z).u32(point.flags);
    }
    for (const auto& normal : lod.normals) {
        out.f32(normal.x).f32(normal.y).f32(normal.z);
    }
    for (const auto& face : lod.faces) {
        out.u32(face.vertex_count);
        // The loop does not depend on vertex_count, so the slots take 64 bytes in a triangle as in
        // a quad.
        for (const auto& slot : face.slots) {
            out.u32(slot.point).u32(slot.normal).f32(slot.u).f32(slot.v);
        }
        out.u32(face.flags).zstring(face.texture).zstring(face.material);
    }
    out.raw(lod.tag_marker);
    for (const auto& tag : lod.tags) {
        std::visit(tag_writer{out, lod}, tag);
    }
    // Without this tag the resolution directly follows the last tag, or the marker if there are
    // none.
    if (lod.end_of_file_tag) {
        write_tag_head(out, 1, "#EndOfFile#", 0);
    }
    out.f32(lod.resolution);
}

} // namespace

std::string p3d_lod_bytes(const p3d_lod& lod) {
    byte_writer out;
    write_lod(out, lod);
    return out.take();
}

std::string p3d_file_bytes(const p3d_model& model) {
    byte_writer out;
    out.raw(model.signature).u32(model.version).u32(count_of(model.lods.size(), model.lod_count));
    for (const auto& lod : model.lods) {
        write_lod(out, lod);
    }
    out.raw(model.trailing);
    return out.take();
}

p3d_selection_tag point_selection(std::string name, const std::vector<std::uint32_t>& points) {
    p3d_selection_tag tag;
    tag.name = std::move(name);
    // The weights reach only as far as the highest index: {1, 3} gives 0 1 0 1, and write_weights
    // pads the rest. A repeated index just sets its 1 again, and an empty list leaves no weights.
    for (std::uint32_t index : points) {
        if (tag.point_weights.size() <= index) {
            // Widened before the addition, so that the largest index does not wrap to 0 where
            // size_t has 64 bits.
            tag.point_weights.resize(std::size_t{index} + 1, 0);
        }
        tag.point_weights[index] = 1;
    }
    return tag;
}

void add_memory_point(p3d_lod& lod, const std::string& name, const p3d_xyz& position) {
    // The size before the push is the index of the new point, so it has to be read first.
    const auto index = static_cast<std::uint32_t>(lod.points.size());
    lod.points.push_back({position[0], position[1], position[2], 0});
    lod.tags.emplace_back(point_selection(name, {index}));
}

p3d_lod memory_lod(const std::map<std::string, p3d_xyz>& memory_points) {
    p3d_lod lod;
    lod.resolution = memory_resolution;
    for (const auto& [name, position] : memory_points) {
        add_memory_point(lod, name, position);
    }
    return lod;
}

p3d_model road_model_p3d(const std::map<std::string, p3d_xyz>& memory_points,
                         std::vector<p3d_lod> extra_lods) {
    p3d_model model;
    model.lods = std::move(extra_lods);
    model.lods.push_back(memory_lod(memory_points));
    return model;
}

p3d_lod points_lod(float resolution, const std::vector<p3d_xyz>& points) {
    p3d_lod lod;
    lod.resolution = resolution;
    for (const auto& point : points) {
        lod.points.push_back({point[0], point[1], point[2], 0});
    }
    return lod;
}

} // namespace tarvane::testing
