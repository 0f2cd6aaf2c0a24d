/*
 * Returns the calling process's id from getpid, widened to 64 bits.
 */
#include "platform/process_id.hpp"

#include <unistd.h>

namespace tarvane::platform {

std::uint64_t process_id() noexcept {
    return static_cast<std::uint64_t>(::getpid());
}

} // namespace tarvane::platform
