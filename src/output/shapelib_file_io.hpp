#pragma once

#include "output/shapelib_handles.hpp"
#include "output/staged_outputs.hpp"
#include "platform/directory.hpp"
#include "platform/file_identity.hpp"

#include <memory>
#include <shapefil.h>
#include <string>
#include <vector>

namespace tarvane {

// The file layer under shapelib handles: buffered files (shapelib's own stdio
// layer costs several system calls per shape) that report every failure here.
// Shapelib ignores the results of flushing and closing, and a buffered write
// fails only when its block goes out, so whether the files of a handle were
// written completely is known only from failed(), checked after closing.
//
// Handles made through one object share its failure state; the object must
// outlive them. Files are created as named in the directory given, with the
// bytes shapelib's default layer would write.
class shapelib_file_io {
public:
    // Files in `where`, which outlives this object.
    explicit shapelib_file_io(const platform::directory& where);
    shapelib_file_io(const shapelib_file_io&) = delete;
    shapelib_file_io& operator=(const shapelib_file_io&) = delete;

    // SHPCreateLL: `name` (a name in the directory, with ".shp") and its
    // ".shx" beside it; null when they can't be created.
    shp_handle create_shapefile(const std::string& name, int shape_type);
    // DBFCreate's table, without code page file; null when it can't be created.
    dbf_handle create_table(const std::string& name);

    const platform::directory& where() const noexcept { return *where_; }
    bool failed() const noexcept { return failed_; }
    void set_failed() noexcept { failed_ = true; }

    // Tells `outputs` every file written through this object, as named when
    // opened, and the file it was when last closed: what the commit syncs and
    // puts in place must still be that file.
    void tell_written(staged_outputs& outputs) const;
    // Called when a written file has been closed.
    void record_written(const char* path, const platform::file_identity& identity) noexcept;

private:
    const platform::directory* where_;
    SAHooks hooks_;
    bool failed_ = false;
    struct written_file {
        std::string path;
        platform::file_identity identity;
    };
    std::vector<written_file> written_;
};

} // namespace tarvane
