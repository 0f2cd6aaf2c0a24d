#include "platform/processor_count.hpp"

#include <bitset>
#include <windows.h>

namespace tarvane::platform {

// The processors of the process's affinity mask (within its processor group,
// where a process starts and stays unless it moves its threads itself).
unsigned available_cores() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) == 0 ||
        process_mask == 0) {
        return 1;
    }
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
}

// Windows has no cgroups; a job object's CPU rate limit slows the process
// down but leaves its processors as they are.
unsigned cgroup_quota_cores(const std::string&, const std::string&) {
    return 0;
}

} // namespace tarvane::platform
