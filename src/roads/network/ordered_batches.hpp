#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarvane {

// Parallel work, ordered decisions: `produce(batch, slot)` runs for the
// batches 0 .. count - 1 on `threads` worker threads, in any order, and
// `consume(batch, slot)` runs on the calling thread for every batch strictly
// in batch order, as soon as that batch is produced. Each worker owns
// `slots_per_worker` slots (made by `make_slot`; two unless asked otherwise)
// and takes the next batch whenever one of them is free, so at most that many
// batches per worker are produced and not yet consumed, and a slot is only ever filled by the
// thread that owns it: what a batch left in its slot (memory from that worker's malloc arena) is
// reused or released by the same thread, never contended for by another. With one thread (or one
// batch) everything runs on the calling thread, one batch after the other, and no thread is
// started; never more workers are started than there are batches.
//
// The first exception of `produce` or `consume` stops the work: batches
// being produced finish, the workers end, and the exception is rethrown here.
template <typename MakeSlot, typename Produce, typename Consume>
void run_ordered_batches(unsigned threads, std::size_t count, MakeSlot make_slot, Produce produce,
                         Consume consume, std::size_t slots_per_worker = 2) {
    using slot_type = std::remove_reference_t<decltype(*make_slot())>;
    if (threads <= 1 || count <= 1) {
        auto slot = make_slot();
        for (std::size_t batch = 0; batch < count; ++batch) {
            produce(batch, *slot);
            consume(batch, *slot);
        }
        return;
    }

    // A worker beyond the number of batches would only be started and joined.
    if (count < threads) {
        threads = static_cast<unsigned>(count);
    }
    slots_per_worker = std::max<std::size_t>(slots_per_worker, 1);
    const std::size_t window = slots_per_worker * static_cast<std::size_t>(threads);
    std::vector<decltype(make_slot())> slots; // worker w owns those from w * slots_per_worker on
    for (std::size_t i = 0; i < window; ++i) {
        slots.push_back(make_slot());
    }
    // The batches handed out and not yet consumed hold one slot each, so
    // they number at most `window`: batch b's entry is b % window.
    std::vector<std::size_t> slot_of(window, 0);
    std::vector<char> ready(window, 0);
    std::vector<char> busy(window, 0); // by slot: holds a batch not yet consumed

    std::mutex mutex;
    std::condition_variable produced;                    // a batch is ready, or the work stopped
    std::vector<std::condition_variable> freed(threads); // by worker: a slot of its own is free
    std::size_t next = 0;                                // the next batch to hand to a worker
    bool stopped = false;
    std::exception_ptr failure;

    auto stop = [&](std::exception_ptr error) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) {
            failure = error;
        }
        stopped = true;
        produced.notify_all();
        for (std::condition_variable& worker : freed) {
            worker.notify_all();
        }
    };

    auto work = [&](std::size_t worker) {
        const std::size_t own = worker * slots_per_worker;
        auto free_slot = [&]() -> std::size_t {
            for (std::size_t s = own; s < own + slots_per_worker; ++s) {
                if (busy[s] == 0) {
                    return s;
                }
            }
            return window;
        };
        for (;;) {
            std::size_t batch = 0;
            std::size_t slot = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                freed[worker].wait(
                    lock, [&] { return stopped || next >= count || free_slot() != window; });
                if (stopped || next >= count) {
                    return;
                }
                slot = free_slot();
                busy[slot] = 1;
                batch = next++;
                slot_of[batch % window] = slot;
            }
            try {
                produce(batch, static_cast<slot_type&>(*slots[slot]));
            } catch (...) {
                stop(std::current_exception());
                return;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            ready[batch % window] = 1;
            produced.notify_one(); // the consumer is the only one waiting for it
        }
    };

    {
        std::vector<std::jthread> workers;
        workers.reserve(threads);
        // Fewer workers than asked for when the system refuses more threads
        // (their slots stay unused); none at all, and the calling thread does
        // the work alone.
        for (unsigned i = 0; i < threads; ++i) {
            try {
                workers.emplace_back(work, static_cast<std::size_t>(i));
            } catch (const std::system_error&) {
                break;
            }
        }
        if (workers.empty()) {
            for (std::size_t batch = 0; batch < count; ++batch) {
                produce(batch, static_cast<slot_type&>(*slots.front()));
                consume(batch, static_cast<slot_type&>(*slots.front()));
            }
            return;
        }
        try {
            for (std::size_t batch = 0; batch < count; ++batch) {
                std::size_t slot = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    produced.wait(lock, [&] { return stopped || ready[batch % window] != 0; });
                    if (stopped) {
                        break;
                    }
                    slot = slot_of[batch % window];
                }
                consume(batch, static_cast<slot_type&>(*slots[slot]));
                const std::lock_guard<std::mutex> lock(mutex);
                ready[batch % window] = 0;
                busy[slot] = 0;
                freed[slot / slots_per_worker].notify_one(); // its owner may take a batch
            }
        } catch (...) {
            stop(std::current_exception());
        }
        // Workers still waiting for a slot end now.
        stop(nullptr);
        // The workers are joined here, before the slots they use go away.
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// `run(batch)` for the batches 0 .. count - 1 on `threads` worker threads,
// as run_ordered_batches produces them, for work whose batches write only
// places of their own and leave nothing to consume. Returns once every batch
// has run.
template <typename Run>
void run_batches(unsigned threads, std::size_t count, Run run) {
    struct no_slot {};
    run_ordered_batches(
        threads, count, [] { return std::make_unique<no_slot>(); },
        [&run](std::size_t batch, no_slot&) { run(batch); }, [](std::size_t, no_slot&) {});
}

} // namespace tarvane
