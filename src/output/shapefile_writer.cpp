/*
 * Sends shapes and table records through two separate file layers, so that a failure carries the
 * message of the file it struck. The index from write_shape() goes to write_record(), which ties a
 * record to its shape, and close() comes last.
 */
#include "output/shapefile_writer.hpp"

#include "output/output_error.hpp"

namespace tarvane {

shapefile_writer::shapefile_writer(const platform::directory& where, const std::string& base,
                                   int shape_type, std::span<const dbf_field> fields,
                                   const shapefile_messages& messages)
    : messages_(messages), shapefile_io_(where), table_io_(where),
      shapefile_(shapefile_io_.create_shapefile(base + ".shp", shape_type)), record_(fields) {
    if (!shapefile_ || shapefile_io_.failed()) {
        throw output_error(messages_.create_shapes);
    }
    table_ = table_io_.create_table(base + ".dbf");
    if (!table_ || table_io_.failed()) {
        throw output_error(messages_.create_table);
    }
    if (!add_dbf_fields(table_.get(), fields)) {
        throw output_error(messages_.create_table);
    }
}

int shapefile_writer::write_shape(SHPObject& shape) {
    // The -1 appends a new shape. failed() is sticky, so a throw here can stem from an earlier
    // shape's block.
    const int index = SHPWriteObject(shapefile_.get(), -1, &shape);
    if (index < 0 || shapefile_io_.failed()) {
        throw output_error(messages_.write_shapes);
    }
    return index;
}

void shapefile_writer::write_record(int index) {
    // Failed writes of the buffered file show in table_io_.
    if (!DBFWriteTuple(table_.get(), index, record_.data()) || table_io_.failed()) {
        throw output_error(messages_.write_table);
    }
}

void shapefile_writer::close(staged_outputs& outputs) {
    // Closing sends out the last buffered blocks, so failed() is conclusive only after the reset.
    shapefile_.reset();
    if (shapefile_io_.failed()) {
        throw output_error(messages_.write_shapes);
    }
    table_.reset();
    if (table_io_.failed()) {
        throw output_error(messages_.write_table);
    }
    // Files are recorded as they close, so this must follow both resets.
    shapefile_io_.tell_written(outputs);
    table_io_.tell_written(outputs);
}

} // namespace tarvane
