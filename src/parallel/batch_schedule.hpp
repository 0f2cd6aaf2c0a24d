#pragma once

#include "parallel/batch_window.hpp"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace tarvane::parallel {

// The shared state of an ordered run of batches 0 .. count - 1: workers take
// the next batch whenever a slot of their own is free and say when it is
// produced; one consumer waits for each batch in order and frees its slot.
//
// A failure ends the run as a run on one thread would end it, whatever thread
// met it first: when batch b fails to be produced, no batch after it is
// handed out any more, while those before it are still produced and
// consumed; the failure kept is the earliest in batch order, the producing
// of a batch coming before its consuming.
class batch_schedule {
public:
    batch_schedule(std::size_t count, std::size_t workers, std::size_t slots_per_worker);

    batch_schedule(const batch_schedule&) = delete;
    batch_schedule& operator=(const batch_schedule&) = delete;

    struct handout {
        std::size_t batch;
        std::size_t slot;
    };

    // For `worker`: the next batch and the slot of its own to produce it
    // into, once one is free; none once no batch is left to hand out.
    std::optional<handout> next(std::size_t worker);
    // Unless `keeps_slot`, what the batch left is kept outside its slot,
    // which is free again for its worker at once.
    void produced(std::size_t batch, bool keeps_slot = true);
    void produce_failed(std::size_t batch, std::exception_ptr failure);

    // For the consumer, once `batch` is produced: the slot it holds, none
    // when it gave its slot back.
    struct ready_batch {
        std::optional<std::size_t> slot;
    };
    // Nothing when `batch` failed to be produced.
    std::optional<ready_batch> wait_for(std::size_t batch);
    // Frees the slot of `batch`, if it still holds one, for its worker.
    void consumed(std::size_t batch);
    // Also stops the run.
    void consume_failed(std::size_t batch, std::exception_ptr failure);

    // No batch is handed out any more; workers waiting for a slot give up.
    void stop();

    // Rethrows the failure kept, if any.
    void rethrow_failure();

private:
    // `order` is 2 * batch for a produce, one more for a consume.
    void keep_failure(std::size_t order, std::exception_ptr failure);
    void end_hand_out(std::size_t end);

    void wake_deferred_owners();

    std::mutex mutex_;
    std::condition_variable produced_;           // for the consumer
    std::vector<std::condition_variable> freed_; // by worker: a slot of its own is free
    // By worker: slots freed since it was last woken for them. A worker
    // waiting for a slot is woken once enough of its slots are free to
    // produce several batches in a row, or when the consumer is about to
    // wait itself: each wake-up costs both threads a system call.
    std::vector<std::size_t> freed_unannounced_;
    std::size_t wake_at_; // slots freed that wake their owner
    std::size_t awaited_; // the batch the consumer waits for, if any
    batch_window window_;
    std::size_t next_ = 0; // the next batch to hand out
    std::size_t end_;      // the batches from here on are not handed out
    std::size_t failure_order_;
    std::exception_ptr failure_;
};

} // namespace tarvane::parallel
