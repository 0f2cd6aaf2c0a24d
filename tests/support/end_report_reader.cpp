#include "support/end_report_reader.hpp"

#include "output/shapelib_handles.hpp"

#include <shapefil.h>
#include <stdexcept>

namespace tarvane::testing {

namespace {

int field(DBFHandle table, const char* name) {
    const int index = DBFGetFieldIndex(table, name);
    if (index < 0) {
        throw std::runtime_error(std::string("the end report has no field ") + name);
    }
    return index;
}

} // namespace

std::vector<end_record> read_end_report(const boost::filesystem::path& base) {
    const shp_handle shapes(SHPOpen((base.string() + ".shp").c_str(), "rb"));
    const dbf_handle table(DBFOpen((base.string() + ".dbf").c_str(), "rb"));
    if (!shapes || !table) {
        throw std::runtime_error("cannot open the end report " + base.string());
    }
    int count = 0;
    int type = 0;
    SHPGetInfo(shapes.get(), &count, &type, nullptr, nullptr);
    if (type != SHPT_POINT) {
        throw std::runtime_error("the end report does not hold points");
    }
    if (DBFGetRecordCount(table.get()) != count) {
        throw std::runtime_error("the end report does not hold one record per point");
    }
    const int kind = field(table.get(), "KIND");
    const int layer = field(table.get(), "LAYER");
    const int other = field(table.get(), "OTHER");
    const int ends = field(table.get(), "ENDS");
    const int near = field(table.get(), "NEAR");
    const int model = field(table.get(), "MODEL");
    const int object = field(table.get(), "OBJECT");

    std::vector<end_record> records;
    for (int i = 0; i < count; ++i) {
        const shape_ptr shape(SHPReadObject(shapes.get(), i));
        if (!shape || shape->nVertices != 1) {
            throw std::runtime_error("shape " + std::to_string(i) + " is not a single point");
        }
        end_record record;
        record.x = shape->padfX[0];
        record.y = shape->padfY[0];
        record.kind = DBFReadStringAttribute(table.get(), i, kind);
        record.layer = DBFReadStringAttribute(table.get(), i, layer);
        record.other = DBFReadStringAttribute(table.get(), i, other);
        record.ends = DBFReadIntegerAttribute(table.get(), i, ends);
        if (!DBFIsAttributeNULL(table.get(), i, near)) {
            record.near = DBFReadDoubleAttribute(table.get(), i, near);
        }
        record.model = DBFReadStringAttribute(table.get(), i, model);
        record.object = DBFReadDoubleAttribute(table.get(), i, object);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace tarvane::testing
