#pragma once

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
// in batch order, as soon as that batch is produced. At most two batches per
// worker are produced and not yet consumed, so memory stays bounded by the
// slots (made by `make_slot`, reused from batch to batch, and each used by one
// thread at a time). With one thread (or one batch) everything runs on the
// calling thread, one batch after the other, and no thread is started.
//
// The first exception of `produce` or `consume` stops the work: batches
// being produced finish, the workers end, and the exception is rethrown here.
template <typename MakeSlot, typename Produce, typename Consume>
void run_ordered_batches(unsigned threads, std::size_t count, MakeSlot make_slot, Produce produce,
                         Consume consume) {
    using slot_type = std::remove_reference_t<decltype(*make_slot())>;
    if (threads <= 1 || count <= 1) {
        auto slot = make_slot();
        for (std::size_t batch = 0; batch < count; ++batch) {
            produce(batch, *slot);
            consume(batch, *slot);
        }
        return;
    }

    const std::size_t window = 2 * static_cast<std::size_t>(threads);
    std::vector<decltype(make_slot())> slots;
    std::vector<char> ready(window, 0);
    for (std::size_t i = 0; i < window; ++i) {
        slots.push_back(make_slot());
    }

    std::mutex mutex;
    std::condition_variable produced; // a batch is ready, or the work stopped
    std::condition_variable freed;    // a slot is free again, or the work stopped
    std::size_t next = 0;             // the next batch to hand to a worker
    std::size_t consumed = 0;         // batches consumed so far
    bool stopped = false;
    std::exception_ptr failure;

    auto stop = [&](std::exception_ptr error) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) {
            failure = error;
        }
        stopped = true;
        produced.notify_all();
        freed.notify_all();
    };

    auto work = [&] {
        for (;;) {
            std::size_t batch = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                freed.wait(lock,
                           [&] { return stopped || next >= count || next < consumed + window; });
                if (stopped || next >= count) {
                    return;
                }
                batch = next++;
            }
            try {
                produce(batch, static_cast<slot_type&>(*slots[batch % window]));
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
        // Fewer workers than asked for when the system refuses more threads;
        // none at all, and the calling thread does the work alone.
        for (unsigned i = 0; i < threads; ++i) {
            try {
                workers.emplace_back(work);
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
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    produced.wait(lock, [&] { return stopped || ready[batch % window] != 0; });
                    if (stopped) {
                        break;
                    }
                }
                consume(batch, static_cast<slot_type&>(*slots[batch % window]));
                const std::lock_guard<std::mutex> lock(mutex);
                ready[batch % window] = 0;
                consumed = batch + 1;
                freed.notify_one(); // one slot, one more batch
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

} // namespace tarvane
