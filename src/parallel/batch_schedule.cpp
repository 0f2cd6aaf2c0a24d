/*
 * Hands numbered batches to workers and passes them in order to one consumer, with all state under
 * one mutex. A worker calls next, then produced or produce_failed; the consumer calls wait_for,
 * then consumed or consume_failed, in ascending batch order. The window tracks the slots, while
 * next_ and end_ bound what may still be handed out. Stopping and failing both end the run by
 * lowering end_.
 */
#include "parallel/batch_schedule.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tarvane::parallel {

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

} // namespace

// A worker is woken once half its slots, rounded down, have been freed: 8 slots give a wake_at_ of
// 4, and 2 or 3 give 1.
batch_schedule::batch_schedule(std::size_t count, std::size_t workers, std::size_t slots_per_worker)
    : freed_(std::max<std::size_t>(workers, 1)), freed_unannounced_(freed_.size(), 0),
      wake_at_(std::max<std::size_t>(slots_per_worker / 2, 1)), awaited_(none),
      window_(count, workers, slots_per_worker), end_(count), failure_order_(none) {}

std::optional<batch_schedule::handout> batch_schedule::next(std::size_t worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<std::size_t> slot;
    freed_[worker].wait(lock, [&] {
        // The end is tested before a slot is sought, so a worker whose slots are all full still
        // leaves once the hand-out ends.
        if (next_ >= end_) {
            return true;
        }
        slot = window_.free_slot(worker);
        return slot.has_value();
    });
    if (next_ >= end_) {
        return std::nullopt;
    }
    const std::size_t batch = next_++;
    window_.hand_out(batch, *slot);
    return handout{batch, *slot};
}

void batch_schedule::produced(std::size_t batch, bool keeps_slot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    window_.mark_ready(batch, keeps_slot);
    if (batch == awaited_) {
        produced_.notify_one(); // the consumer is the only one waiting for it
    }
}

void batch_schedule::produce_failed(std::size_t batch, std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Batch 3 has order 6 for its producing and 7 for its consuming, both below the 8 of batch 4's
    // producing.
    keep_failure(2 * batch, std::move(failure));
    end_hand_out(batch);
    produced_.notify_one();
}

std::optional<batch_schedule::ready_batch> batch_schedule::wait_for(std::size_t batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Every batch before this one was consumed: a failure kept at or before
    // its producing is that of this very batch.
    const auto can_go_on = [&] { return window_.ready(batch) || failure_order_ <= 2 * batch; };
    if (!can_go_on()) {
        // A worker may be asleep with fewer than wake_at_ slots freed. Without this wake-up it
        // could sleep on while the consumer waits for a batch that nobody has taken.
        wake_deferred_owners();
        awaited_ = batch;
        produced_.wait(lock, can_go_on);
        awaited_ = none;
    }
    if (!window_.ready(batch)) {
        return std::nullopt;
    }
    return ready_batch{window_.slot_of(batch)};
}

void batch_schedule::consumed(std::size_t batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::optional<std::size_t> freed = window_.release(batch);
    if (!freed) {
        return; // its slot was freed when it was produced
    }
    const std::size_t owner = window_.owner(*freed);
    if (++freed_unannounced_[owner] >= wake_at_) {
        freed_unannounced_[owner] = 0;
        freed_[owner].notify_one(); // its owner may take batches
    }
}

void batch_schedule::wake_deferred_owners() {
    for (std::size_t worker = 0; worker < freed_.size(); ++worker) {
        if (freed_unannounced_[worker] != 0) {
            freed_unannounced_[worker] = 0;
            freed_[worker].notify_one();
        }
    }
}

void batch_schedule::consume_failed(std::size_t batch, std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    keep_failure(2 * batch + 1, std::move(failure));
    end_hand_out(next_);
}

void batch_schedule::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    end_hand_out(next_);
}

void batch_schedule::rethrow_failure() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) {
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
}

void batch_schedule::keep_failure(std::size_t order, std::exception_ptr failure) {
    if (order < failure_order_) {
        failure_order_ = order;
        failure_ = std::move(failure);
    }
}

void batch_schedule::end_hand_out(std::size_t end) {
    // The end only moves down, so a later stop cannot bring back batches that an earlier failure
    // cut off.
    end_ = std::min(end_, end);
    for (std::condition_variable& worker : freed_) {
        worker.notify_all();
    }
}

} // namespace tarvane::parallel
