#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tarvane::parallel {

// Which batch is in which slot, for batches handed out to workers and not yet
// consumed. Worker w owns the slots w * slots_per_worker ..
// (w + 1) * slots_per_worker - 1, and a batch is only ever put in a slot of
// the worker producing it. The batches held at once number at most the
// slots, so batch b's entry is b % slots. Not synchronised: its user locks.
class batch_window {
public:
    batch_window(std::size_t workers, std::size_t slots_per_worker);

    std::size_t slots() const noexcept { return slot_busy_.size(); }
    std::size_t owner(std::size_t slot) const noexcept { return slot / slots_per_worker_; }

    // A slot of `worker` that holds no batch.
    std::optional<std::size_t> free_slot(std::size_t worker) const;

    // `batch` is being produced into `slot`, which was free.
    void hand_out(std::size_t batch, std::size_t slot);
    // `batch` is produced: ready to be consumed.
    void mark_ready(std::size_t batch);
    bool ready(std::size_t batch) const noexcept { return entry(batch).ready; }
    std::size_t slot_of(std::size_t batch) const noexcept { return entry(batch).slot; }
    // `batch` is consumed, and its slot free again. Returns the slot.
    std::size_t release(std::size_t batch);

private:
    struct batch_entry {
        std::size_t slot = 0;
        bool ready = false;
    };
    const batch_entry& entry(std::size_t batch) const noexcept {
        return entries_[batch % entries_.size()];
    }
    batch_entry& entry(std::size_t batch) noexcept { return entries_[batch % entries_.size()]; }

    std::size_t slots_per_worker_;
    std::vector<batch_entry> entries_; // by batch % slots
    std::vector<char> slot_busy_;      // by slot: holds a batch not yet consumed
};

} // namespace tarvane::parallel
