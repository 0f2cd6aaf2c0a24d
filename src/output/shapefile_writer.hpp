#pragma once

#include "output/dbf_record.hpp"
#include "output/shapelib_file_io.hpp"
#include "output/shapelib_handles.hpp"
#include "output/staged_outputs.hpp"

#include <shapefil.h>
#include <span>
#include <string>

namespace tarvane {

// What a shapefile's failures are reported as: its .shp/.shx and its table,
// when they cannot be created and when they cannot be written.
struct shapefile_messages {
    const char* create_shapes;
    const char* create_table;
    const char* write_shapes;
    const char* write_table;
};

// A shapefile and its attribute table at their temporary names, written a
// shape and its record at a time through buffered files. Every failure ends
// in an output_error with the message of the file at fault; whether the files
// were written whole is known once they are closed.
class shapefile_writer {
public:
    // `base` is the temporary name without extension, in `where`, which
    // outlives the writer.
    shapefile_writer(const platform::directory& where, const std::string& base, int shape_type,
                     std::span<const dbf_field> fields, const shapefile_messages& messages);
    shapefile_writer(const shapefile_writer&) = delete;
    shapefile_writer& operator=(const shapefile_writer&) = delete;

    // The record that write_record() hands over; its fields keep their
    // bytes from one record to the next.
    dbf_record& record() noexcept { return record_; }

    // Appends `shape` and returns its record number, under which its record
    // is then written.
    int write_shape(SHPObject& shape);
    void write_record(int index);

    // Closes the shapefile, then the table; both must have been written
    // whole. The files written are told to `outputs`.
    void close(staged_outputs& outputs);

private:
    shapefile_messages messages_;
    // The file layers outlive their handles.
    shapelib_file_io shapefile_io_;
    shapelib_file_io table_io_;
    shp_handle shapefile_;
    dbf_handle table_;
    dbf_record record_;
};

} // namespace tarvane
