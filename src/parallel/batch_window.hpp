#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tarvane::parallel {

// Which batch is in which slot, for batches handed out to workers and not yet
// consumed. Worker w owns the slots w * slots_per_worker ..
// (w + 1) * slots_per_worker - 1, and a batch is only ever put in a slot of
// the worker producing it. A batch may give its slot back once produced,
// when what it left is kept elsewhere: such batches hold no slot, and any
// number of them may wait to be consumed. Not synchronised: its user locks.
class batch_window {
public:
    batch_window(std::size_t count, std::size_t workers, std::size_t slots_per_worker);

    std::size_t slots() const noexcept { return slot_busy_.size(); }
    std::size_t owner(std::size_t slot) const noexcept { return slot / slots_per_worker_; }

    // A slot of `worker` that holds no batch.
    std::optional<std::size_t> free_slot(std::size_t worker) const;

    // `batch` is being produced into `slot`, which was free.
    void hand_out(std::size_t batch, std::size_t slot);
    // `batch` is produced: ready to be consumed. Unless it keeps its slot,
    // the slot is free again at once.
    void mark_ready(std::size_t batch, bool keeps_slot);
    bool ready(std::size_t batch) const noexcept { return entries_[batch].ready; }
    // Nothing for a batch that gave its slot back.
    std::optional<std::size_t> slot_of(std::size_t batch) const noexcept;
    // `batch` is consumed, and its slot, if it still held one, free again.
    // Returns that slot.
    std::optional<std::size_t> release(std::size_t batch);

private:
    struct batch_entry {
        std::size_t slot = 0;
        bool ready = false;
        bool holds_slot = false;
    };

    std::size_t slots_per_worker_;
    std::vector<batch_entry> entries_; // by batch
    std::vector<char> slot_busy_;      // by slot: holds a batch not yet consumed
};

} // namespace tarvane::parallel
