#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// The state that interruption.hpp's functions
// share with each system's end of an interrupted process.
namespace tarvane::platform::interruption::registry {

// A temporary file: its name in the directory held open as `directory`, and
// its whole path, made when it is registered so that the end of the process
// allocates nothing.
struct temporary {
    std::intptr_t directory;
    std::string name;
    std::filesystem::path path;
};

// Never destroyed: the thread that ends an interrupted process may still use
// them while the process exits.
std::recursive_mutex& mutex();
std::vector<temporary>& temporaries();

// The signal requested, or 0, for the exit status.
int requested_signal() noexcept;

constexpr char interrupted_message[] = "Interrupted: the previous outputs are unchanged.\n";

} // namespace tarvane::platform::interruption::registry
