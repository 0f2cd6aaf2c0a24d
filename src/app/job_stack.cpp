#include "app/job_stack.hpp"

#include "arma/io/mapped_range_faults.hpp"

#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Malloc arenas for the job's worker threads, made before the job thread
// starts. glibc fixes its limit on arenas when a thread first needs one, and
// a new thread takes a free arena first, else a new one below the limit,
// else a busy one in turn (starting with the main arena). So: the limit is
// set to the main arena plus one per helper thread, each helper takes a new
// arena and holds it until the job thread has made its first allocation,
// which then finds the limit reached and nothing free, and takes the main
// arena (no one else is allocating from it). The helpers end, and leave their
// arenas on the free list, before the job goes on: each thread of the job's
// worker pool then takes one of its own with its first allocation, and keeps
// it for the job.
// Without them the job thread would either take an arena of its own, which
// grows by a stream of small mprotect calls, or leave every thread on the
// main arena, where the workers' allocations queue at its lock.
class worker_arenas {
public:
    static constexpr int worker_top_pad = 4 << 20;

    explicit worker_arenas(unsigned helpers) {
        ::mallopt(M_ARENA_MAX, static_cast<int>(helpers) + 1);
        // An arena other than the main one grows its heap with an mprotect
        // call each time an allocation reaches past its top, a page or so at
        // a time unless a pad is asked for; each call takes the process's
        // memory map for writing and stalls the page faults of every other
        // thread. Workers that build much at once (the end index's strips,
        // packed together) otherwise spend more time in those calls than in
        // their work. The pad is address space until it is used (only pages
        // touched count in the resident set); a trimmed arena keeps at most
        // that much free at its top. Setting it also fixes glibc's mmap
        // threshold at its default: large blocks are always mapped and
        // returned when freed.
        ::mallopt(M_TOP_PAD, worker_top_pad);
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                helpers_.emplace_back([this] { hold_an_arena(); });
            } catch (const std::system_error&) {
                break; // fewer threads than asked for: fewer arenas
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        held_.wait(lock, [this] { return holding_ == helpers_.size(); });
    }

    worker_arenas(const worker_arenas&) = delete;
    worker_arenas& operator=(const worker_arenas&) = delete;

    ~worker_arenas() { release(); }

    // Called by the job thread once it has allocated. Returns when every
    // helper has ended: a thread's arena goes back on the free list as the
    // thread ends, so a worker started before that would find none free and
    // share one in use.
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        released_changed_.notify_all();
        for (std::thread& helper : helpers_) {
            if (helper.joinable()) {
                helper.join();
            }
        }
    }

private:
    void hold_an_arena() {
        // A thread takes its arena with its first allocation; the volatile
        // store keeps the pair from being optimised away.
        void* volatile allocation = std::malloc(64);
        std::free(allocation);
        std::unique_lock<std::mutex> lock(mutex_);
        ++holding_;
        // Only the thread that makes the arenas waits for this; the other
        // helpers wait for the release alone, and are woken once.
        held_.notify_one();
        released_changed_.wait(lock, [this] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable held_;             // one more helper holds an arena
    std::condition_variable released_changed_; // the job thread has its arena
    std::size_t holding_ = 0;
    bool released_ = false;
    std::vector<std::thread> helpers_;
};

struct job_call {
    const std::function<int()>* job;
    worker_arenas* arenas = nullptr;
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
    if (call.arenas != nullptr) {
        void* volatile allocation = std::malloc(64); // takes the main arena
        std::free(allocation);
        call.arenas->release();
    }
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

int run_on_job_stack(const std::function<int()>& job, unsigned threads) {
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
    // would grow by many small mprotect calls. Worker threads (and the world
    // file's pager) get arenas of their own.
    std::optional<worker_arenas> arenas;
    if (threads > 1) {
        arenas.emplace(threads + 1);
    } else {
        ::mallopt(M_ARENA_MAX, 1);
    }

    job_call call{&job, arenas ? &*arenas : nullptr};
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
