#pragma once

#include "platform/thread.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvane::parallel {

// The worker threads of a job, started once and used by every parallel step
// of it. Made with one thread (or none), it starts no thread, and the steps
// run on the calling thread. The pool must outlive every task it started.
//
// Tasks are handed only to workers that are idle when they are started: a
// task never waits behind another one for its worker. A task beside the
// caller gets a thread of its own, started with the first such task and kept
// (so the steps that run meanwhile still have every worker), or, should that
// thread be refused, an idle worker.
class worker_pool {
public:
    class task_group;
    class beside_task;

    // Starts `threads` workers when that is more than one; fewer when the
    // system refuses more (none at all: the pool runs nothing beside the
    // caller).
    explicit worker_pool(unsigned threads);
    // Ends and joins the workers.
    ~worker_pool();

    // Lets the workers end as soon as their tasks are done, so that their
    // threads end while the caller finishes its last, sequential work: after
    // this no task starts on them (`start` starts none, a task beside runs
    // on the thread that waits for it), and the pool's end only joins them.
    void end_workers();

    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // The threads a parallel step may use: the workers started for the
    // steps, or 1 (the calling thread) when there are none. Steps whose results are computed
    // differently on one thread and on several (the same results either way)
    // choose by this.
    unsigned threads() const noexcept;

    // Starts `work(0)` .. `work(n - 1)` at once, each on a worker of its own,
    // for the largest n up to `most` that idle workers allow (0 with none).
    task_group start(std::size_t most, std::function<void(std::size_t)> work);

    // Starts `task` on a thread of the pool, to run beside the caller's work;
    // in a pool without workers, or with none to be had, it runs on the
    // thread that waits for it. Tasks beside are started by one thread, the
    // pool's user (it may start the thread for them), once the pool is made.
    beside_task start_beside(std::function<void()> task);

private:
    struct group_state;
    bool start_worker();
    void worker_loop();
    void task_ended(group_state& group, std::exception_ptr failure);
    void wait_for(group_state& group);

    std::mutex mutex_;
    std::condition_variable queued_; // a task waits, or the pool ends
    std::condition_variable ended_;  // a task ended
    std::deque<std::function<void()>> waiting_;
    std::size_t idle_ = 0; // workers neither running a task nor promised one
    bool ending_ = false;
    unsigned step_workers_ = 0;             // the workers started for the steps
    std::vector<platform::thread> workers_; // joined first, before the rest goes
};

// The tasks of one `start`. Waits for them as it goes.
class worker_pool::task_group {
public:
    task_group(task_group&&) noexcept;
    task_group& operator=(task_group&&) = delete;
    ~task_group();

    // How many workers run the work.
    std::size_t size() const noexcept { return size_; }

    // Returns once every task has ended, and rethrows the exception of the
    // first one that failed, if any.
    void wait();

private:
    friend class worker_pool;
    task_group(worker_pool& pool, std::unique_ptr<group_state> state);

    worker_pool* pool_;
    std::unique_ptr<group_state> state_;
    std::size_t size_ = 0;
};

// A task started beside the caller. Waits for it as it goes, without running
// it when no worker took it.
class worker_pool::beside_task {
public:
    // Returns once the task has run (here, when no worker took it), and
    // rethrows its exception, if any.
    void wait();

private:
    friend class worker_pool;
    beside_task(task_group started, std::function<void()> deferred);

    task_group started_;
    std::function<void()> deferred_; // the task, when no worker took it
};

} // namespace tarvane::parallel
