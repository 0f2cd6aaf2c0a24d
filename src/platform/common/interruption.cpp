// What interruption.hpp keeps the same on every system: the lock, the
// registered temporary files, the signal requested and the committed mark.
// Each system's interruption.cpp watches the console and ends the process.
#include "platform/interruption.hpp"

#include "platform/common/interruption_registry.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <atomic>

namespace tarvane::platform::interruption {

namespace {

std::atomic<int> requested_signal{0};
bool outputs_committed = false;

} // namespace

namespace registry {

std::recursive_mutex& mutex() {
    static auto* const held = new std::recursive_mutex();
    return *held;
}

std::vector<temporary>& temporaries() {
    static auto* const files = new std::vector<temporary>();
    return *files;
}

int requested_signal() noexcept {
    return interruption::requested_signal.load();
}

} // namespace registry

lock::lock() noexcept {
    registry::mutex().lock();
}

lock::~lock() {
    registry::mutex().unlock();
}

// The held directory's path names it for as long as it is held: it cannot be
// moved meanwhile where the whole path is what removes a file (Windows).
void add_temporary(const directory& where, const std::string& name) {
    const interruption::lock held;
    registry::temporaries().push_back(
        {where.native_handle(), name, where.path() / path_from_utf8(name)});
}

void remove_temporary(const directory& where, const std::string& name) {
    const interruption::lock held;
    std::vector<registry::temporary>& files = registry::temporaries();
    const auto found = std::find_if(files.begin(), files.end(), [&](const auto& file) {
        return file.directory == where.native_handle() && file.name == name;
    });
    if (found != files.end()) {
        files.erase(found);
    }
}

void request(int signal) noexcept {
    requested_signal.store(signal);
}

int requested() noexcept {
    return requested_signal.load();
}

void mark_committed() noexcept {
    outputs_committed = true;
}

bool committed() noexcept {
    return outputs_committed;
}

} // namespace tarvane::platform::interruption
