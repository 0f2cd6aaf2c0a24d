/*
 * Runs run_ordered_batches with 1, 2 and 7 threads and checks order, slot reuse, failure and the
 * empty case. One callback makes slots, a second fills a slot for a batch number, and a third
 * reads the same slot back. The tests count through variables captured by reference: those touched
 * while producing are atomic, while the consuming side uses plain ones and so relies on consume
 * calls never overlapping.
 */
#include "roads/network/ordered_batches.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarvane {
namespace {

struct slot {
    std::size_t batch = 0;
    std::vector<std::size_t> squares;
    // A default-constructed id stands for no thread, which marks a slot not filled yet.
    std::thread::id filled_by; // the one thread that ever produces into it
};

class ordered_batches : public ::testing::TestWithParam<unsigned> {};

TEST_P(ordered_batches, consume_every_batch_in_order_with_what_was_produced_for_it) {
    const unsigned threads = GetParam();
    constexpr std::size_t count = 500;
    std::atomic<std::size_t> slots_made{0};
    std::atomic<std::size_t> in_flight{0};
    std::atomic<std::size_t> most_in_flight{0};
    std::atomic<std::size_t> filled_by_another{0};
    std::vector<std::size_t> consumed;
    run_ordered_batches(
        threads, count,
        [&] {
            ++slots_made;
            return std::make_unique<slot>();
        },
        [&](std::size_t batch, slot& s) {
            const std::size_t now = ++in_flight;
            // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
            // now. After a success seen is still the old value, and one more failing exchange
            // refreshes it.
            for (std::size_t seen = most_in_flight; now > seen;) {
                most_in_flight.compare_exchange_weak(seen, now);
            }
            if (s.filled_by == std::thread::id()) {
                s.filled_by = std::this_thread::get_id();
            } else if (s.filled_by != std::this_thread::get_id()) {
                ++filled_by_another;
            }
            s.batch = batch;
            // Slots are reused across the 500 batches, so squares left by an earlier batch must go
            // first. Batch 20 then stores three entries of 400, and batch 17 none.
            s.squares.clear();
            for (std::size_t i = 0; i < batch % 17; ++i) {
                s.squares.push_back(batch * batch);
            }
        },
        [&](std::size_t batch, slot& s) {
            --in_flight;
            EXPECT_EQ(s.batch, batch);
            EXPECT_EQ(s.squares, std::vector<std::size_t>(batch % 17, batch * batch));
            consumed.push_back(batch);
        });
    ASSERT_EQ(consumed.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(consumed[i], i);
    }
    // Produced and not yet consumed: never more than the slots, two per thread.
    const std::size_t window = threads <= 1 ? 1 : 2 * threads;
    // One thread gives 1 slot, 2 give 4 and 7 give 14.
    EXPECT_EQ(slots_made, window);
    EXPECT_LE(most_in_flight, window);
    // What a batch leaves in its slot is released by the thread that made it.
    EXPECT_EQ(filled_by_another, 0u);
}

TEST_P(ordered_batches, rethrow_the_first_failure_and_consume_no_batch_after_it) {
    const unsigned threads = GetParam();
    for (const bool in_produce : {true, false}) {
        std::size_t consumed = 0;
        const auto run = [&] {
            run_ordered_batches(
                threads, 1000, [] { return std::make_unique<slot>(); },
                [&](std::size_t batch, slot&) {
                    if (in_produce && batch == 100) {
                        throw std::runtime_error("produce");
                    }
                },
                [&](std::size_t batch, slot&) {
                    if (!in_produce && batch == 100) {
                        throw std::runtime_error("consume");
                    }
                    // Counted after the throw, so a failure at batch 100 leaves exactly batches 0
                    // to 99 counted.
                    ++consumed;
                });
        };
        EXPECT_THROW(run(), std::runtime_error) << in_produce;
        // A batch that failed to be produced stops the work at once: batches
        // before it may still be unconsumed.
        if (in_produce) {
            EXPECT_LE(consumed, 100u);
        } else {
            EXPECT_EQ(consumed, 100u);
        }
    }
}

TEST_P(ordered_batches, run_nothing_for_no_batch) {
    bool called = false;
    run_ordered_batches(
        GetParam(), 0, [] { return std::make_unique<slot>(); },
        [&](std::size_t, slot&) { called = true; }, [&](std::size_t, slot&) { called = true; });
    // Covers producing and consuming only; making slots for zero batches would not fail this test.
    EXPECT_FALSE(called);
}

INSTANTIATE_TEST_SUITE_P(threads, ordered_batches, ::testing::Values(1u, 2u, 7u));

} // namespace
} // namespace tarvane
