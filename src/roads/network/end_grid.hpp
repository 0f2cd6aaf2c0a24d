#pragma once

#include "roads/geometry/centre_line.hpp"
#include "roads/network/road_network.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvane {

// A few ends, sorted into the square cells of a grid over them, for many
// queries of boxes that mostly hold none of them: a box is answered by the
// cells it meets, each a bit test, and the ends of an occupied cell are
// found without a search (the count of occupied cells before it, kept per
// word of bits, numbers its list). An end at x lies in column
// (x - min x) / side, rounded down, computed in double, which grows with x:
// a box that holds an end meets its cell. A box no wider than about a cell
// is answered by one bit first: whether an end lies in the cell of its
// centre or in one of the eight around it, the only cells where an end
// within a side of the centre can lie.
class end_grid {
public:
    // `ends` must outlive the grid; none may lie at a NaN or infinite
    // position.
    explicit end_grid(const std::vector<const road_end*>& ends);

    // Calls `visit(i)` for every `ends[i]` whose position lies in the closed
    // `box`, in no particular order. A box that meets more cells than there
    // are ends tests every end instead.
    template <typename Visit>
    void for_each_in(const ground_box& box, Visit visit) const {
        if (ends_.empty() || !(box.max_x >= min_x_) || !(box.max_y >= min_y_) ||
            !may_hold_small(box)) {
            return;
        }
        const std::size_t first_column = column_of(box.min_x);
        const std::size_t first_row = row_of(box.min_y);
        if (first_column >= columns_ || first_row >= rows_) {
            return;
        }
        const std::size_t last_column = std::min(column_of(box.max_x), columns_ - 1);
        const std::size_t last_row = std::min(row_of(box.max_y), rows_ - 1);
        const auto report = [&](std::uint32_t i) {
            const double x = ends_[i]->position.x;
            const double y = ends_[i]->position.y;
            if (box.min_x <= x && x <= box.max_x && box.min_y <= y && y <= box.max_y) {
                visit(static_cast<std::size_t>(i));
            }
        };
        if ((last_column - first_column + 1) * (last_row - first_row + 1) > ends_.size()) {
            for (std::uint32_t i = 0; i < ends_.size(); ++i) {
                report(i);
            }
            return;
        }
        // A row's cells are a run of bits, taken a word at a time.
        for (std::size_t row = first_row; row <= last_row; ++row) {
            const std::size_t run_end = row * columns_ + last_column + 1;
            for (std::size_t cell = row * columns_ + first_column; cell < run_end;) {
                const std::size_t word = cell / 64;
                const std::size_t offset = cell % 64;
                const std::size_t count = std::min<std::size_t>(64 - offset, run_end - cell);
                const std::uint64_t run_mask =
                    count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1) << offset;
                for (std::uint64_t set = bits_[word] & run_mask; set != 0; set &= set - 1) {
                    const auto bit = static_cast<std::size_t>(std::countr_zero(set));
                    const std::size_t occupied =
                        occupied_before_[word] +
                        static_cast<std::size_t>(
                            std::popcount(bits_[word] & ((std::uint64_t{1} << bit) - 1)));
                    for (std::uint32_t k = first_end_[occupied]; k < first_end_[occupied + 1];
                         ++k) {
                        report(by_cell_[k]);
                    }
                }
                cell += count;
            }
        }
    }

private:
    // False only for a box at most 1.99 sides wide and high, centred in the
    // grid, with no end in the cells around its centre's: every point of
    // such a box lies less than a side from the centre on either axis, so
    // in a column and a row at most one off the centre's (the margin keeps
    // the rounding of double away from that bound).
    bool may_hold_small(const ground_box& box) const {
        const double width = box.max_x - box.min_x;
        const double height = box.max_y - box.min_y;
        if (!(width * per_side_ <= 1.99 && height * per_side_ <= 1.99)) {
            return true;
        }
        const double column =
            ((static_cast<double>(box.min_x) + box.max_x) / 2.0 - min_x_) * per_side_;
        const double row =
            ((static_cast<double>(box.min_y) + box.max_y) / 2.0 - min_y_) * per_side_;
        if (!(column >= 0.0 && row >= 0.0 && column < static_cast<double>(columns_) &&
              row < static_cast<double>(rows_))) {
            return true;
        }
        const std::size_t cell =
            static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(column);
        return (near_[cell / 64] >> (cell % 64) & 1) != 0;
    }

    std::size_t column_of(double x) const { return cell_of(x, min_x_); }
    std::size_t row_of(double y) const { return cell_of(y, min_y_); }
    // 0 for a coordinate below `min`; `max_cells` beyond the grid.
    std::size_t cell_of(double coordinate, double min) const {
        const double cell = (coordinate - min) * per_side_;
        if (!(cell >= 0.0)) {
            return 0;
        }
        return cell < static_cast<double>(max_cells) ? static_cast<std::size_t>(cell) : max_cells;
    }

    // At most this many cells (a bit each): a grid over a vast extent gets
    // larger cells instead.
    static constexpr std::size_t max_cells = std::size_t{1} << 22;

    const std::vector<const road_end*>& ends_;
    double min_x_ = 0.0;
    double min_y_ = 0.0;
    double per_side_ = 0.0; // cells per metre: the inverse of a power of two, exact
    std::size_t columns_ = 0;
    std::size_t rows_ = 0;
    std::vector<std::uint64_t> bits_;            // a cell's bit is set when an end lies in it
    std::vector<std::uint64_t> near_;            // ... when an end lies in it or in one around it
    std::vector<std::uint32_t> occupied_before_; // per word of bits: occupied cells before it
    std::vector<std::uint32_t> first_end_; // per occupied cell: where its ends begin in by_cell_
    std::vector<std::uint32_t> by_cell_;   // indices into ends_, cell by cell
};

} // namespace tarvane
