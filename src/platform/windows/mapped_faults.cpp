#include "platform/mapped_faults.hpp"

// Nothing is mapped on Windows (memory_map.cpp), so no range is ever watched:
// a caller that asks is told to read without a mapping.
namespace tarvane::platform {

bool watch_mapped_range(mapped_range&) noexcept {
    return false;
}

void unwatch_mapped_range(mapped_range&) noexcept {}

} // namespace tarvane::platform
