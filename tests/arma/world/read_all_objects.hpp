#pragma once

#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/io/mapped_file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"
#include "support/read_error.hpp"

#include <cstring>
#include <exception>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tarvane::testing {

inline std::vector<arma::world_object> read_all(std::unique_ptr<arma::io::reader_source> source) {
    arma::binary_reader reader(std::move(source));
    arma::world_file_reader world(reader);
    std::vector<arma::world_object> objects;
    arma::world_object object;
    while (world.next_object(object)) {
        objects.push_back(object);
    }
    EXPECT_LT(reader.remaining(), 52u);
    return objects;
}

// The kind and message of an error a reader threw.
inline std::string describe(const std::exception_ptr& error) {
    return read_error_of([&] { std::rethrow_exception(error); });
}

// Every object of a world file, or the error reading it ends with. The file
// is read twice, copied and mapped; the mapped read lends one page at a time,
// so that records cross its windows everywhere. Both must agree.
inline std::vector<arma::world_object> read_all(const std::filesystem::path& path) {
    std::vector<arma::world_object> results[2];
    std::exception_ptr errors[2];
    for (int mapped = 0; mapped < 2; ++mapped) {
        try {
            results[mapped] =
                read_all(mapped != 0 ? arma::io::open_mapped_file_reader_source(path, 4096)
                                     : arma::io::open_file_reader_source(path));
        } catch (const arma::format_exception&) {
            errors[mapped] = std::current_exception();
        }
    }
    if (errors[0] || errors[1]) {
        EXPECT_TRUE(errors[0] && errors[1] && describe(errors[0]) == describe(errors[1]))
            << "copied and mapped reads end differently";
        std::rethrow_exception(errors[0] ? errors[0] : errors[1]);
    }
    EXPECT_EQ(results[0].size(), results[1].size());
    for (std::size_t i = 0; i < results[0].size() && i < results[1].size(); ++i) {
        const arma::world_object& a = results[0][i];
        const arma::world_object& b = results[1][i];
        EXPECT_TRUE(std::memcmp(a.transform.data(), b.transform.data(), sizeof a.transform) == 0 &&
                    a.id == b.id && a.model_path == b.model_path)
            << "object " << i << " differs between copied and mapped reads";
    }
    return results[0];
}

} // namespace tarvane::testing
