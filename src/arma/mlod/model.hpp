#pragma once

#include "arma/io/binary_reader.hpp"
#include "arma/mlod/lod.hpp"

#include <map>
#include <memory>

namespace arma::mlod {

// An editable ("MLOD") P3D model: its levels of detail by resolution,
// ascending. Resolutions are unique keys (0.0 and -0.0 are the same key) and
// never NaN: `read` refuses a NaN resolution, which has no place in the order.
struct model {
    std::map<float, std::shared_ptr<lod>> lods;

    // Reads a whole P3D file from the start. Throws arma::format_exception for
    // structural errors and the reader's truncation exceptions for a file cut
    // short; the model is then to be discarded.
    void read(binary_reader& reader);
};

} // namespace arma::mlod
