/*
 * Adds fields to a shapelib table and lays out a blank record from the same widths, so both need
 * the same field list.
 */
#include "output/dbf_record.hpp"

namespace tarvane {

bool add_dbf_fields(DBFInfo* table, std::span<const dbf_field> fields) {
    for (const dbf_field& field : fields) {
        // Fields added before a refusal are not removed.
        if (DBFAddField(table, field.name, field.type, field.width, field.decimals) < 0) {
            return false;
        }
    }
    return true;
}

dbf_record::dbf_record(std::span<const dbf_field> fields) {
    std::size_t offset = 1; // after the deletion flag, a blank: not deleted
    fields_.reserve(fields.size() + 1);
    for (const dbf_field& field : fields) {
        fields_.push_back(offset);
        offset += static_cast<std::size_t>(field.width);
    }
    // Gives the last field its end: widths 10 and 32 store 1, 11, 43.
    fields_.push_back(offset);
    bytes_.assign(offset, ' ');
}

} // namespace tarvane
