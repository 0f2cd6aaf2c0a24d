#pragma once

#include <atomic>
#include <cstddef>

namespace tarvane::platform {

// Mapped file bytes whose loss must not end the process. A read of a mapped
// page that can no longer be read from its file faults: on Linux a bus error
// for a page that no longer lies inside the file (the file shrank after it
// was mapped), elsewhere an in-page error when the file's storage fails. For
// a watched range the fault is recovered instead: the range from the
// faulting page on is replaced by zero pages, `lost` is raised, and the read
// goes on with zeros until its owner checks the flag and reports a read
// error.
struct mapped_range {
    const unsigned char* begin = nullptr;
    std::size_t size = 0; // whole pages
    std::atomic<bool> lost{false};
};

// Watches `range`, which must stay where it is until it is unwatched. A fault
// outside every watched range is left to whatever else handles it. Returns
// false when too many ranges are watched already (the caller then doesn't
// map).
bool watch_mapped_range(mapped_range& range) noexcept;

// Stops watching `range`; call it before unmapping the range.
void unwatch_mapped_range(mapped_range& range) noexcept;

} // namespace tarvane::platform
