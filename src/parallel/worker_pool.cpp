#include "parallel/worker_pool.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace tarvane::parallel {

namespace {

// The stack of each worker: the system's usual 8 MiB. The workers live as
// long as the job, so their stacks are mapped once per job, not once per
// step (smaller stacks, which the thread library would keep for reuse, no
// longer buy anything), and only the pages a worker touches cost memory.
// Nothing a worker runs recurses deeply: a line's simplification keeps the
// parts still to be split on a heap stack of its own.
constexpr std::size_t worker_stack_size = std::size_t{8} << 20;

} // namespace

struct worker_pool::group_state {
    explicit group_state(std::function<void(std::size_t)> run) : work(std::move(run)) {}

    std::function<void(std::size_t)> work;
    std::size_t running = 0;    // tasks queued or running
    std::exception_ptr failure; // of the first task that failed
};

worker_pool::worker_pool(unsigned threads) {
    if (threads <= 1) {
        return;
    }
    workers_.reserve(threads + 1); // with the thread for tasks beside
    while (step_workers_ < threads && start_worker()) {
        ++step_workers_; // fewer than asked for when the system refuses more
    }
}

// Workers are started by the thread that makes the pool, then by its user
// alone (start_beside).
bool worker_pool::start_worker() {
    try {
        workers_.emplace_back(worker_stack_size, [this] { worker_loop(); });
    } catch (const std::exception&) {
        return false; // refused by the system, or no memory for it
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++idle_;
    return true;
}

worker_pool::~worker_pool() {
    end_workers();
}

void worker_pool::end_workers() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        idle_ = 0; // and none becomes idle again (task_ended)
    }
    queued_.notify_all();
}

unsigned worker_pool::threads() const noexcept {
    return std::max(1u, step_workers_);
}

void worker_pool::worker_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return; // the pool ends
            }
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        task();
    }
}

void worker_pool::task_ended(group_state& group, std::exception_ptr failure) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure && !group.failure) {
            group.failure = std::move(failure);
        }
        --group.running;
        if (!ending_) {
            ++idle_;
        }
    }
    ended_.notify_all();
}

void worker_pool::wait_for(group_state& group) {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [&group] { return group.running == 0; });
}

worker_pool::task_group worker_pool::start(std::size_t most,
                                           std::function<void(std::size_t)> work) {
    auto state = std::make_unique<group_state>(std::move(work));
    group_state* group = state.get();
    task_group started(*this, std::move(state));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t count = std::min(most, idle_);
        for (std::size_t i = 0; i < count; ++i) {
            waiting_.emplace_back([this, group, i] {
                std::exception_ptr failure;
                try {
                    group->work(i);
                } catch (...) {
                    failure = std::current_exception();
                }
                task_ended(*group, std::move(failure));
            });
            // Counted as each is queued: what a failing queue held is waited for.
            ++group->running;
            --idle_;
            ++started.size_;
        }
    }
    if (started.size_ > 1) {
        queued_.notify_all();
    } else if (started.size_ == 1) {
        queued_.notify_one();
    }
    return started;
}

worker_pool::beside_task worker_pool::start_beside(std::function<void()> task) {
    if (step_workers_ > 0 && workers_.size() == step_workers_ && !ending_) {
        start_worker(); // without it, the task takes an idle worker if any
    }
    auto run = std::make_shared<std::function<void()>>(std::move(task));
    task_group started = start(1, [run](std::size_t) { (*run)(); });
    if (started.size() == 1) {
        return beside_task(std::move(started), {});
    }
    return beside_task(std::move(started), std::move(*run));
}

worker_pool::task_group::task_group(worker_pool& pool, std::unique_ptr<group_state> state)
    : pool_(&pool), state_(std::move(state)) {}

worker_pool::task_group::task_group(task_group&&) noexcept = default;

worker_pool::task_group::~task_group() {
    if (state_) {
        pool_->wait_for(*state_);
    }
}

void worker_pool::task_group::wait() {
    pool_->wait_for(*state_);
    if (std::exception_ptr failure = std::exchange(state_->failure, nullptr)) {
        std::rethrow_exception(failure);
    }
}

worker_pool::beside_task::beside_task(task_group started, std::function<void()> deferred)
    : started_(std::move(started)), deferred_(std::move(deferred)) {}

void worker_pool::beside_task::wait() {
    if (deferred_) {
        std::exchange(deferred_, nullptr)();
        return;
    }
    started_.wait();
}

} // namespace tarvane::parallel
