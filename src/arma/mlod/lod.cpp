/*
 * Reads one level-of-detail block in strict stream order: header, points, normals, faces, tags,
 * resolution. Each step depends on the ones before it, since face indices are checked against the
 * loaded tables and tag sizes are derived from the points and faces. An error leaves by exception
 * with the tables partly filled, so the object is usable only after a normal return.
 */
#include "arma/mlod/lod.hpp"

#include "arma/exceptions.hpp"

#include <algorithm>
#include <cstring>

namespace arma::mlod {

namespace {

constexpr std::uint32_t lod_header_size = 28;
constexpr std::uint32_t lod_version = 256;
constexpr std::uint64_t face_vertex_slots = 4;

// The vertex count is checked before it is used: anything above 4 would make the unsigned slot
// subtraction below wrap. A triangle skips (4 - 3) * 16 = 16 bytes, a quad skips none.
void read_face(binary_reader& reader, face& into) {
    std::uint32_t vertex_count = 0;
    reader.read_value(vertex_count);
    if (vertex_count != 3 && vertex_count != 4) {
        throw format_exception("A face in a \".p3d\" lod has an invalid vertex count.");
    }
    reader.read_array(into.vertices, vertex_count);
    // All four slots are stored; a triangle's fourth holds anything.
    reader.skip(
        static_cast<std::int64_t>((face_vertex_slots - vertex_count) * sizeof(face_vertex)));
    reader.read_value(into.flags);
    into.texture = reader.read_zstring();
    into.material = reader.read_zstring();
}

// Normal index 0 is accepted even without normals: faces without normals use it.
void check_face_indices(const face& checked, std::size_t point_count, std::size_t normal_count) {
    for (const face_vertex& vertex : checked.vertices) {
        // Valid indices run from 0 to count - 1. Since normal index 0 passes with an empty normal
        // table, code that looks up a normal must check that the table has one.
        if (vertex.point_index >= point_count ||
            (vertex.normal_index >= normal_count && vertex.normal_index != 0)) {
            throw format_exception(
                "A face point or normal index exceeds the length of the point or normal table.");
        }
    }
}

} // namespace

void lod::read(binary_reader& reader) {
    char magic[4];
    reader.read_value(magic);
    if (std::memcmp(magic, "P3DM", 4) != 0) {
        throw format_exception(
            "The format of a lod in the \".p3d\" file is not supported by the reader.");
    }
    std::uint32_t header_size = 0, version = 0;
    std::uint32_t point_count = 0, normal_count = 0, face_count = 0, flags = 0;
    reader.read_value(header_size);
    reader.read_value(version);
    reader.read_value(point_count);
    reader.read_value(normal_count);
    reader.read_value(face_count);
    reader.read_value(flags);
    // The magic and the six 4-byte fields read above add up to the required 28 bytes, so the
    // reader now stands at the point table.
    if (header_size != lod_header_size || version != lod_version) {
        throw format_exception(
            "The version of a lod in the \".p3d\" file is not supported by the reader.");
    }

    reader.read_array(points, point_count);
    reader.read_array(normals, normal_count);

    // The face count is not backed by bytes yet: reserve no more than the
    // point table that was.
    faces.reserve(std::min(point_count, face_count));
    for (std::uint32_t i = 0; i < face_count; ++i) {
        face& added = faces.emplace_back();
        read_face(reader, added);
        check_face_indices(added, points.size(), normals.size());
    }

    read_tags(reader);
    // Stored after the tag block, so it can be read only once the tags have been consumed exactly.
    reader.read_value(resolution);
}

} // namespace arma::mlod
