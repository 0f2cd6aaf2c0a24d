/*
 * Turns a SIGBUS raised inside a registered memory range into zero-filled pages and a raised flag.
 * Registered ranges sit in a fixed table of atomic slots, claimed and cleared by compare-and-swap,
 * so the signal handler can scan the table without a lock. The first registration installs the
 * handler and saves the action it replaces, which receives the faults that no slot accounts for.
 */
#include "arma/io/mapped_range_faults.hpp"

#include <array>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace arma::io {

namespace {

// A job maps one world file at a time; a few slots leave room for tests and
// tools that hold more.
std::array<std::atomic<mapped_range*>, 16> watched{};

struct sigaction previous_action {};

std::uintptr_t page_size() noexcept {
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
    if (recover_mapped_fault(info->si_addr)) {
        return;
    }
    if ((previous_action.sa_flags & SA_SIGINFO) != 0) {
        previous_action.sa_sigaction(signal, info, context);
    } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(signal);
    } else {
        // The faulting read runs again and meets the default action.
        ::sigaction(signal, &previous_action, nullptr);
    }
}

void install_handler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // A function-local static takes an initialization guard on its first call, which isn't
        // async-signal-safe, so the value is computed here beforehand.
        page_size(); // never first called from the handler
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        // SA_SIGINFO supplies the fault address that the lookup needs; SA_ONSTACK uses the
        // thread's alternate signal stack if it has one.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous_action);
    });
}

} // namespace

bool watch_mapped_range(mapped_range& range) noexcept {
    install_handler();
    for (std::atomic<mapped_range*>& slot : watched) {
        // Reset for each slot, because a failed exchange overwrites it with the pointer it found.
        mapped_range* empty = nullptr;
        if (slot.compare_exchange_strong(empty, &range)) {
            return true;
        }
    }
    return false;
}

void unwatch_mapped_range(mapped_range& range) noexcept {
    for (std::atomic<mapped_range*>& slot : watched) {
        mapped_range* expected = &range;
        if (slot.compare_exchange_strong(expected, nullptr)) {
            return;
        }
    }
}

bool recover_mapped_fault(const void* address) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const std::atomic<mapped_range*>& slot : watched) {
        mapped_range* range = slot.load();
        if (range == nullptr) {
            continue;
        }
        const auto begin = reinterpret_cast<std::uintptr_t>(range->begin);
        const std::uintptr_t end = begin + range->size;
        if (at < begin || at >= end) {
            continue;
        }
        // Rounds down to the page start. With 4096-byte pages, a range 0x7000000 to 0x7005000 and
        // a fault at 0x7003a10, page is 0x7003000 and 0x2000 bytes are replaced; earlier pages
        // keep their file contents.
        const std::uintptr_t page = at & ~(page_size() - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) {
            return false;
        }
        range->lost.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

} // namespace arma::io
