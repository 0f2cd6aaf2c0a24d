/*
 * Checks how a whole P3D file is read: header, points, normals and faces, the order of the lods,
 * the bounding box over them, and the error for each kind of broken structure. A file is described
 * as a p3d_model, written to bytes and read back with read_model or read_error; only the file
 * without lods and the two ODOL cases spell out their bytes by hand. The cut test shortens one
 * valid file to each smaller length, and the last test looks at the table of resolution names
 * without reading a file.
 */
#include "arma/mlod/bounding_box.hpp"
#include "arma/mlod/resolution_names.hpp"
#include "mlod_test_support.hpp"
#include "support/byte_writer.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace tarvane::testing;
using namespace mlod_test;

// Sets only the points of slots 0 to 2 and leaves normals, uvs and slot 3 at their defaults. The
// default normal index has to be one that a lod without normals accepts, because the tests below
// use these faces on such lods.
p3d_face triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    p3d_face face;
    face.vertex_count = 3;
    face.slots[0].point = a;
    face.slots[1].point = b;
    face.slots[2].point = c;
    return face;
}

TEST(mlod_model, header_without_lods_is_an_empty_model) {
    // Signature, version and a lod count of 0 are the whole file. 257 is the version the reader
    // accepts; 256 is refused in the error cases below.
    const auto read = read_model(byte_writer{}.raw("MLOD").u32(257).u32(0).bytes());
    EXPECT_TRUE(read.lods.empty());
    const auto bounds = arma::mlod::bounding_box(read);
    // Without any point the box is all zeros, not the start values of a search for the minimum and
    // maximum.
    for (float value :
         {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z}) {
        EXPECT_EQ(value, 0.0f);
    }
}

TEST(mlod_model, reads_tables_and_both_face_kinds) {
    p3d_lod lod = points_lod(2.0f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    lod.points[2].flags = 0x20;
    lod.normals = {{0, 1, 0}, {0, -1, 0}};
    p3d_face tri = triangle(0, 1, 2);
    // The order is point, normal, u, v. Normal 1 is the one pointing down, so it can't be confused
    // with the default.
    tri.slots[1] = {1, 1, 0.25f, 0.5f};
    tri.slots[3] = {0xffffffffu, 0xffffffffu, NAN, NAN}; // unused: never looked at
    tri.flags = 7;
    tri.texture = "tex.paa";
    tri.material = "mat.rvmat";
    p3d_face quad;
    quad.vertex_count = 4;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The points run backwards, 3, 2, 1, 0, while u counts up from 0 to 3. Corner 0 must
        // therefore be point 3, and corner 3 must be point 0 with u = 3; slots read in another
        // order would fail one of these checks.
        quad.slots[i] = {3 - i, 0, float(i), 0};
    }
    lod.faces = {tri, quad};
    p3d_model description = one_lod(lod);
    // The reader takes as many lods as the header announces and stops there, so bytes that follow
    // are no error.
    description.trailing = "anything after the last lod";

    const auto read = read_model(description);
    ASSERT_EQ(read.lods.size(), 1u);
    const arma::mlod::lod& got = *read.lods.at(2.0f);
    EXPECT_EQ(got.resolution, 2.0f);
    ASSERT_EQ(got.points.size(), 4u);
    EXPECT_EQ(got.points[2].x, 1.0f);
    EXPECT_EQ(got.points[2].z, 1.0f);
    EXPECT_EQ(got.points[2].flags, 0x20u);
    ASSERT_EQ(got.normals.size(), 2u);
    EXPECT_EQ(got.normals[1].y, -1.0f);
    ASSERT_EQ(got.faces.size(), 2u);
    const auto& t = got.faces[0];
    // A face is written with four slots, but a triangle keeps only three vertices.
    ASSERT_EQ(t.vertices.size(), 3u);
    EXPECT_EQ(t.vertices[1].point_index, 1u);
    EXPECT_EQ(t.vertices[1].normal_index, 1u);
    EXPECT_EQ(t.vertices[1].u, 0.25f);
    EXPECT_EQ(t.vertices[1].v, 0.5f);
    EXPECT_EQ(t.flags, 7u);
    EXPECT_EQ(t.texture, "tex.paa");
    EXPECT_EQ(t.material, "mat.rvmat");
    const auto& q = got.faces[1];
    ASSERT_EQ(q.vertices.size(), 4u);
    EXPECT_EQ(q.vertices[0].point_index, 3u);
    EXPECT_EQ(q.vertices[3].point_index, 0u);
    EXPECT_EQ(q.vertices[3].u, 3.0f);
    EXPECT_EQ(q.texture, "");
}

