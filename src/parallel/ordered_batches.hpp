#pragma once

#include "parallel/batch_schedule.hpp"
#include "parallel/worker_pool.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

namespace tarvane::parallel {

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
// batches.
//
// A failure is the one a run on one thread would meet: when `produce` fails
// for a batch, no later batch is handed out, the earlier ones are still
// produced and consumed in order, and the earliest failure in batch order
// (the producing of a batch before its consuming) is rethrown here once the
// workers are done.
template <typename MakeSlot, typename Produce, typename Consume>
void run_ordered_batches(worker_pool& pool, std::size_t count, MakeSlot make_slot, Produce produce,
                         Consume consume, std::size_t slots_per_worker = 2) {
    using slot_type = std::remove_reference_t<decltype(*make_slot())>;
    const auto run_on_caller = [&](slot_type& slot) {
        for (std::size_t batch = 0; batch < count; ++batch) {
            produce(batch, slot);
            consume(batch, slot);
        }
    };
    if (pool.threads() <= 1 || count <= 1) {
        auto slot = make_slot();
        run_on_caller(*slot);
        return;
    }

    const std::size_t workers = std::min<std::size_t>(pool.threads(), count);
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
            try {
                produce(handed->batch, slot(handed->slot));
            } catch (...) {
                schedule.produce_failed(handed->batch, std::current_exception());
                continue;
            }
            schedule.produced(handed->batch);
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
            consume(batch, slot(*filled));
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
