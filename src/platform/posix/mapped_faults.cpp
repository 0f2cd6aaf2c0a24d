#include "platform/mapped_faults.hpp"

#include "platform/memory_map.hpp"
#include "platform/posix/fault_dispatch.hpp"

#include <array>
#include <csignal>
#include <cstdint>
#include <sys/mman.h>

namespace tarvane::platform {

namespace {

// A job maps one world file at a time; a few slots leave room for tests and
// tools that hold more.
std::array<std::atomic<mapped_range*>, 16> watched{};

// Linux raises SIGBUS for a mapped page past the end of its file.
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
        const std::uintptr_t page = at & ~static_cast<std::uintptr_t>(page_size() - 1);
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

} // namespace

bool watch_mapped_range(mapped_range& range) noexcept {
    page_size(); // never first called from the handler
    if (!posix::respond_to_faults(SIGBUS, recover_mapped_fault)) {
        return false;
    }
    for (std::atomic<mapped_range*>& slot : watched) {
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

} // namespace tarvane::platform
