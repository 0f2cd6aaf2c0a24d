/*
 * Gives the console calls a fixed name and an empty wait.
 */
#include "platform/console.hpp"

namespace tarvane::platform {

std::string_view program_name() noexcept {
    return "tarvane";
}

void wait_before_console_closes() noexcept {}

} // namespace tarvane::platform
