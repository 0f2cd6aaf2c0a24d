#include "support/road_shapefile_reader.hpp"

#include "output/shapelib_handles.hpp"

#include <memory>
#include <shapefil.h>
#include <stdexcept>

namespace tarvane::testing {

namespace {

int field(DBFHandle table, const char* name) {
    const int index = DBFGetFieldIndex(table, name);
    if (index < 0) {
        throw std::runtime_error(std::string("the attribute table has no field ") + name);
    }
    return index;
}

} // namespace

std::vector<road_record> read_roads(const boost::filesystem::path& base) {
    const shp_handle shapes(SHPOpen((base.string() + ".shp").c_str(), "rb"));
    const dbf_handle table(DBFOpen((base.string() + ".dbf").c_str(), "rb"));
    if (!shapes || !table) {
        throw std::runtime_error("cannot open the road shapefile " + base.string());
    }
    int count = 0;
    int type = 0;
    SHPGetInfo(shapes.get(), &count, &type, nullptr, nullptr);
    if (type != SHPT_ARC) {
        throw std::runtime_error("the road shapefile does not hold lines");
    }
    if (DBFGetRecordCount(table.get()) != count) {
        throw std::runtime_error("the attribute table does not hold one record per shape");
    }
    const int record_id = field(table.get(), "__ID");
    const int layer_id = field(table.get(), "ID");
    const int order = field(table.get(), "ORDER");
    const int layer = field(table.get(), "__LAYER");

    std::vector<road_record> records;
    for (int i = 0; i < count; ++i) {
        const shape_ptr shape(SHPReadObject(shapes.get(), i));
        if (!shape || shape->nParts != 1) {
            throw std::runtime_error("shape " + std::to_string(i) + " is not a single-part line");
        }
        road_record record;
        for (int v = 0; v < shape->nVertices; ++v) {
            record.vertices.emplace_back(shape->padfX[v], shape->padfY[v]);
        }
        record.record_id = DBFReadIntegerAttribute(table.get(), i, record_id);
        record.layer_id = DBFReadIntegerAttribute(table.get(), i, layer_id);
        record.order = DBFReadIntegerAttribute(table.get(), i, order);
        record.layer = DBFReadStringAttribute(table.get(), i, layer);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace tarvane::testing
