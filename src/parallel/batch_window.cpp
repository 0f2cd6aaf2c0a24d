/*
 * Keeps two tables in step: one entry per batch, and one busy flag per slot. Handing out a batch
 * sets the flag, and either mark_ready or release clears it, depending on whether the batch keeps
 * its slot. holds_slot records which, so a slot is freed once per hand-out.
 */
#include "parallel/batch_window.hpp"

#include <algorithm>

namespace tarvane::parallel {

batch_window::batch_window(std::size_t count, std::size_t workers, std::size_t slots_per_worker)
    : slots_per_worker_(std::max<std::size_t>(slots_per_worker, 1)), entries_(count),
      slot_busy_(std::max<std::size_t>(workers, 1) * slots_per_worker_, 0) {}

std::optional<std::size_t> batch_window::free_slot(std::size_t worker) const {
    // With 4 slots per worker, worker 2 searches slots 8 to 11 and gets the lowest free one.
    const std::size_t first = worker * slots_per_worker_;
    for (std::size_t slot = first; slot < first + slots_per_worker_; ++slot) {
        if (slot_busy_[slot] == 0) {
            return slot;
        }
    }
    return std::nullopt;
}

void batch_window::hand_out(std::size_t batch, std::size_t slot) {
    slot_busy_[slot] = 1;
    entries_[batch] = {slot, false, true};
}

void batch_window::mark_ready(std::size_t batch, bool keeps_slot) {
    batch_entry& produced = entries_[batch];
    produced.ready = true;
    if (!keeps_slot) {
        produced.holds_slot = false;
        slot_busy_[produced.slot] = 0;
    }
}

std::optional<std::size_t> batch_window::slot_of(std::size_t batch) const noexcept {
    const batch_entry& held = entries_[batch];
    return held.holds_slot ? std::optional<std::size_t>(held.slot) : std::nullopt;
}

std::optional<std::size_t> batch_window::release(std::size_t batch) {
    batch_entry& released = entries_[batch];
    released.ready = false;
    // The slot number left in the entry may by now belong to another batch, so its busy flag must
    // not be touched.
    if (!released.holds_slot) {
        return std::nullopt;
    }
    released.holds_slot = false;
    slot_busy_[released.slot] = 0;
    return released.slot;
}

} // namespace tarvane::parallel
