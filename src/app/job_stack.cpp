#include "app/job_stack.hpp"

#include "arma/io/mapped_range_faults.hpp"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <malloc.h>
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

namespace tarvane {

namespace {

constexpr std::size_t stack_size = std::size_t{256} << 20;
// Large enough that no single frame can step over it.
constexpr std::size_t guard_size = std::size_t{1} << 20;
// The guard below the job stack: a fault inside it is a stack overflow.
std::uintptr_t guard_low = 0;
std::uintptr_t guard_high = 0;

#ifndef TARVANE_ADDRESS_SANITIZER
// (AddressSanitizer reports stack overflows itself.)
constexpr std::size_t signal_stack_size = std::size_t{64} << 10;

constexpr char overflow_message[] =
    "The job ran out of stack space: a tag rule pattern is too long or too deeply nested.\n";

void on_fault(int signal, siginfo_t* info, void*) {
    // A mapped world file that shrank is a read error of the job, not a crash.
    if (signal == SIGBUS && arma::io::recover_mapped_fault(info->si_addr)) {
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (address >= guard_low && address < guard_high) {
        [[maybe_unused]] const auto written =
            ::write(STDERR_FILENO, overflow_message, sizeof overflow_message - 1);
        ::_exit(1);
    }
    // Any other fault is not ours to explain: the default action follows when
    // the faulting instruction runs again.
    std::signal(signal, SIG_DFL);
}
#endif

struct job_call {
    const std::function<int()>* job;
    int result = 1;
};

void* run_job(void* argument) {
    auto& call = *static_cast<job_call*>(argument);
#ifndef TARVANE_ADDRESS_SANITIZER
    // The fault handler cannot run on the stack that has just overflowed.
    static char signal_stack[signal_stack_size];
    stack_t alternate{};
    alternate.ss_sp = signal_stack;
    alternate.ss_size = sizeof signal_stack;
    ::sigaltstack(&alternate, nullptr);
#endif
    call.result = (*call.job)();
    return nullptr;
}

void install_overflow_handler() {
#ifndef TARVANE_ADDRESS_SANITIZER
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
#endif
}

} // namespace

void allow_worker_arenas(unsigned threads) {
    if (threads > 1) {
        ::mallopt(M_ARENA_MAX, static_cast<int>(threads) + 1);
    }
}

int run_on_job_stack(const std::function<int()>& job) {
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
    guard_low = reinterpret_cast<std::uintptr_t>(base);
    guard_high = guard_low + guard_size;
    install_overflow_handler();

    // The job thread allocates on the main malloc arena: an arena of its own
    // would grow by many small mprotect calls. (Worker threads may get theirs
    // later: allow_worker_arenas.)
    ::mallopt(M_ARENA_MAX, 1);

    job_call call{&job};
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, run_job, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        ::pthread_join(thread, nullptr);
    } else {
        call.result = job();
    }
    ::munmap(region, guard_size + stack_size);
    return call.result;
}

} // namespace tarvane
