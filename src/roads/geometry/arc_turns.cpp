#include "roads/geometry/arc_turns.hpp"

#include <bit>

namespace tarvane {

std::span<const portable::sine_cosine> arc_turns::of(float angle, std::int64_t steps) {
    if (steps > most_steps_kept) {
        return {};
    }
    // By the angle's bits: one arc's angle and its negation (the same model
    // passed the other way) are arcs of their own.
    const auto bits = std::bit_cast<std::uint32_t>(angle);
    for (const arc& known : arcs_) {
        if (known.steps == steps && known.angle_bits == bits) {
            return known.turns;
        }
    }
    arc& made = arcs_[next_];
    next_ = (next_ + 1) % arcs_.size();
    made.angle_bits = bits;
    made.steps = steps;
    made.turns.clear();
    // As the arc is drawn without the table: the same step, the same products.
    const double step = static_cast<double>(angle) / static_cast<double>(steps);
    for (std::int64_t i = 0; i <= steps; ++i) {
        made.turns.push_back(portable::sin_cos(static_cast<double>(i) * step));
    }
    return made.turns;
}

} // namespace tarvane
