/*
 * Widens the 32-bit id Windows gives the calling process to 64 bits.
 */
#include "platform/process_id.hpp"

#include <windows.h>

namespace tarvane::platform {

std::uint64_t process_id() noexcept {
    return ::GetCurrentProcessId();
}

} // namespace tarvane::platform
