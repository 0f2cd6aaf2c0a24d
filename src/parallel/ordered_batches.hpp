#pragma once

#include "parallel/batch_schedule.hpp"
#include "parallel/worker_pool.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace tarvane::parallel {

// How a step of `items` is cut into batches for run_ordered_batches on
// `threads`: with several threads a batch is about a `per_thread`th of a
// thread's share, within `least` .. `most` items, so that every worker gets a
// few and a batch that comes late holds the consumer up briefly, yet its
// hand-over stays cheap beside its work; and each worker may run a few small
// batches ahead of the consumer, rather than wait (each wait and wake-up
// costs both threads a system call), but no more items' worth than two of
// the largest. On one thread: batches of `most`, two slots.
struct batch_sizing {
    std::size_t items_per_batch;
    std::size_t slots_per_worker;
};

inline batch_sizing size_batches(std::size_t items, unsigned threads, std::size_t per_thread,
                                 std::size_t least, std::size_t most) {
    if (threads <= 1) {
        return {most, 2};
    }
    const std::size_t batch = std::clamp<std::size_t>(items / (per_thread * threads), least, most);
    return {batch, std::clamp<std::size_t>(2 * most / batch, 2, 8)};
}

// Parallel work, ordered decisions: `produce(batch, slot)` runs for the
// batches 0 .. count - 1 on the pool's workers, in any order, and
// `consume(batch, slot)` runs on the calling thread for every batch strictly
// in batch order, as soon as that batch is produced. Each worker owns
// `slots_per_worker` slots (made by `make_slot` on the calling thread; two
// unless asked otherwise) and takes the next batch whenever one of them is
// free, so at most that many batches per worker are produced and not yet
// consumed, and a slot is only ever filled by the worker that owns it: what a
// batch left in its slot (memory from that worker's malloc arena) is reused
// or released by the same thread, never contended for by another. With one
// thread, one batch or no idle worker, everything runs on the calling thread,
// one batch after the other; never more workers are used than there are
// batches, nor than `most_workers` (at least one).
//
// A `produce` that returns a bool says whether its batch keeps its slot: a
// batch that put what it left elsewhere (small, say, and where the caller
// keeps something for every batch) returns false, and its slot is free again
// for its worker at once, so that the batches that leave little never hold
// the others back. Such a `consume` takes a pointer to the slot, null for a
// batch that gave its slot back.
//
// A failure is the one a run on one thread would meet: when `produce` fails
// for a batch, no later batch is handed out, the earlier ones are still
// produced and consumed in order, and the earliest failure in batch order
// (the producing of a batch before its consuming) is rethrown here once the
// workers are done.
template <typename MakeSlot, typename Produce, typename Consume>
void run_ordered_batches(worker_pool& pool, std::size_t count, MakeSlot make_slot, Produce produce,
                         Consume consume, std::size_t slots_per_worker = 2,
                         std::size_t most_workers = std::numeric_limits<std::size_t>::max()) {
    using slot_type = std::remove_reference_t<decltype(*make_slot())>;
    constexpr bool gives_slots_back =
        std::is_same_v<std::invoke_result_t<Produce&, std::size_t, slot_type&>, bool>;
    // Produces `batch` into `slot`: whether it keeps the slot.
    const auto produce_into = [&](std::size_t batch, slot_type& slot) {
        if constexpr (gives_slots_back) {
            return produce(batch, slot);
        } else {
            produce(batch, slot);
            return true;
        }
    };
    const auto consume_from = [&](std::size_t batch, slot_type* slot) {
        if constexpr (gives_slots_back) {
            consume(batch, slot);
        } else {
            consume(batch, *slot);
        }
    };
    const auto run_on_caller = [&](slot_type& slot) {
        for (std::size_t batch = 0; batch < count; ++batch) {
            consume_from(batch, produce_into(batch, slot) ? &slot : nullptr);
        }
    };
    if (pool.threads() <= 1 || count <= 1) {
        auto slot = make_slot();
        run_on_caller(*slot);
        return;
    }

    const std::size_t workers =
        std::max<std::size_t>(std::min({std::size_t{pool.threads()}, count, most_workers}), 1);
    slots_per_worker = std::max<std::size_t>(slots_per_worker, 1);
    std::vector<decltype(make_slot())> slots; // worker w owns those from w * slots_per_worker on
    for (std::size_t i = 0; i < workers * slots_per_worker; ++i) {
        slots.push_back(make_slot());
    }
    const auto slot = [&slots](std::size_t index) -> slot_type& { return *slots[index]; };

    batch_schedule schedule(count, workers, slots_per_worker);
    // Declared after what its tasks use: should anything here throw, the
    // tasks end before that goes.
    worker_pool::task_group crew = pool.start(workers, [&](std::size_t worker) {
        while (const auto handed = schedule.next(worker)) {
            bool keeps_slot = true;
            try {
                keeps_slot = produce_into(handed->batch, slot(handed->slot));
            } catch (...) {
                schedule.produce_failed(handed->batch, std::current_exception());
                continue;
            }
            schedule.produced(handed->batch, keeps_slot);
        }
    });
    if (crew.size() == 0) {
        run_on_caller(slot(0)); // every worker is busy beside the caller
        return;
    }
    for (std::size_t batch = 0; batch < count; ++batch) {
        const auto filled = schedule.wait_for(batch);
        if (!filled) {
            break;
        }
        try {
            consume_from(batch, filled->slot ? &slot(*filled->slot) : nullptr);
        } catch (...) {
            schedule.consume_failed(batch, std::current_exception());
            break;
        }
        schedule.consumed(batch);
    }
    schedule.stop(); // workers still waiting for a slot end now
    crew.wait();
    schedule.rethrow_failure();
}

// `run(batch)` for the batches 0 .. count - 1 on the pool's workers, as
// run_ordered_batches produces them, for work whose batches write only places
// of their own and leave nothing to consume. Returns once every batch has
// run; a failure is that of the earliest batch that failed.
template <typename Run>
void run_batches(worker_pool& pool, std::size_t count, Run run) {
    struct no_slot {};
    run_ordered_batches(
        pool, count, [] { return std::make_unique<no_slot>(); },
        [&run](std::size_t batch, no_slot&) { run(batch); }, [](std::size_t, no_slot&) {});
}

} // namespace tarvane::parallel