TEST(mlod_model, lods_are_kept_by_ascending_resolution) {
    p3d_model description;
    // Written from the largest to the smallest, so keeping the order of the file would fail the
    // comparison at the end.
    for (float resolution : {3e15f, 1e15f, 1.0f, 0.0f}) {
        // The x of the only point repeats the resolution, which lets the loop below tell that each
        // lod stayed with its own key.
        description.lods.push_back(points_lod(resolution, {{resolution, 0, 0}}));
    }
    const auto read = read_model(description);
    std::vector<float> keys;
    for (const auto& [resolution, lod] : read.lods) {
        keys.push_back(resolution);
        EXPECT_EQ(lod->points.at(0).x, resolution);
    }
    EXPECT_EQ(keys, (std::vector<float>{0.0f, 1.0f, 1e15f, 3e15f}));
}

TEST(mlod_model, bounding_box_covers_every_lod) {
    p3d_model description;
    // The lod at 0 supplies only the smallest z, -7, and the one at 1e15 the other five limits, so
    // leaving out either gives a wrong box. The lod without points must add nothing.
    description.lods = {points_lod(1e15f, {{-1, 5, 2}, {3, -4, 0.5f}}),
                        points_lod(0.0f, {{0, 0, -7}}), points_lod(1.0f, {})};
    const auto bounds = arma::mlod::bounding_box(read_model(description));
    EXPECT_EQ(bounds.min.x, -1.0f);
    EXPECT_EQ(bounds.min.y, -4.0f);
    EXPECT_EQ(bounds.min.z, -7.0f);
    EXPECT_EQ(bounds.max.x, 3.0f);
    EXPECT_EQ(bounds.max.y, 5.0f);
    EXPECT_EQ(bounds.max.z, 2.0f);

    // Points only in the Memory lod: the box of those points, not of the origin.
    const auto memory_only = arma::mlod::bounding_box(
        read_model(one_lod(points_lod(1e15f, {{10, 11, 12}, {20, 21, 22}}))));
    EXPECT_EQ(memory_only.min.x, 10.0f);
    EXPECT_EQ(memory_only.max.z, 22.0f);
}

