#pragma once

#include "roads/geometry/portable_math.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvane {

// The sines and cosines of an arc's steps, sin_cos(i * (angle / steps)) for
// i = 0 .. steps, kept for the few arcs met last. The pieces of a road come
// from a few models, whose arcs turn by the same angles in the same steps:
// each of those arcs then costs no sine or cosine at all, where computing
// them took most of the tracing of a long winding road. The values are the
// ones computed for the arc on its own, bit for bit.
class arc_turns {
public:
    // Arcs of more steps than this are not kept (an absurdly small division
    // angle would otherwise keep millions of values): `of` gives nothing.
    static constexpr std::int64_t most_steps_kept = 4096;

    // The turns of an arc of `angle` radians in `steps` steps (at least
    // one), or nothing for one of more steps than are kept. Valid until the
    // next call.
    std::span<const portable::sine_cosine> of(float angle, std::int64_t steps);

private:
    struct arc {
        std::uint32_t angle_bits = 0;
        std::int64_t steps = 0; // 0: holds no arc
        std::vector<portable::sine_cosine> turns;
    };
    std::array<arc, 8> arcs_;
    std::size_t next_ = 0; // the entry replaced next
};

} // namespace tarvane
