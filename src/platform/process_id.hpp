#pragma once

#include <cstdint>

namespace tarvane::platform {

// The system's number of this process, unique among the processes running.
std::uint64_t process_id() noexcept;

} // namespace tarvane::platform
