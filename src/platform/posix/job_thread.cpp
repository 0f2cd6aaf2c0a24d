#include "platform/job_thread.hpp"

#include "platform/posix/fault_dispatch.hpp"
#include "platform/posix/worker_arenas.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVANE_ADDRESS_SANITIZER 1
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

struct job_call {
    const std::function<int()>* job;
    posix::job_arenas* arenas;
    int result = 1;
};

void* run_job(void* argument) {
    auto& call = *static_cast<job_call*>(argument);
    use_signal_stack();
    call.arenas->take_main_arena();
    call.result = (*call.job)();
    return nullptr;
}

} // namespace

int run_on_job_thread(const std::function<int()>& job, std::size_t stack_size,
                      const stack_overflow_exit& overflow, unsigned worker_threads) {
    void* region = ::mmap(nullptr, guard_size + stack_size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (region == MAP_FAILED) {
        return job();
    }
    auto* base = static_cast<char*>(region);
    ::mprotect(base, guard_size, PROT_NONE);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, base + guard_size, stack_size);
    watch_guard(base, overflow);

    posix::job_arenas arenas(worker_threads);
    job_call call{&job, &arenas};
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, run_job, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        ::pthread_join(thread, nullptr);
    } else {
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
