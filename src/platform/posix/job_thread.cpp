#include "platform/job_thread.hpp"

#include "platform/posix/fault_dispatch.hpp"
#include "platform/posix/worker_arenas.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVANE_ADDRESS_SANITIZER 1
#endif
#endif

// The sanitizers follow a thread's switch to another stack only when told
// (and warn about it on standard error): under them the job runs on a thread
// of its own instead, where their allocators make the arenas moot.
#if defined(TARVANE_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
#define TARVANE_JOB_ON_A_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVANE_JOB_ON_A_THREAD 1
#endif
#endif

namespace tarvane::platform {

namespace {

// Large enough that no single frame can step over it.
constexpr std::size_t guard_size = std::size_t{1} << 20;

#ifndef TARVANE_ADDRESS_SANITIZER
// (AddressSanitizer reports stack overflows itself.)
constexpr std::size_t signal_stack_size = std::size_t{64} << 10;

// The guard below the job stack, where a fault is a stack overflow, and how
// the process then ends; empty while no job thread runs.
std::atomic<std::uintptr_t> guard_low{0};
std::atomic<std::uintptr_t> guard_high{0};
stack_overflow_exit overflow_exit;

bool end_on_overflow(const void* address) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    if (at < guard_low.load() || at >= guard_high.load()) {
        return false;
    }
    [[maybe_unused]] const auto written =
        ::write(STDERR_FILENO, overflow_exit.message.data(), overflow_exit.message.size());
    ::_exit(overflow_exit.status);
}

void watch_guard(const char* low, const stack_overflow_exit& overflow) noexcept {
    overflow_exit = overflow;
    guard_low.store(reinterpret_cast<std::uintptr_t>(low));
    guard_high.store(reinterpret_cast<std::uintptr_t>(low) + guard_size);
    posix::respond_to_faults(SIGSEGV, end_on_overflow);
    posix::respond_to_faults(SIGBUS, end_on_overflow);
}

void unwatch_guard() noexcept {
    guard_high.store(0);
    guard_low.store(0);
}

// The fault handler cannot run on the stack that has just overflowed.
void use_signal_stack() noexcept {
    static char signal_stack[signal_stack_size];
    stack_t alternate{};
    alternate.ss_sp = signal_stack;
    alternate.ss_size = sizeof signal_stack;
    ::sigaltstack(&alternate, nullptr);
}
#else
void watch_guard(const char*, const stack_overflow_exit&) noexcept {}
void unwatch_guard() noexcept {}
void use_signal_stack() noexcept {}
#endif

// The job to run, and its result.
struct job_call {
    const std::function<int()>* job;
    int result = 1;
};

void run_job(job_call& call) {
    use_signal_stack();
    call.result = (*call.job)();
}

#ifdef TARVANE_JOB_ON_A_THREAD
void* run_job_thread(void* argument) {
    run_job(*static_cast<job_call*>(argument));
    return nullptr;
}

bool run_on_stack(job_call& call, char* stack, std::size_t stack_size) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, stack_size);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, run_job_thread, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        ::pthread_join(thread, nullptr);
    }
    return started;
}
#else
// makecontext passes int arguments only; one job runs at a time.
job_call* current_call = nullptr;

void run_current_job() {
    run_job(*current_call);
}

// The calling thread itself runs the job on the new stack and comes back
// when it returns.
bool run_on_stack(job_call& call, char* stack, std::size_t stack_size) {
    ucontext_t caller{};
    ucontext_t job{};
    if (::getcontext(&job) != 0) {
        return false;
    }
    job.uc_stack.ss_sp = stack;
    job.uc_stack.ss_size = stack_size;
    job.uc_link = &caller;
    current_call = &call;
    ::makecontext(&job, run_current_job, 0);
    const bool ran = ::swapcontext(&caller, &job) == 0;
    current_call = nullptr;
    return ran;
}
#endif

} // namespace

int run_on_job_thread(const std::function<int()>& job, std::size_t stack_size,
                      const stack_overflow_exit& overflow) {
    void* region = ::mmap(nullptr, guard_size + stack_size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (region == MAP_FAILED) {
        return job();
    }
    auto* base = static_cast<char*>(region);
    ::mprotect(base, guard_size, PROT_NONE);
    watch_guard(base, overflow);
    job_call call{&job};
    if (!run_on_stack(call, base + guard_size, stack_size)) {
        call.result = job();
    }
    unwatch_guard();
    ::munmap(region, guard_size + stack_size);
    return call.result;
}

void prepare_job_allocator(unsigned worker_threads) {
    posix::limit_arenas(worker_threads);
}

} // namespace tarvane::platform
