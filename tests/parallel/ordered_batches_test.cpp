#include "parallel/ordered_batches.hpp"
#include "parallel/worker_pool.hpp"
#include "support/latch.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvane {
namespace {

using parallel::run_batches;
using parallel::run_ordered_batches;
using parallel::worker_pool;

struct slot {
    std::size_t batch = 0;
    std::vector<std::size_t> squares;
    std::thread::id filled_by; // the one thread that ever produces into it
};

std::unique_ptr<slot> make_slot() {
    return std::make_unique<slot>();
}

// The message of what `run` threw, or "" when it threw nothing.
template <typename Run>
std::string failure_of(Run run) {
    try {
        run();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// One pool for every run of a test, as a job has.
class ordered_batches : public ::testing::TestWithParam<unsigned> {
protected:
    worker_pool pool{GetParam()};
};

TEST_P(ordered_batches, consume_every_batch_in_order_with_what_was_produced_for_it) {
    constexpr std::size_t count = 500;
    for (int step = 0; step < 3; ++step) {
        std::atomic<std::size_t> slots_made{0};
        std::atomic<std::size_t> in_flight{0};
        std::atomic<std::size_t> most_in_flight{0};
        std::atomic<std::size_t> filled_by_another{0};
        std::vector<std::size_t> consumed;
        run_ordered_batches(
            pool, count,
            [&] {
                ++slots_made;
                return make_slot();
            },
            [&](std::size_t batch, slot& s) {
                const std::size_t now = ++in_flight;
                for (std::size_t seen = most_in_flight; now > seen;) {
                    most_in_flight.compare_exchange_weak(seen, now);
                }
                if (s.filled_by == std::thread::id()) {
                    s.filled_by = std::this_thread::get_id();
                } else if (s.filled_by != std::this_thread::get_id()) {
                    ++filled_by_another;
                }
                s.batch = batch;
                s.squares.assign(batch % 17, batch * batch);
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
        const std::size_t window = GetParam() <= 1 ? 1 : 2 * GetParam();
        EXPECT_EQ(slots_made, window);
        EXPECT_LE(most_in_flight, window);
        // What a batch leaves in its slot is released by the thread that made it.
        EXPECT_EQ(filled_by_another, 0u);
    }
}

// With many slots a worker whose slots are all full is woken only once half
// of them are free, or when the consumer is about to wait: neither a slow
// consumer (the workers wait for slots) nor slow workers (the consumer waits
// for batches) may leave a batch unproduced or the run waiting for ever.
TEST_P(ordered_batches, with_many_slots_finish_whichever_side_is_slower) {
    constexpr std::size_t count = 300;
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::microseconds(50)); };
    for (const bool slow_consumer : {true, false}) {
        std::vector<std::size_t> consumed;
        std::atomic<std::size_t> in_flight{0};
        std::atomic<std::size_t> most_in_flight{0};
        run_ordered_batches(
            pool, count, make_slot,
            [&](std::size_t batch, slot& s) {
                const std::size_t now = ++in_flight;
                for (std::size_t seen = most_in_flight; now > seen;) {
                    most_in_flight.compare_exchange_weak(seen, now);
                }
                if (!slow_consumer && batch % 3 == 0) {
                    pause();
                }
                s.batch = batch;
            },
            [&](std::size_t batch, slot& s) {
                --in_flight;
                EXPECT_EQ(s.batch, batch);
                consumed.push_back(batch);
                if (slow_consumer) {
                    pause();
                }
            },
            8);
        ASSERT_EQ(consumed.size(), count) << "slow consumer: " << slow_consumer;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(consumed[i], i);
        }
        EXPECT_LE(most_in_flight, GetParam() <= 1 ? 1 : 8 * GetParam());
    }
}

TEST_P(ordered_batches, use_no_more_workers_than_batches) {
    std::atomic<std::size_t> slots_made{0};
    run_ordered_batches(
        pool, 2,
        [&] {
            ++slots_made;
            return make_slot();
        },
        [](std::size_t, slot&) {}, [](std::size_t, slot&) {});
    EXPECT_EQ(slots_made, GetParam() <= 1 ? 1u : 4u);
    slots_made = 0;
    run_ordered_batches(
        pool, 100,
        [&] {
            ++slots_made;
            return make_slot();
        },
        [](std::size_t, slot&) {}, [](std::size_t, slot&) {}, 2, GetParam() - 1);
    EXPECT_EQ(slots_made, GetParam() <= 1 ? 1u : 2 * std::max(GetParam() - 1, 1u));
}

// The failure rethrown and the batches consumed are those of one thread.
TEST_P(ordered_batches, rethrow_the_earliest_failure_in_batch_order) {
    struct failure_case {
        std::optional<std::size_t> in_produce;
        std::optional<std::size_t> in_consume;
        const char* rethrown;
        std::size_t consumed;
    };
    const failure_case cases[] = {
        {100, {}, "produce 100", 100},  {{}, 100, "consume 100", 100},
        {100, 100, "produce 100", 100}, {101, 100, "consume 100", 100},
        {100, 50, "consume 50", 50},    {900, 999, "produce 900", 900},
    };
    const std::size_t window = 2 * GetParam();
    for (const failure_case& c : cases) {
        std::size_t consumed = 0;
        std::atomic<std::size_t> last_produced{0};
        const std::string rethrown = failure_of([&] {
            run_ordered_batches(
                pool, 1000, make_slot,
                [&](std::size_t batch, slot&) {
                    for (std::size_t seen = last_produced; batch > seen;) {
                        last_produced.compare_exchange_weak(seen, batch);
                    }
                    if (batch == c.in_produce) {
                        throw std::runtime_error("produce " + std::to_string(batch));
                    }
                },
                [&](std::size_t batch, slot&) {
                    if (batch == c.in_consume) {
                        throw std::runtime_error("consume " + std::to_string(batch));
                    }
                    ++consumed;
                });
        });
        EXPECT_EQ(rethrown, c.rethrown) << c.rethrown;
        EXPECT_EQ(consumed, c.consumed) << c.rethrown;
        // No batch is handed out after a failure: those already handed out
        // hold a slot each.
        EXPECT_LT(last_produced, c.consumed + window + 1) << c.rethrown;
    }
}

// Batch 5 fails at once, batch 3 only once batch 5 has failed: the failure
// rethrown is batch 3's, and the batches before it are consumed.
TEST_P(ordered_batches, an_earlier_batch_failing_later_in_time_wins) {
    const bool workers = pool.threads() > 1;
    testing::latch later_failed(1);
    std::vector<std::size_t> consumed;
    const std::string rethrown = failure_of([&] {
        run_ordered_batches(
            pool, 1000, make_slot,
            [&](std::size_t batch, slot&) {
                if (batch == 5) {
                    later_failed.count_down();
                    throw std::runtime_error("produce 5");
                }
                if (batch == 3) {
                    if (workers) {
                        later_failed.wait();
                    }
                    throw std::runtime_error("produce 3");
                }
            },
            [&](std::size_t batch, slot&) { consumed.push_back(batch); });
    });
    EXPECT_EQ(rethrown, "produce 3");
    EXPECT_EQ(consumed, (std::vector<std::size_t>{0, 1, 2}));
}

TEST_P(ordered_batches, run_nothing_for_no_batch) {
    bool called = false;
    run_ordered_batches(
        pool, 0, make_slot, [&](std::size_t, slot&) { called = true; },
        [&](std::size_t, slot&) { called = true; });
    EXPECT_FALSE(called);
}

TEST_P(ordered_batches, run_batches_runs_every_batch_once_and_rethrows_the_earliest_failure) {
    std::vector<std::atomic<int>> runs(300);
    run_batches(pool, runs.size(), [&](std::size_t batch) { ++runs[batch]; });
    for (const std::atomic<int>& r : runs) {
        EXPECT_EQ(r, 1);
    }
    testing::latch later_failed(1);
    const bool workers = pool.threads() > 1;
    EXPECT_EQ(failure_of([&] {
                  run_batches(pool, runs.size(), [&](std::size_t batch) {
                      if (batch == 9) {
                          later_failed.count_down();
                          throw std::runtime_error("batch 9");
                      }
                      if (batch == 8) {
                          if (workers) {
                              later_failed.wait();
                          }
                          throw std::runtime_error("batch 8");
                      }
                  });
              }),
              "batch 8");
}

// Batches that keep what they leave elsewhere give their slot back: the
// others still hold one each, and are consumed from it, while the first
// waits to be consumed until every later batch is produced, which the
// slots alone would never allow.
TEST_P(ordered_batches, batches_that_give_their_slot_back_run_ahead_of_the_consumer) {
    constexpr std::size_t count = 300;
    const auto keeps_slot = [](std::size_t batch) { return batch == 0 || batch == count - 1; };
    const bool workers = pool.threads() > 1;
    std::vector<std::size_t> aside(count);
    testing::latch all_produced(count);
    std::vector<std::size_t> consumed;
    run_ordered_batches(
        pool, count, make_slot,
        [&](std::size_t batch, slot& s) {
            all_produced.count_down();
            if (!keeps_slot(batch)) {
                aside[batch] = batch * batch;
                return false;
            }
            s.batch = batch;
            return true;
        },
        [&](std::size_t batch, slot* s) {
            if (batch == 0 && workers) {
                all_produced.wait();
            }
            ASSERT_EQ(s != nullptr, keeps_slot(batch)) << batch;
            if (s != nullptr) {
                EXPECT_EQ(s->batch, batch);
            } else {
                EXPECT_EQ(aside[batch], batch * batch);
            }
            consumed.push_back(batch);
        });
    ASSERT_EQ(consumed.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(consumed[i], i);
    }
}

INSTANTIATE_TEST_SUITE_P(threads, ordered_batches, ::testing::Values(1u, 2u, 7u));

} // namespace
} // namespace tarvane
