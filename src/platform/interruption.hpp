#pragma once

#include "platform/directory.hpp"

#include <string>

namespace tarvane::platform::interruption {

// Interruption of the job from its console: SIGINT, SIGTERM or SIGHUP, or on
// a system without signals the console's events that stand for them (Ctrl+C,
// Ctrl+Break, the window closing).
//
// The interruptions are taken in ordinary thread context, never by a handler
// that could run in the middle of a commit. On one, the watch requests the
// interruption (a commit under way sees it at its next step and undoes
// itself), takes the lock below, and unless the outputs are already in place
// ends the process: it removes the job's temporary files, writes
// "Interrupted: the previous outputs are unchanged." on standard error and
// exits with status 128 plus the signal's number (130, 143, 129). After a
// complete commit an interruption is ignored: the job has done its work and
// is ending anyway.
//
// What the job's outputs must do for that, the watch and the job meeting
// through the one lock:
//
// - every temporary output file is registered before it is created, and
//   created while the lock is held, so a file created after the cleanup
//   cannot exist: the cleanup ends the process while holding the lock;
// - a commit holds the lock from its first rename to its last, and looks for
//   a requested interruption before each step: it then undoes what it did,
//   and the process is ended as above. A commit that has passed its last step
//   is the end of the job's work: it marks the outputs committed.
//
// The temporary files are removed by name, and may still be open then: a
// system that cannot remove an open file must have them opened so that it
// can.

// Starts watching for interruptions. One ignored when the process started
// (SIGHUP under nohup, SIGINT for a job started in the background by a
// script) stays ignored. Call once, first thing, before any other thread
// exists; when the watch cannot start, interruptions keep their default
// action.
void watch_console() noexcept;

// Holds the process-wide lock for its lifetime. Recursive: a commit holds it
// while it releases its temporaries.
class lock {
public:
    lock() noexcept;
    ~lock();
    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;
};

// A temporary file `name` of `where` that an interruption removes, and its
// release (the file was renamed over its target, or removed). Take the lock
// themselves. `where` stays open until its files are released.
void add_temporary(const directory& where, const std::string& name);
void remove_temporary(const directory& where, const std::string& name);

// What the watch calls for `signal` (SIGINT, SIGTERM or SIGHUP, or the number
// standing for a console event), before it takes the lock: a commit under way
// sees it at its next step.
void request(int signal) noexcept;
// The signal requested, or 0.
int requested() noexcept;

// With the lock held: the outputs are in place; later interruptions are
// ignored.
void mark_committed() noexcept;
bool committed() noexcept;

// Takes the lock, removes every registered temporary file, writes
// "Interrupted: the previous outputs are unchanged." on standard error and
// ends the process with status 128 + the requested signal, without running
// anything else of the process. For after a requested interruption.
[[noreturn]] void end_process() noexcept;

} // namespace tarvane::platform::interruption
