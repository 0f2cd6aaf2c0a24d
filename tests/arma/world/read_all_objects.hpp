#pragma once

#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace tarvane::testing {

// Every object of a world file, read through the real file source.
inline std::vector<arma::world_object> read_all(const boost::filesystem::path& path) {
    arma::binary_reader reader(arma::io::open_file_reader_source(path));
    arma::world_file_reader world(reader);
    std::vector<arma::world_object> objects;
    arma::world_object object;
    while (world.next_object(object)) {
        objects.push_back(object);
    }
    EXPECT_LT(reader.remaining(), 52u);
    return objects;
}

} // namespace tarvane::testing
