#pragma once

#include <atomic>
#include <cstddef>

namespace arma::io {

// Mapped file bytes whose loss must not end the process. Linux answers a read
// of a mapped page that no longer lies inside the file (the file shrank after
// it was mapped) with a bus error. For a watched range the fault is
// recovered instead: the range from the faulting page on is replaced by zero
// pages, `lost` is raised, and the read goes on with zeros until its owner
// checks the flag and reports a read error.
struct mapped_range {
    const unsigned char* begin = nullptr;
    std::size_t size = 0; // whole pages
    std::atomic<bool> lost{false};
};

// Watches `range`, which must stay where it is until it is unwatched.
// Installs the process's SIGBUS handler on first use; it hands every other
// fault on to the handler that was in place before. Returns false when too
// many ranges are watched already (the caller then doesn't map).
bool watch_mapped_range(mapped_range& range) noexcept;

// Stops watching `range`; call it before unmapping the range.
void unwatch_mapped_range(mapped_range& range) noexcept;

// Recovers a fault at `address` when it lies in a watched range, as above,
// and returns whether it did. Async-signal-safe: for a fault handler that
// takes SIGBUS over from ours, which must ask here first.
bool recover_mapped_fault(const void* address) noexcept;

} // namespace arma::io
