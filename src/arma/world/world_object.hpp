#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace arma {

// One placed object of a world file.
struct world_object {
    // 4 rows of 3 floats: the world images of the model's x, y and z axes,
    // then the position. A model point (x, y, z) lies at
    // x*row0 + y*row1 + z*row2 + row3; on the ground plane (world x east,
    // world z north) that is x*T[0] + z*T[6] + T[9], x*T[2] + z*T[8] + T[11].
    std::array<float, 12> transform{};
    std::uint32_t id = 0;
    // As stored: 8-bit characters, backslash separators, no terminator.
    std::string model_path;
};

// The same record where the reader holds it: its path stays valid until
// the next record is read.
struct world_object_view {
    std::array<float, 12> transform{};
    std::uint32_t id = 0;
    std::string_view model_path;
};

static_assert(sizeof(std::array<float, 12>) == 48);

} // namespace arma
