#include "output/end_report.hpp"

#include "output/dbf_record.hpp"
#include "output/output_error.hpp"
#include "output/shape_builder.hpp"
#include "output/shapefile_writer.hpp"

#include <cstddef>
#include <string>
#include <utility>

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
    {"OTHER", FTString, 32, 0},  // the layer name of the other or nearest end, or of the road
    {"ENDS", FTInteger, 10, 0},  // other ends in the snap square, up to max_counted_ends
    {"NEAR", FTDouble, 12, 3},   // distance to the nearest other end within reach, or NULL
    {"MODEL", FTString, 254, 0}, // the model path of the end's object
    {"OBJECT", FTDouble, 10, 0}, // the object's id
};

// The point shapefile and its table at their temporary names.
class end_report_file {
public:
    end_report_file(const platform::directory& where, const std::string& temporary)
        : files_(where, temporary, SHPT_POINT, fields,
                 {write_failure, write_failure, write_failure, write_failure}) {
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
        const int index = files_.write_shape(*point_);

        dbf_record& record = files_.record();
        record.text(kind_field, std::string(kind_name(unjoined.kind)).c_str());
        record.text(layer_field, end.piece->rule->name.c_str());
        record.text(other_field, other_layer(unjoined).c_str());
        record.number(ends_field, unjoined.ends_in_square);
        if (unjoined.nearest_distance) {
            record.number(near_field, *unjoined.nearest_distance, std::chars_format::fixed,
                          fields[near_field].decimals);
        } else {
            record.null(near_field);
        }
        record.text(model_field, end.piece->element->name.c_str());
        // Every 32-bit id fits the field's ten digits.
        record.number(object_field, end.piece->object_id);
        files_.write_record(index);
    }

    void close(staged_outputs& outputs) { files_.close(outputs); }

private:
    shapefile_writer files_;
    shape_ptr point_;
};

} // namespace

std::string end_report_name(const std::string& output_name) {
    return output_name + "_ends";
}

std::vector<std::string> end_report_files(const std::string& output_name) {
    const std::string base = end_report_name(output_name);
    std::vector<std::string> names;
    for (const char* extension : extensions) {
        names.push_back(base + extension);
    }
    names.push_back(base + code_page_extension);
    return names;
}

void write_end_report(const std::string& output_name, const std::vector<unjoined_end>& unjoined,
                      staged_outputs& outputs) {
    const std::string target = end_report_name(output_name);
    const std::string temporary = temporary_name();
    for (const char* extension : extensions) {
        outputs.stage(target + extension, temporary + extension, write_failure);
    }
    outputs.stage_removal(target + code_page_extension);

    end_report_file file(outputs.destination(), temporary);
    for (const unjoined_end& end : unjoined) {
        file.write(end);
    }
    file.close(outputs);
}

void remove_end_report(const std::string& output_name, staged_outputs& outputs) {
    // A stale report that can't be removed fails the job with the report's
    // own message, not with that of the output staged before it.
    for (std::string& name : end_report_files(output_name)) {
        outputs.stage_removal(std::move(name), write_failure);
    }
}

} // namespace tarvane
