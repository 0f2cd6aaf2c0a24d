#include "arma/mlod/model.hpp"

#include "arma/exceptions.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace arma::mlod {

namespace {

constexpr std::uint32_t mlod_version = 257;
// Files converted back from the binarized form carry the bits of 1.1f here.
constexpr std::uint32_t debinarized_version = std::bit_cast<std::uint32_t>(1.1f);

} // namespace

void model::read(binary_reader& reader) {
    char signature[4];
    std::uint32_t version = 0;
    std::uint32_t lod_count = 0;
    reader.read_value(signature);
    reader.read_value(version);
    reader.read_value(lod_count);

    if (std::memcmp(signature, "ODOL", 4) == 0) {
        throw format_exception("Binarized \".p3d\" files are not supported by the reader.");
    }
    if (std::memcmp(signature, "MLOD", 4) != 0) {
        throw format_exception("The file is not a valid or supported \".p3d\" file format.");
    }
    if (version == debinarized_version) {
        throw format_exception(
            "Refusing to decode an OdolExplorer debinarized \".p3d\" on principal.");
    }
    if (version != mlod_version) {
        throw format_exception("The \".p3d\" file version is not supported.");
    }

    for (std::uint32_t i = 0; i < lod_count; ++i) {
        auto read_lod = std::make_shared<lod>();
        read_lod->read(reader);
        // NaN is unordered against every key: in the map it would count as
        // equal to any resolution and break the map's ordering.
        if (std::isnan(read_lod->resolution)) {
            throw format_exception(
                "A lod in the \".p3d\" file has a resolution that is not a number.");
        }
        if (lods.find(read_lod->resolution) != lods.end()) {
            throw format_exception("The \".p3d\" file has multiple lods with the same resolution.");
        }
        lods.emplace(read_lod->resolution, std::move(read_lod));
    }
}

} // namespace arma::mlod
