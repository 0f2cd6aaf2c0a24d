#include "output/end_report.hpp"

#include "output/dbf_record.hpp"
#include "output/output_error.hpp"
#include "output/shape_builder.hpp"
#include "output/shapelib_file_io.hpp"

#include <cstddef>
#include <string>

namespace tarvane {

namespace {

const char* const write_failure = "Unable to write the road end report.";

const char* const extensions[] = {".shp", ".shx", ".dbf"};
// A code page file beside the table would override its language driver id.
const char* const code_page_extension = ".cpg";

// The attribute table's fields, in their order.
enum field_index : std::size_t {
    kind_field,
    layer_field,
    other_field,
    ends_field,
    near_field,
    model_field,
    object_field,
    field_count
};
constexpr dbf_field fields[field_count] = {
    {"KIND", FTString, 12, 0},   // the kind's name
    {"LAYER", FTString, 32, 0},  // the layer name of the end's piece
    {"OTHER", FTString, 32, 0},  // the layer name of the other or nearest end
    {"ENDS", FTInteger, 10, 0},  // other ends in the snap square, up to max_counted_ends
    {"NEAR", FTDouble, 12, 3},   // distance to the nearest other end within reach, or NULL
    {"MODEL", FTString, 254, 0}, // the model path of the end's object
    {"OBJECT", FTDouble, 10, 0}, // the object's id
};

// The point shapefile and its table at their temporary names.
class end_report_file {
public:
    explicit end_report_file(const std::string& temporary)
        : shapefile_(shapefile_io_.create_shapefile(temporary + ".shp", SHPT_POINT)) {
        if (!shapefile_ || shapefile_io_.failed()) {
            throw output_error(write_failure);
        }
        table_ = table_io_.create_table(temporary + ".dbf");
        if (!table_ || table_io_.failed()) {
            throw output_error(write_failure);
        }
        if (!add_dbf_fields(table_.get(), fields)) {
            throw output_error(write_failure);
        }
        // One point object, moved from end to end.
        double origin = 0.0;
        point_.reset(SHPCreateSimpleObject(SHPT_POINT, 1, &origin, &origin, nullptr));
        if (!point_) {
            throw output_error(write_failure);
        }
    }

    void write(const unjoined_end& unjoined) {
        const road_end& end = *unjoined.end;
        point_->padfX[0] = static_cast<double>(end.position.x) + shape_builder::false_easting;
        point_->padfY[0] = static_cast<double>(end.position.y);
        SHPComputeExtents(point_.get());
        const int index = SHPWriteObject(shapefile_.get(), -1, point_.get());
        if (index < 0 || shapefile_io_.failed()) {
            throw output_error(write_failure);
        }

        record_.text(kind_field, std::string(kind_name(unjoined.kind)).c_str());
        record_.text(layer_field, end.piece->rule->name.c_str());
        record_.text(other_field,
                     unjoined.other != nullptr ? unjoined.other->piece->rule->name.c_str() : "");
        record_.number(ends_field, unjoined.ends_in_square);
        if (unjoined.nearest_distance) {
            record_.number(near_field, *unjoined.nearest_distance, std::chars_format::fixed,
                           fields[near_field].decimals);
        } else {
            record_.null(near_field);
        }
        record_.text(model_field, end.piece->element->name.c_str());
        // Every 32-bit id fits the field's ten digits.
        record_.number(object_field, end.piece->object_id);
        DBFWriteTuple(table_.get(), index, record_.data());
        if (table_io_.failed()) {
            throw output_error(write_failure);
        }
    }

    // Closes the shapefile, then the table; both must have been written
    // whole. The files written are told to `outputs`.
    void close(staged_outputs& outputs) {
        shapefile_.reset();
        table_.reset();
        if (shapefile_io_.failed() || table_io_.failed()) {
            throw output_error(write_failure);
        }
        shapefile_io_.tell_written(outputs);
        table_io_.tell_written(outputs);
    }

private:
    // The file layers outlive their handles.
    shapelib_file_io shapefile_io_;
    shapelib_file_io table_io_;
    shp_handle shapefile_;
    dbf_handle table_;
    shape_ptr point_;
    dbf_record record_{fields};
};

} // namespace

boost::filesystem::path end_report_base(const boost::filesystem::path& output_base) {
    boost::filesystem::path base = output_base;
    base += "_ends";
    return base;
}

void write_end_report(const boost::filesystem::path& output_base,
                      const std::vector<unjoined_end>& unjoined, staged_outputs& outputs) {
    const boost::filesystem::path base = end_report_base(output_base);
    const std::string target = base.string();
    const std::string temporary = temporary_name(base).string();
    for (const char* extension : extensions) {
        outputs.stage(target + extension, temporary + extension, write_failure);
    }
    outputs.stage_removal(target + code_page_extension);

    end_report_file file(temporary);
    for (const unjoined_end& end : unjoined) {
        file.write(end);
    }
    file.close(outputs);
}

void remove_end_report(const boost::filesystem::path& output_base, staged_outputs& outputs) {
    // A stale report that can't be removed fails the job with the report's
    // own message, not with that of the output staged before it.
    const std::string target = end_report_base(output_base).string();
    for (const char* extension : extensions) {
        outputs.stage_removal(target + extension, write_failure);
    }
    outputs.stage_removal(target + code_page_extension, write_failure);
}

} // namespace tarvane
