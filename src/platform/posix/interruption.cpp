#include "platform/interruption.hpp"

#include "platform/common/interruption_registry.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tarvane::platform::interruption {

// Calls only unlinkat, write and _exit once it holds the lock: whatever state
// the job's threads are in, nothing of theirs runs on.
void end_process() noexcept {
    registry::mutex().lock(); // held until the process is gone
    for (const registry::temporary& file : registry::temporaries()) {
        ::unlinkat(static_cast<int>(file.directory), file.name.c_str(), 0);
    }
    constexpr auto& message = registry::interrupted_message;
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(128 + registry::requested_signal());
}

} // namespace tarvane::platform::interruption
