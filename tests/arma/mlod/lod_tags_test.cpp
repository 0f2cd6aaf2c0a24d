/*
 * Puts chosen tags on a small lod, reads the file back and checks what reaches the lod's
 * selections, properties, sharp edges, masses and uv sets. with_tags hangs the tags on the base
 * lod, read_model sends the bytes through a temporary file, and only_lod gets at the one lod that
 * comes back. The numbers expected follow from the base lod: 4 point weights, 2 face weights, and
 * uv faces of 3 and 4 corners. The last test compares error texts instead: it builds the bytes of
 * its cases first and then reads each with read_error.
 */
#include "mlod_test_support.hpp"
#include "support/byte_writer.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace tarvane::testing;
using namespace mlod_test;

// A lod of 4 points and 2 faces (a triangle and a quad: 7 corners).
p3d_lod base_lod() {
    p3d_lod lod = points_lod(1.0f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    p3d_face triangle;
    triangle.vertex_count = 3;
    triangle.slots[1].point = 1;
    triangle.slots[2].point = 2;
    p3d_face quad;
    quad.vertex_count = 4;
    for (std::uint32_t i = 0; i < 4; ++i) {
        quad.slots[i].point = i;
    }
    // The triangle is face 0 and the quad face 1, so face weights and uv corners in the tests
    // below have to be listed in that order.
    lod.faces = {triangle, quad};
    return lod;
}

// The lod is reached through the model, so callers keep the model in a named variable while they
// use it. There must be at least one lod, because begin() of an empty map can't be dereferenced.
const arma::mlod::lod& only_lod(const arma::mlod::model& read) {
    return *read.lods.begin()->second;
}

p3d_model with_tags(std::vector<p3d_tag> tags) {
    p3d_lod lod = base_lod();
    lod.tags = std::move(tags);
    return one_lod(lod);
}

// The leading 1 is the active flag the reader insists on; the "inactive" case below writes 0
// there. The nullopt declares no size of its own, whereas the cases with a size beyond the file
// put a number in its place.
p3d_raw_tag raw(std::string name, std::string data) {
    return p3d_raw_tag{1, std::move(name), std::move(data), std::nullopt};
}

TEST(mlod_tags, end_of_file_alone_leaves_every_tag_field_empty) {
    const auto read = read_model(with_tags({}));
    const auto& lod = only_lod(read);
    EXPECT_TRUE(lod.selections.empty());
    EXPECT_TRUE(lod.properties.empty());
    EXPECT_TRUE(lod.sharp_edges.empty());
    EXPECT_TRUE(lod.mass.empty());
    EXPECT_TRUE(lod.uv_sets.empty());
    EXPECT_EQ(lod.resolution, 1.0f);
}

TEST(mlod_tags, special_names_are_skipped_and_end_of_file_may_carry_data) {
    p3d_lod lod = base_lod();
    // A lone "#" begins and ends with the same character and is skipped as well, and the 100000
    // bytes of "#Unknown#" have to be stepped over exactly for the next tag to be found.
    lod.tags = {raw("#", "xyz"), raw("#Unknown#", std::string(100000, 'u')), raw("#Mass", ""),
                raw("#EndOfFile#", "12345")};
    // Replaces the empty raw tag at index 2. The reader treats this name as a selection, so its
    // data must have the size of one: 4 + 2 weights here.
    lod.tags[2] = point_selection("#Mass", {3}); // begins with # but doesn't end with it
    // The list ends with its own end-of-file tag. If the writer added another, the reader would
    // take that tag's bytes for the resolution.
    lod.end_of_file_tag = false;
    lod.resolution = 5.0f;
    const auto read = read_model(one_lod(lod));
    const auto& got = only_lod(read);
    EXPECT_EQ(got.resolution, 5.0f); // the reader stood at the resolution after the block
    ASSERT_EQ(got.selections.size(), 1u);
    EXPECT_EQ(got.selections.at("#Mass").point_weights, (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_TRUE(got.mass.empty());
}

TEST(mlod_tags, selections_hold_point_and_face_weights_and_keep_the_first_name) {
    p3d_selection_tag first = point_selection("LB", {0, 2});
    // A weight of 9 shows that the byte is kept as it is and not turned into a mere yes or no.
    first.face_weights = {0, 9};
    p3d_selection_tag second = point_selection("LB", {1});
    const auto read = read_model(with_tags({first, second, point_selection("other", {})}));
    const auto& got = only_lod(read);
    // Three tags make two entries. The second "LB" would have given the weights 0, 1, 0, 0, so
    // weights on points 0 and 2 show that the first one stayed.
    ASSERT_EQ(got.selections.size(), 2u);
    EXPECT_EQ(got.selections.at("LB").point_weights, (std::vector<std::uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(got.selections.at("LB").face_weights, (std::vector<std::uint8_t>{0, 9}));
    EXPECT_EQ(got.selections.at("other").point_weights, (std::vector<std::uint8_t>(4, 0)));

    // No points and no faces: size 0 and two empty weight vectors.
    p3d_lod empty = points_lod(1.0f, {});
    empty.tags = {point_selection("nothing", {})};
    const auto none = read_model(one_lod(empty));
    // at() throws for an absent name, so this also checks that a selection without any weights
    // still gets its entry.
    const auto& selection = only_lod(none).selections.at("nothing");
    EXPECT_TRUE(selection.point_weights.empty());
    EXPECT_TRUE(selection.face_weights.empty());
}

TEST(mlod_tags, properties_are_fixed_width_texts_and_keep_the_first_value) {
    // 64 characters fill the value's field to its last byte, so no closing zero follows and the
    // reader has to stop at the field's width.
    const std::string long_value(64, 'v');
    const auto read = read_model(
        with_tags({p3d_property_tag{"class", long_value}, p3d_property_tag{"class", "second"},
                   p3d_property_tag{"map", "road"}}));
    const auto& got = only_lod(read);
    ASSERT_EQ(got.properties.size(), 2u);
    EXPECT_EQ(got.properties.at("class"), long_value);
    EXPECT_EQ(got.properties.at("map"), "road");
}

TEST(mlod_tags, sharp_edges_masses_and_uv_sets) {
    // One list of uv pairs for each face, with as many pairs as the face has corners: 3, then 4.
    p3d_uv_set_tag set0{0, {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}}};
    p3d_uv_set_tag set1 = set0;
    set1.id = 1;
    // The sets differ only in corner 2 of the quad, (0.75, 0.25) here and (0.5, 1) in set 0, so
    // mixing them up would show in the checks below.
    set1.faces[1][2] = {0.75f, 0.25f};
    const auto read = read_model(
        with_tags({p3d_sharp_edges_tag{{{0, 1}, {2, 3}}}, p3d_mass_tag{{1.5f, 2.5f, 3.5f, 4.5f}},
                   p3d_sharp_edges_tag{}, set0, set1}));
    const auto& got = only_lod(read);
    ASSERT_EQ(got.sharp_edges.size(), 2u); // an empty tag leaves them as they were
    EXPECT_EQ(got.sharp_edges[1].first, 2u);
    EXPECT_EQ(got.sharp_edges[1].second, 3u);
    EXPECT_EQ(got.mass, (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
    ASSERT_EQ(got.uv_sets.size(), 2u);
    const auto& faces = got.uv_sets.at(1);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].size(), 3u);
    ASSERT_EQ(faces[1].size(), 4u);
    EXPECT_EQ(faces[1][2].u, 0.75f);
    EXPECT_EQ(faces[1][2].v, 0.25f);
    EXPECT_EQ(got.uv_sets.at(0)[1][2].u, 0.5f);
}

TEST(mlod_tags, tag_errors_have_their_messages) {
    // Each call changes a fresh base lod and writes it out at once, so no case can influence
    // another.
    const auto file_with = [](const std::function<void(p3d_lod&)>& change) {
        p3d_lod lod = base_lod();
        change(lod);
        return p3d_file_bytes(one_lod(lod));
    };
    const auto tags = [&](std::vector<p3d_tag> list) {
        return file_with([&](p3d_lod& l) { l.tags = std::move(list); });
    };
    const std::string uv_size = format("The size of a uv set does not match the expected size.");
    p3d_selection_tag short_selection = point_selection("LB", {1});
    // With the fitting left on, the writer would bring the weights up to the lod's points and
    // faces, and the size would be right.
    short_selection.fit_to_lod = false; // 2 weights instead of 4 + 2
    p3d_uv_set_tag uv{0, {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}}};
    p3d_uv_set_tag uv_short = uv;
    // Leaves 3 + 3 pairs where the faces have 3 + 4 corners.
    uv_short.faces[1].pop_back();
    struct error_case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // An empty error means that the file must read. With 4 points the indices 0 to 3 are valid, so
    // the edge {2, 3} passes and {3, 4} fails. An edge is two 4-byte indices, so 12 bytes are one
    // and a half edges, and 6 bytes are one and a half masses. 0xfffffffc is a multiple of 4: that
    // mass tag passes the check of the element size and fails on the end of the file instead.
    const std::vector<error_case> cases = {
        {"marker", file_with([](auto& l) { l.tag_marker = "TAGX"; }),
         format("The marker that indicates the \"tag\" part of an lod was not found.")},
        {"inactive", tags({p3d_raw_tag{0, "LB", "", std::nullopt}}),
         format("The active flag on a \"tag\" within a lod was false, which is not expected.")},
        {"empty name", tags({raw("", "")}),
         format("A \"tag\" with an empty name was found within a lod.")},
        {"selection size", tags({short_selection}),
         format("The size of a selection tag within an lod does not match the number of points "
                "and faces in the lod.")},
        {"property size", tags({raw("#Property#", std::string(127, 'p'))}),
         format("The size of a property tag within an lod does not match the expected fixed "
                "size.")},
        {"sharp edges size", tags({raw("#SharpEdges#", std::string(12, '\0'))}),
         format("The size of a sharp edges tag is not a multiple of the element size.")},
        {"sharp edge index", tags({p3d_sharp_edges_tag{{{3, 4}}}}),
         format("A sharp edge point index exceeds the number of points.")},
        {"sharp edge in range", tags({p3d_sharp_edges_tag{{{2, 3}}}}), ""},
        {"mass size", tags({raw("#Mass#", std::string(6, '\0'))}),
         format("The size of a mass tag is not a multiple of the element size.")},
        {"uv set size", tags({uv_short}), uv_size},
        {"uv set without id", tags({raw("#UVSet#", "")}), uv_size},
        {"uv set id twice", tags({uv, uv}), format("Multiple uv sets have the same identifier.")},
        // Sizes far beyond the data are refused before anything is read.
        {"selection size beyond the file", tags({p3d_raw_tag{1, "LB", "", 0xffffffffu}}),
         format("The size of a selection tag within an lod does not match the number of points "
                "and faces in the lod.")},
        {"mass beyond the file", tags({p3d_raw_tag{1, "#Mass#", "", 0xfffffffcu}}),
         std::string("size: ") + size_message},
        {"skipped tag beyond the file", tags({p3d_raw_tag{1, "#Big#", "", 0xffffffffu}}),
         std::string("field: ") + field_message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text starts with the kind of failure, so the right message from the wrong kind of
        // exception fails too.
        EXPECT_EQ(read_error(c.bytes), c.error);
    }
}

} // namespace
