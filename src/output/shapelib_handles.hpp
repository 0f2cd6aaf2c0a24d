#pragma once

#include <memory>
#include <shapefil.h>

namespace tarvane {

// Owning handles for shapelib's files and shape objects.
struct shp_closer {
    void operator()(SHPInfo* handle) const noexcept { SHPClose(handle); }
};
struct dbf_closer {
    void operator()(DBFInfo* handle) const noexcept { DBFClose(handle); }
};
using shp_handle = std::unique_ptr<SHPInfo, shp_closer>;
using dbf_handle = std::unique_ptr<DBFInfo, dbf_closer>;

struct shape_deleter {
    void operator()(SHPObject* shape) const noexcept { SHPDestroyObject(shape); }
};
// A shapelib shape object, released with SHPDestroyObject.
using shape_ptr = std::unique_ptr<SHPObject, shape_deleter>;

} // namespace tarvane
