#include "parallel/ordered_batches.hpp"
#include "parallel/pending_pool.hpp"
#include "parallel/thread_counting.hpp"
#include "parallel/worker_pool.hpp"
#include "support/latch.hpp"

#include <atomic>
#include <cstddef>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarvane {
namespace {

using parallel::worker_pool;

// The threads that ran the batches of one step.
std::set<std::thread::id> threads_of_step(worker_pool& pool, std::size_t batches) {
    std::mutex mutex;
    std::set<std::thread::id> ran_on;
    parallel::run_batches(pool, batches, [&](std::size_t) {
        const std::lock_guard<std::mutex> lock(mutex);
        ran_on.insert(std::this_thread::get_id());
    });
    return ran_on;
}

TEST(worker_pool, one_thread_or_none_starts_no_thread_and_runs_on_the_caller) {
    for (const unsigned threads : {0u, 1u}) {
        const std::size_t before = testing::settled_threads_of_process();
        worker_pool pool(threads);
        EXPECT_EQ(pool.threads(), 1u);
        EXPECT_EQ(testing::threads_of_process(), before);
        EXPECT_EQ(threads_of_step(pool, 50), std::set{std::this_thread::get_id()});
        EXPECT_EQ(pool.start(4, [](std::size_t) {}).size(), 0u);
    }
}

TEST(worker_pool, its_threads_serve_every_step_and_end_with_it) {
    const std::size_t before = testing::settled_threads_of_process();
    {
        worker_pool pool(7);
        EXPECT_EQ(pool.threads(), 7u);
        EXPECT_EQ(testing::threads_of_process(), before + 7);
        std::set<std::thread::id> ran_on;
        for (int step = 0; step < 20; ++step) {
            const std::set<std::thread::id> step_threads = threads_of_step(pool, 100);
            EXPECT_EQ(step_threads.count(std::this_thread::get_id()), 0u);
            ran_on.insert(step_threads.begin(), step_threads.end());
        }
        EXPECT_LE(ran_on.size(), 7u);
        EXPECT_EQ(testing::threads_of_process(), before + 7);
    }
    EXPECT_EQ(testing::threads_of_process_once(before), before);
}

TEST(worker_pool, a_task_group_waits_for_every_task_and_rethrows_a_failure) {
    worker_pool pool(4);
    std::atomic<int> ran{0};
    worker_pool::task_group group = pool.start(10, [&](std::size_t worker) {
        ++ran;
        if (worker == 2) {
            throw std::runtime_error("task 2");
        }
    });
    EXPECT_EQ(group.size(), 4u);
    try {
        group.wait();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "task 2");
    }
    EXPECT_EQ(ran, 4);
}

// The task beside has a thread of its own: a step started meanwhile still
// has every worker.
TEST(worker_pool, a_task_beside_runs_on_a_thread_of_its_own_and_its_wait_rethrows_its_failure) {
    const std::size_t before = testing::settled_threads_of_process();
    {
        worker_pool pool(3);
        testing::latch release(1);
        std::thread::id ran_on;
        worker_pool::beside_task beside = pool.start_beside([&] {
            release.wait();
            ran_on = std::this_thread::get_id();
            throw std::runtime_error("beside");
        });
        EXPECT_EQ(testing::threads_of_process(), before + 4);
        EXPECT_EQ(pool.start(3, [](std::size_t) {}).size(), 3u);
        release.count_down();
        EXPECT_THROW(beside.wait(), std::runtime_error);
        EXPECT_NE(ran_on, std::this_thread::get_id());
        // The thread stays for the next task beside.
        pool.start_beside([] {}).wait();
        EXPECT_EQ(testing::threads_of_process(), before + 4);
    }
    EXPECT_EQ(testing::threads_of_process_once(before), before);
}

TEST(worker_pool, without_workers_a_task_beside_runs_when_waited_for_on_the_waiting_thread) {
    worker_pool pool(1);
    bool ran = false;
    std::thread::id ran_on;
    worker_pool::beside_task beside = pool.start_beside([&] {
        ran = true;
        ran_on = std::this_thread::get_id();
        throw std::runtime_error("beside");
    });
    EXPECT_FALSE(ran);
    EXPECT_THROW(beside.wait(), std::runtime_error);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// A job's last step lets the workers end early: the task running then ends
// as ever, and the steps after it run on the caller.
TEST(worker_pool, ended_workers_finish_their_tasks_and_take_no_more) {
    const std::size_t before = testing::settled_threads_of_process();
    worker_pool pool(4);
    testing::latch running(1);
    testing::latch may_end(1);
    bool ran_to_its_end = false;
    worker_pool::task_group last = pool.start(1, [&](std::size_t) {
        running.count_down();
        may_end.wait();
        ran_to_its_end = true;
    });
    running.wait();
    pool.end_workers();
    may_end.count_down();
    last.wait();
    EXPECT_TRUE(ran_to_its_end);
    EXPECT_EQ(testing::threads_of_process_once(before), before);
    EXPECT_EQ(pool.start(4, [](std::size_t) {}).size(), 0u);
    EXPECT_EQ(threads_of_step(pool, 10), std::set{std::this_thread::get_id()});
    bool beside_ran = false;
    pool.start_beside([&] { beside_ran = true; }).wait();
    EXPECT_TRUE(beside_ran);
    EXPECT_EQ(testing::threads_of_process(), before);
}

// The job's pool is made beside the job's start: once waited for, it is a
// pool like any other, the thread that made it gone; one never waited for
// (a run that is no job) still ends with all its threads.
TEST(worker_pool, a_pending_pool_is_made_beside_the_caller_and_serves_as_any_other) {
    const std::size_t before = testing::settled_threads_of_process();
    {
        parallel::pending_pool pending(5);
        worker_pool& pool = pending.get();
        EXPECT_EQ(pool.threads(), 5u);
        // The thread that made the pool is joined, but may be listed a moment longer.
        EXPECT_EQ(testing::threads_of_process_once(before + 5), before + 5);
        EXPECT_LE(threads_of_step(pool, 100).size(), 5u);
        EXPECT_EQ(&pending.get(), &pool);
    }
    { const parallel::pending_pool never_waited_for(5); }
    EXPECT_EQ(testing::threads_of_process_once(before), before);

    parallel::pending_pool single(1);
    EXPECT_EQ(testing::threads_of_process(), before);
    EXPECT_EQ(single.get().threads(), 1u);
}

} // namespace
} // namespace tarvane
