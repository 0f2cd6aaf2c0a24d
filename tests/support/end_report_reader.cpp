/*
 * Reads a point shapefile into records, one per shape and in file order. The column indices are
 * looked up once by name, then the loop pairs shape i with row i of the attribute table. One bad
 * shape ends the whole read with an exception, so a partial list is never returned.
 */
#include "support/end_report_reader.hpp"

#include "support/shapefile_reader.hpp"

#include <shapefil.h>
#include <stdexcept>

namespace tarvane::testing {

std::vector<end_record> read_end_report(const std::filesystem::path& base) {
    const shapefile_reader file(base, SHPT_POINT, "the end report");
    const int kind = file.field("KIND");
    const int layer = file.field("LAYER");
    const int other = file.field("OTHER");
    const int ends = file.field("ENDS");
    const int near = file.field("NEAR");
    const int model = file.field("MODEL");
    const int object = file.field("OBJECT");
    DBFHandle table = file.table.get();

    std::vector<end_record> records;
    for (int i = 0; i < file.count; ++i) {
        const shape_ptr shape(SHPReadObject(file.shapes.get(), i));
        // SHPReadObject gives null on failure, and an empty shape has no vertices, so both are
        // refused before coordinate 0 is read.
        if (!shape || shape->nVertices != 1) {
            throw std::runtime_error("shape " + std::to_string(i) + " is not a single point");
        }
        end_record record;
        record.x = shape->padfX[0];
        record.y = shape->padfY[0];
        // Shapelib reuses the buffer it returns here, so each string is copied into the record
        // before the next read.
        record.kind = DBFReadStringAttribute(table, i, kind);
        record.layer = DBFReadStringAttribute(table, i, layer);
        record.other = DBFReadStringAttribute(table, i, other);
        record.ends = DBFReadIntegerAttribute(table, i, ends);
        // The numeric read gives 0 for a NULL field; testing first keeps NULL apart from a stored
        // 0.
        if (!DBFIsAttributeNULL(table, i, near)) {
            record.near = DBFReadDoubleAttribute(table, i, near);
        }
        record.model = DBFReadStringAttribute(table, i, model);
        record.object = DBFReadDoubleAttribute(table, i, object);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace tarvane::testing
