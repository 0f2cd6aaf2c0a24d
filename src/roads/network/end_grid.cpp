/*
 * Builds the index that box queries read, by a counting sort of ends into grid cells. The extent
 * and cell size come first, because every cell number depends on them; then the occupancy bits,
 * whose running counts number the occupied cells; last the end indices, grouped by those numbers.
 */
#include "roads/network/end_grid.hpp"

#include <cmath>
#include <limits>

namespace tarvane {

namespace {

// About a road piece's length: a piece's reach then meets a few cells.
constexpr double smallest_side = 32.0;

} // namespace

end_grid::end_grid(const std::vector<const road_end*>& ends) : ends_(ends) {
    if (ends.empty()) {
        return;
    }
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
    min_x_ = std::numeric_limits<double>::infinity();
    min_y_ = std::numeric_limits<double>::infinity();
    for (const road_end* end : ends) {
        min_x_ = std::min<double>(min_x_, end->position.x);
        min_y_ = std::min<double>(min_y_, end->position.y);
        max_x = std::max<double>(max_x, end->position.x);
        max_y = std::max<double>(max_y, end->position.y);
    }
    per_side_ = 1.0 / smallest_side;
    const auto cells_to = [this](double x, double min) {
        return std::floor((x - min) * per_side_) + 1.0;
    };
    // Halving keeps the scale an exact power of two, and the product is taken in double so a vast
    // extent cannot wrap it. An extent of 100000 by 100000 needs 3126 cells a side, over the
    // limit; one halving gives 1563 a side, which fits.
    while (cells_to(max_x, min_x_) * cells_to(max_y, min_y_) > static_cast<double>(max_cells)) {
        per_side_ *= 0.5;
    }
    columns_ = static_cast<std::size_t>(cells_to(max_x, min_x_));
    rows_ = static_cast<std::size_t>(cells_to(max_y, min_y_));

    const auto cell_of_end = [this](const road_end& end) {
        return row_of(end.position.y) * columns_ + column_of(end.position.x);
    };
    bits_.assign((columns_ * rows_ + 63) / 64, 0);
    near_.assign(bits_.size(), 0);
    const auto set = [](std::vector<std::uint64_t>& bits, std::size_t cell) {
        bits[cell / 64] |= std::uint64_t{1} << (cell % 64);
    };
    for (const road_end* end : ends) {
        set(bits_, cell_of_end(*end));
        const std::size_t column = column_of(end->position.x);
        const std::size_t row = row_of(end->position.y);
        for (std::size_t r = row > 0 ? row - 1 : 0; r <= std::min(row + 1, rows_ - 1); ++r) {
            for (std::size_t c = column > 0 ? column - 1 : 0;
                 c <= std::min(column + 1, columns_ - 1); ++c) {
                set(near_, r * columns_ + c);
            }
        }
    }
    occupied_before_.resize(bits_.size());
    std::uint32_t occupied = 0;
    for (std::size_t word = 0; word < bits_.size(); ++word) {
        occupied_before_[word] = occupied;
        occupied += static_cast<std::uint32_t>(std::popcount(bits_[word]));
    }
    // The ends counted per occupied cell, then placed cell by cell.
    const auto occupied_index = [this](std::size_t cell) {
        // Masks the bits under the cell's own, so the sum counts the occupied cells before it.
        const std::uint64_t below = (std::uint64_t{1} << (cell % 64)) - 1;
        return occupied_before_[cell / 64] +
               static_cast<std::size_t>(std::popcount(bits_[cell / 64] & below));
    };
    // Counts go one slot late, so that the running sum turns them into starts: counts 2, 1, 3 are
    // held as 0, 2, 1, 3 and become 0, 2, 3, 6. The extra last slot closes the final cell's range.
    first_end_.assign(occupied + 1, 0);
    for (const road_end* end : ends) {
        ++first_end_[occupied_index(cell_of_end(*end)) + 1];
    }
    for (std::size_t i = 1; i < first_end_.size(); ++i) {
        first_end_[i] += first_end_[i - 1];
    }
    // A separate write cursor per cell, since advancing `first_end_` itself would lose the starts.
    std::vector<std::uint32_t> next(first_end_.begin(), first_end_.end() - 1);
    by_cell_.resize(ends.size());
    for (std::uint32_t i = 0; i < ends.size(); ++i) {
        by_cell_[next[occupied_index(cell_of_end(*ends[i]))]++] = i;
    }
}

} // namespace tarvane
