// Fuzzes the P3D reader together with the road-model derivation: the input is
// a model file, read and turned into a road model as the model library does.

#include "arma/exceptions.hpp"
#include "roads/library/road_model.hpp"
#include "support/temp_dir.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tarvane::testing::temp_dir directory;
    const auto model_file = directory / "piece.p3d";
    tarvane::testing::write_file(model_file,
                                 std::string(reinterpret_cast<const char*>(data), size));
    try {
        const auto model = tarvane::read_road_model(model_file, "roads\\piece.p3d");
        if (model && (model->elements.empty() || model->elements.size() > 3)) {
            __builtin_trap();
        }
    } catch (const arma::format_exception&) {
    }
    return 0;
}