TEST(mlod_model, structural_errors_have_their_messages) {
    // Each case starts from a valid file with one lod of 3 points and one triangle, so the change
    // made is the only thing that can cause its error.
    const auto file_with = [](const std::function<void(p3d_model&)>& change) {
        p3d_model description = one_lod(points_lod(1.0f, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
        description.lods[0].faces = {triangle(0, 1, 2)};
        change(description);
        return p3d_file_bytes(description);
    };
    const auto lod_with = [&](const std::function<void(p3d_lod&)>& change) {
        return file_with([&](p3d_model& m) { change(m.lods[0]); });
    };
    const std::string field = std::string("field: ") + field_message;
    const std::string size = std::string("size: ") + size_message;
    const std::string bad_index =
        format("A face point or normal index exceeds the length of the point or normal table.");
    struct error_case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // An empty error means that the file must read. The ODOL cases show that the whole 12-byte
    // header is read before the signature is judged: 8 bytes are a truncation, 12 give the
    // message. Of 3 points, index 3 is the first out of range. Normal index 0 is allowed even
    // without normals, but 1 is not. A point or normal count is held against the size of the file,
    // while a face count that is too large shows only when the bytes after the last face are read
    // as another one.
    const std::vector<error_case> cases = {
        {"valid", lod_with([](auto&) {}), ""},
        {"ODOL shorter than the header", byte_writer{}.raw("ODOL").u32(7).bytes(), field},
        {"ODOL", byte_writer{}.raw("ODOL").u32(7).u32(0).bytes(),
         format("Binarized \".p3d\" files are not supported by the reader.")},
        {"other signature", file_with([](auto& m) { m.signature = "MLOd"; }),
         format("The file is not a valid or supported \".p3d\" file format.")},
        {"debinarized", file_with([](auto& m) { m.version = std::bit_cast<std::uint32_t>(1.1f); }),
         format("Refusing to decode an OdolExplorer debinarized \".p3d\" on principal.")},
        {"version 256", file_with([](auto& m) { m.version = 256; }),
         format("The \".p3d\" file version is not supported.")},
        {"same resolution twice",
         file_with([](auto& m) { m.lods.push_back(points_lod(1.0f, {})); }),
         format("The \".p3d\" file has multiple lods with the same resolution.")},
        {"0.0 and -0.0", file_with([](auto& m) {
             // The two zeros differ in their bits but compare equal, so as keys they are the same
             // resolution.
             m.lods = {points_lod(0.0f, {}), points_lod(-0.0f, {})};
         }),
         format("The \".p3d\" file has multiple lods with the same resolution.")},
        {"lod magic", lod_with([](auto& l) { l.magic = "P3DX"; }),
         format("The format of a lod in the \".p3d\" file is not supported by the reader.")},
        {"lod header size 32", lod_with([](auto& l) { l.header_size = 32; }),
         format("The version of a lod in the \".p3d\" file is not supported by the reader.")},
        {"lod version 255", lod_with([](auto& l) { l.version = 255; }),
         format("The version of a lod in the \".p3d\" file is not supported by the reader.")},
        {"face with 2 vertices", lod_with([](auto& l) { l.faces[0].vertex_count = 2; }),
         format("A face in a \".p3d\" lod has an invalid vertex count.")},
        {"face with 5 vertices", lod_with([](auto& l) { l.faces[0].vertex_count = 5; }),
         format("A face in a \".p3d\" lod has an invalid vertex count.")},
        {"point index P", lod_with([](auto& l) { l.faces[0].slots[2].point = 3; }), bad_index},
        {"unused slot is not checked", lod_with([](auto& l) { l.faces[0].slots[3].point = 99; }),
         ""},
        {"normal index 0 without normals",
         lod_with([](auto& l) { l.faces[0].slots[0].normal = 0; }), ""},
        {"normal index 1 without normals",
         lod_with([](auto& l) { l.faces[0].slots[1].normal = 1; }), bad_index},
        {"normal index N", lod_with([](auto& l) {
             // With one normal only index 0 is in range, so 1 is the first beyond the table.
             l.normals = {{0, 1, 0}};
             l.faces[0].slots[1].normal = 1;
         }),
         bad_index},
        {"point index 0 without points", lod_with([](auto& l) {
             // Index 0 gets no exception here as it does for normals: a face needs points that
             // exist.
             l.points.clear();
             l.faces = {triangle(0, 0, 0)};
         }),
         bad_index},
        {"point count beyond the file", lod_with([](auto& l) { l.point_count = 0xffffffffu; }),
         size},
        {"normal count beyond the file", lod_with([](auto& l) { l.normal_count = 0x10000000u; }),
         size},
        // Only one face is there; the count must not reserve billions of faces.
        {"face count beyond the file", lod_with([](auto& l) { l.face_count = 0xffffffffu; }),
         format("A face in a \".p3d\" lod has an invalid vertex count.")},
        {"no end-of-file tag", lod_with([](auto& l) { l.end_of_file_tag = false; }), field},
        {"lod count beyond the file", file_with([](auto& m) { m.lod_count = 2; }), field},
        {"NaN resolution",
         lod_with([](auto& l) { l.resolution = std::numeric_limits<float>::quiet_NaN(); }),
         format("A lod in the \".p3d\" file has a resolution that is not a number.")},
    };
    // NaN is among the cases because it compares false with everything and so has no place among
    // keys kept in order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_error(c.bytes), c.error);
    }
}

// A file cut anywhere fails with one of the truncation exceptions, never
// anything else.
TEST(mlod_model, every_cut_of_a_file_is_a_truncation) {
    // The file has a normal, a texture name and three kinds of tags, so the cuts fall into tables,
    // texts and tag data alike.
    p3d_lod lod = points_lod(1.0f, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    lod.normals = {{0, 1, 0}};
    lod.faces = {triangle(0, 1, 2)};
    lod.faces[0].texture = "t";
    lod.tags.emplace_back(point_selection("LB", {1}));
    lod.tags.emplace_back(p3d_property_tag{"class", "road"});
    lod.tags.emplace_back(p3d_uv_set_tag{0, {{{0, 0}, {1, 0}, {1, 1}}}});
    const std::string bytes = p3d_file_bytes(one_lod(lod));
    // The full file has to read first; otherwise the failures below could come from something
    // other than the cut.
    ASSERT_EQ(read_error(bytes), "");
    // Runs from the empty file up to one byte short of the full one.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::string error = read_error(bytes.substr(0, length));
        // Both kinds are right, depending on the place: a cut within a field ends in "field: ",
        // while one behind a count or size leaves a length that reaches past the end and gives
        // "size: ".
        EXPECT_TRUE(error.rfind("field: ", 0) == 0 || error.rfind("size: ", 0) == 0)
            << length << ": " << error;
    }
}

TEST(mlod_model, resolution_names_name_the_special_lods) {
    EXPECT_EQ(arma::mlod::resolution_names.size(), 28u);
    // at() needs the exact key, so the literals have to give the very values that the table uses.
    EXPECT_EQ(arma::mlod::resolution_names.at(1e15f), "Memory");
    EXPECT_EQ(arma::mlod::resolution_names.at(1.1e16f), "View - Commander -Geometry");
    EXPECT_EQ(arma::mlod::resolution_names.at(2.1e16f), "Wreck");
}

} // namespace
