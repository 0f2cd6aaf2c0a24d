#include "output/end_report.hpp"

#include "output/output_error.hpp"
#include "output/shapelib_file_io.hpp"
#include "roads/load_road_pieces.hpp"

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

namespace tarvane {

namespace {

const char* const write_failure = "Unable to write the road end report.";

// The same false easting as the road shapefile.
constexpr double false_easting = 200000.0;

// The numeric fields' widths (and NEAR's decimals).
constexpr int ends_width = 10;
constexpr int near_width = 12;
constexpr int near_decimals = 3;
constexpr int object_width = 10;

const char* const extensions[] = {".shp", ".shx", ".dbf"};
// A code page file beside the table would override its language driver id.
const char* const code_page_extension = ".cpg";

// Writes a number into a numeric field of `width` characters as shapelib's
// own attribute writers would ("%<width>.<decimals>f": right-aligned, and cut
// to the width when longer), without their printf, which costs more than all
// the rest of a record. `format` holds std::to_chars's arguments after the
// value.
template <typename Number, typename... Format>
void write_number(DBFInfo* table, int record, int field, std::size_t width, Number value,
                  Format... format) {
    char text[400]; // the longest double in fixed notation, and more
    const auto [end, error] = std::to_chars(text, text + sizeof text - 1, value, format...);
    if (error != std::errc{}) {
        DBFWriteNULLAttribute(table, record, field);
        return;
    }
    auto length = static_cast<std::size_t>(end - text);
    if (length < width) {
        std::memmove(text + (width - length), text, length);
        std::memset(text, ' ', width - length);
        length = width;
    }
    text[length] = '\0';
    // Takes the first `width` characters of a longer text.
    DBFWriteAttributeDirectly(table, record, field, text);
}

// The attribute table's fields, in their order.
struct report_fields {
    int kind;   // "KIND": the kind's name
    int layer;  // "LAYER": the layer name of the end's piece
    int other;  // "OTHER": the layer name of the other or nearest end
    int ends;   // "ENDS": other ends in the snap square, up to max_counted_ends
    int near;   // "NEAR": distance to the nearest other end within reach, or NULL
    int model;  // "MODEL": the model path of the end's object
    int object; // "OBJECT": the object's id
};

report_fields add_fields(DBFInfo* table) {
    const report_fields fields{
        DBFAddField(table, "KIND", FTString, 12, 0),
        DBFAddField(table, "LAYER", FTString, 32, 0),
        DBFAddField(table, "OTHER", FTString, 32, 0),
        DBFAddField(table, "ENDS", FTInteger, ends_width, 0),
        DBFAddField(table, "NEAR", FTDouble, near_width, near_decimals),
        DBFAddField(table, "MODEL", FTString, 254, 0),
        DBFAddField(table, "OBJECT", FTDouble, object_width, 0),
    };
    for (const int field : {fields.kind, fields.layer, fields.other, fields.ends, fields.near,
                            fields.model, fields.object}) {
        if (field < 0) {
            throw output_error(write_failure);
        }
    }
    return fields;
}

// The point shapefile and its table at their temporary names.
class report_writer {
public:
    explicit report_writer(const std::string& temporary)
        : shapefile_(shapefile_io_.create_shapefile(temporary + ".shp", SHPT_POINT)) {
        if (!shapefile_ || shapefile_io_.failed()) {
            throw output_error(write_failure);
        }
        table_ = table_io_.create_table(temporary + ".dbf");
        if (!table_ || table_io_.failed()) {
            throw output_error(write_failure);
        }
        fields_ = add_fields(table_.get());
    }

    void write(const unjoined_end& unjoined, const model_library& library,
               const road_network& network) {
        const road_end& end = *unjoined.end;
        double x = static_cast<double>(end.position.x) + false_easting;
        double y = static_cast<double>(end.position.y);
        const shape_ptr point(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr));
        if (!point) {
            throw output_error(write_failure);
        }
        const int record = SHPWriteObject(shapefile_.get(), -1, point.get());
        if (record < 0 || shapefile_io_.failed()) {
            throw output_error(write_failure);
        }
        const std::string kind(kind_name(unjoined.kind));
        const std::string& layer = tag_of(end, library, network).name;
        const std::string& other =
            unjoined.other != nullptr ? tag_of(*unjoined.other, library, network).name : empty_;
        DBFInfo* table = table_.get();
        // Text longer than its field is cut by shapelib, which reports it;
        // that is no failure. Failed writes show in table_io_.
        DBFWriteStringAttribute(table, record, fields_.kind, kind.c_str());
        DBFWriteStringAttribute(table, record, fields_.layer, layer.c_str());
        DBFWriteStringAttribute(table, record, fields_.other, other.c_str());
        write_number(table, record, fields_.ends, ends_width, unjoined.ends_in_square);
        if (unjoined.nearest_distance) {
            write_number(table, record, fields_.near, near_width, *unjoined.nearest_distance,
                         std::chars_format::fixed, near_decimals);
        } else {
            DBFWriteNULLAttribute(table, record, fields_.near);
        }
        DBFWriteStringAttribute(table, record, fields_.model, end.piece->element->name.c_str());
        write_number(table, record, fields_.object, object_width, end.piece->object_id);
        if (table_io_.failed()) {
            throw output_error(write_failure);
        }
    }

    // Closes the shapefile, then the table; both must have been written whole.
    void close() {
        shapefile_.reset();
        table_.reset();
        if (shapefile_io_.failed() || table_io_.failed()) {
            throw output_error(write_failure);
        }
    }

private:
    // The file layers outlive their handles.
    shapelib_file_io shapefile_io_;
    shapelib_file_io table_io_;
    shp_handle shapefile_;
    dbf_handle table_;
    report_fields fields_{};
    const std::string empty_;
};

} // namespace

boost::filesystem::path end_report_base(const boost::filesystem::path& output_base) {
    boost::filesystem::path base = output_base;
    base += "_ends";
    return base;
}

void write_end_report(const boost::filesystem::path& output_base,
                      const std::vector<unjoined_end>& unjoined, const model_library& library,
                      const road_network& network, staged_outputs& outputs) {
    const boost::filesystem::path base = end_report_base(output_base);
    const std::string target = base.string();
    const std::string temporary = temporary_name(base).string();
    for (const char* extension : extensions) {
        outputs.stage(target + extension, temporary + extension, write_failure);
    }
    outputs.stage_removal(target + code_page_extension);

    report_writer writer(temporary);
    for (const unjoined_end& end : unjoined) {
        writer.write(end, library, network);
    }
    writer.close();
}

void remove_end_report(const boost::filesystem::path& output_base, staged_outputs& outputs) {
    const std::string target = end_report_base(output_base).string();
    for (const char* extension : extensions) {
        outputs.stage_removal(target + extension);
    }
    outputs.stage_removal(target + code_page_extension);
}

} // namespace tarvane
