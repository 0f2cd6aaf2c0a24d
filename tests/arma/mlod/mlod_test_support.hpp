#pragma once

#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/mlod/model.hpp"
#include "support/p3d_writer.hpp"
#include "support/read_error.hpp"
#include "support/temp_dir.hpp"

#include <string>

namespace mlod_test {

inline constexpr const char* field_message = "A field in the file exceeds the end of the file.";
inline constexpr const char* size_message =
    "A size field in the file specified a length that exceeds the end of the file.";

// Reads P3D bytes through a file, as the tool does.
inline arma::mlod::model read_model(const std::string& bytes) {
    tarvane::testing::temp_dir dir;
    tarvane::testing::write_file(dir / "model.p3d", bytes);
    arma::binary_reader reader(arma::io::open_file_reader_source(dir / "model.p3d"));
    arma::mlod::model read;
    read.read(reader);
    return read;
}

inline arma::mlod::model read_model(const tarvane::testing::p3d_model& description) {
    return read_model(tarvane::testing::p3d_file_bytes(description));
}

// The message reading the bytes fails with, prefixed by the kind of failure
// ("field: ", "size: ", "format: "), or "" when they read.
inline std::string read_error(const std::string& bytes) {
    return tarvane::testing::read_error_of([&] { read_model(bytes); });
}

inline std::string read_error(const tarvane::testing::p3d_model& description) {
    return read_error(tarvane::testing::p3d_file_bytes(description));
}

// A model of one lod.
inline tarvane::testing::p3d_model one_lod(tarvane::testing::p3d_lod lod) {
    tarvane::testing::p3d_model description;
    description.lods.push_back(std::move(lod));
    return description;
}

inline std::string format(const std::string& message) {
    return "format: " + message;
}

} // namespace mlod_test
