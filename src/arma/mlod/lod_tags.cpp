// The tag block of a level of detail: named, sized records ending with
// "#EndOfFile#". Every tag reader checks the tag's data size before it reads
// a byte, so a damaged size fails before any allocation.
#include "arma/exceptions.hpp"
#include "arma/mlod/lod.hpp"

#include <cstring>
#include <string>

namespace arma::mlod {

namespace {

// A property tag holds two such fields, name then value, so its data is exactly 128 bytes.
constexpr std::uint32_t property_field_width = 64;

// "#...#" (and "#" alone) names are special; every other name is a selection.
bool is_special(const std::string& name) {
    // Needs a non-empty name, since front and back are undefined on an empty string; `read_tags`
    // rejects empty names before it gets here.
    return name.front() == '#' && name.back() == '#';
}

void read_selection(binary_reader& reader, lod& into, const std::string& name,
                    std::uint32_t data_size) {
    const std::uint64_t point_count = into.points.size();
    const std::uint64_t face_count = into.faces.size();
    // Each weight is one byte, so 8 points and 6 faces need exactly 14 bytes. The sum is taken in
    // 64 bits and can't wrap before the comparison.
    if (data_size != point_count + face_count) {
        throw format_exception("The size of a selection tag within an lod does not match the "
                               "number of points and faces in the lod.");
    }
    selection read;
    // Both tables are read before the name is looked up, so a repeated selection still consumes
    // its bytes and the next tag starts in the right place.
    reader.read_array(read.point_weights, point_count);
    reader.read_array(read.face_weights, face_count);
    // A repeated name keeps the first selection.
    into.selections.emplace(name, std::move(read));
}

void read_property(binary_reader& reader, lod& into, std::uint32_t data_size) {
    if (data_size != 2 * property_field_width) {
        throw format_exception(
            "The size of a property tag within an lod does not match the expected fixed size.");
    }
    std::string name = reader.read_fixed_string(property_field_width);
    std::string value = reader.read_fixed_string(property_field_width);
    // A repeated name keeps its first value.
    into.properties.emplace(std::move(name), std::move(value));
}

void read_sharp_edges(binary_reader& reader, lod& into, std::uint32_t data_size) {
    if (data_size % sizeof(sharp_edge) != 0) {
        throw format_exception(
            "The size of a sharp edges tag is not a multiple of the element size.");
    }
    // The edge count follows from the data size: 24 bytes hold 3 edges, and 0 bytes pass the check
    // as an empty table.
    reader.read_array(into.sharp_edges, data_size / sizeof(sharp_edge));
    for (const sharp_edge& edge : into.sharp_edges) {
        // Checked once here, so that later code can use both ends as indices into the point table.
        if (edge.first >= into.points.size() || edge.second >= into.points.size()) {
            throw format_exception("A sharp edge point index exceeds the number of points.");
        }
    }
}

void read_mass(binary_reader& reader, lod& into, std::uint32_t data_size) {
    if (data_size % sizeof(float) != 0) {
        throw format_exception("The size of a mass tag is not a multiple of the element size.");
    }
    reader.read_array(into.mass, data_size / sizeof(float));
}

// The data is a 4-byte identifier followed by one coordinate pair per face corner, with no counts
// of its own; the faces already read decide how it is split. Two triangles and a quad have 10
// corners, so the tag must hold 4 + 8 * 10 = 84 bytes.
void read_uv_set(binary_reader& reader, lod& into, std::uint32_t data_size) {
    std::uint64_t corners = 0;
    for (const face& counted : into.faces) {
        corners += counted.vertices.size();
    }
    if (data_size != sizeof(std::uint32_t) + sizeof(uv) * corners) {
        throw format_exception("The size of a uv set does not match the expected size.");
    }
    std::uint32_t id = 0;
    reader.read_value(id);
    std::vector<std::vector<uv>> per_face;
    per_face.reserve(into.faces.size());
    for (const face& read_for : into.faces) {
        // Adds one inner table per face, with 3 or 4 entries, so that outer index i belongs to
        // face i.
        reader.read_array(per_face.emplace_back(), read_for.vertices.size());
    }
    // Unlike a repeated selection or property name, a repeated identifier is an error.
    if (!into.uv_sets.emplace(id, std::move(per_face)).second) {
        throw format_exception("Multiple uv sets have the same identifier.");
    }
}

void read_tag_data(binary_reader& reader, lod& into, const std::string& name,
                   std::uint32_t data_size) {
    // Ordinary names go first because a selection may carry any name not enclosed in "#"; what
    // remains is matched against the known special tags.
    if (!is_special(name)) {
        read_selection(reader, into, name, data_size);
    } else if (name == "#Property#") {
        read_property(reader, into, data_size);
    } else if (name == "#SharpEdges#") {
        read_sharp_edges(reader, into, data_size);
    } else if (name == "#Mass#") {
        read_mass(reader, into, data_size);
    } else if (name == "#UVSet#") {
        read_uv_set(reader, into, data_size);
    } else {
        // "#EndOfFile#" and special tags the tool has no use for.
        reader.skip(data_size);
    }
}

} // namespace

void lod::read_tags(binary_reader& reader) {
    char marker[4];
    reader.read_value(marker);
    if (std::memcmp(marker, "TAGG", 4) != 0) {
        throw format_exception(
            "The marker that indicates the \"tag\" part of an lod was not found.");
    }
    // Runs until the end tag or an exception; there is no tag count to go by.
    for (;;) {
        std::uint8_t active = 0;
        reader.read_value(active);
        const std::string name = reader.read_zstring();
        std::uint32_t data_size = 0;
        reader.read_value(data_size);
        // Taken after the tag's header, so that the check below measures the data alone.
        const std::int64_t data_start = reader.position();

        if (active == 0) {
            throw format_exception(
                "The active flag on a \"tag\" within a lod was false, which is not expected.");
        }
        if (name.empty()) {
            throw format_exception("A \"tag\" with an empty name was found within a lod.");
        }
        read_tag_data(reader, *this, name, data_size);
        // A tag reader that consumes too little or too much would make the next tag's header start
        // in the wrong place. A new tag reader must therefore consume exactly `data_size` bytes.
        if (reader.position() - data_start != std::int64_t{data_size}) {
            throw format_exception("An internal tag reader failed to read all of the data");
        }
        // Tested after the data has been handled, so the end tag's own bytes are skipped too and
        // the reader is left at the field that follows the block.
        if (name == "#EndOfFile#") {
            return;
        }
    }
}

} // namespace arma::mlod
