#pragma once

#include "platform/directory.hpp"

#include <string>

namespace tarvane {

// What an interruption (SIGINT, SIGTERM, SIGHUP) of the job must find in
// order: the temporary files to remove, and whether the outputs have been
// replaced already. The signals are taken by one thread that waits for them
// (see app/signal_watch), never by a handler that could run in the middle of
// a commit; that thread and the job meet through the one lock below:
//
// - every temporary output file is registered before it is created, and
//   created while the lock is held, so a file created after the cleanup
//   cannot exist: the cleanup ends the process while holding the lock;
// - a commit holds the lock from its first rename to its last, and looks for
//   a requested interruption before each step: it then undoes what it did,
//   and ends the process itself. A commit that has passed its last step is
//   the end of the job's work: an interruption after it changes nothing.
namespace interruption {

// Holds the process-wide lock for its lifetime.
class lock {
public:
    lock() noexcept;
    ~lock();
    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;
};

// A temporary file `name` of `where` that an interruption removes, and its
// release (the file was renamed over its target, or removed). Take the lock
// themselves. `where` stays open until the file is released.
void add_temporary(const platform::directory& where, const std::string& name);
void remove_temporary(const platform::directory& where, const std::string& name);

// Called by the signal thread for `signal`, before it takes the lock: a
// commit under way sees it at its next step.
void request(int signal) noexcept;
// The signal requested, or 0.
int requested() noexcept;

// With the lock held: the outputs are in place; later interruptions are
// ignored.
void mark_committed() noexcept;
bool committed() noexcept;

// With the lock held: removes every registered temporary file, writes
// "Interrupted: the previous outputs are unchanged." on standard error and
// ends the process with status 128 + the requested signal. Calls only
// unlinkat, write and _exit.
[[noreturn]] void end_process() noexcept;

} // namespace interruption

} // namespace tarvane
