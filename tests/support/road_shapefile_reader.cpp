/*
 * Turns each shape of a road shapefile and the attribute row of the same index into a road_record.
 * shapefile_reader has already checked the shape type and that both files hold equally many
 * records, so one index serves both.
 */
#include "support/road_shapefile_reader.hpp"

#include "support/shapefile_reader.hpp"

#include <memory>
#include <shapefil.h>
#include <stdexcept>

namespace tarvane::testing {

std::vector<road_record> read_roads(const std::filesystem::path& base) {
    const shapefile_reader file(base, SHPT_ARC, "the road shapefile");
    // Looked up before the loop, so a missing column throws even when the file has no shapes.
    const int record_id = file.field("__ID");
    const int layer_id = file.field("ID");
    const int order = file.field("ORDER");
    const int layer = file.field("__LAYER");
    DBFHandle table = file.table.get();

    std::vector<road_record> records;
    for (int i = 0; i < file.count; ++i) {
        const shape_ptr shape(SHPReadObject(file.shapes.get(), i));
        if (!shape || shape->nParts != 1) {
            throw std::runtime_error("shape " + std::to_string(i) + " is not a single-part line");
        }
        road_record record;
        for (int v = 0; v < shape->nVertices; ++v) {
            record.vertices.emplace_back(shape->padfX[v], shape->padfY[v]);
        }
        record.record_id = DBFReadIntegerAttribute(table, i, record_id);
        record.layer_id = DBFReadIntegerAttribute(table, i, layer_id);
        record.order = DBFReadIntegerAttribute(table, i, order);
        // Copied into a std::string, as shapelib may reuse its buffer for the next read.
        record.layer = DBFReadStringAttribute(table, i, layer);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace tarvane::testing
