#pragma once

namespace tarvane::platform::posix {

// The process's one handler of memory faults, SIGSEGV and SIGBUS: each part
// of the platform that can answer a fault registers a responder with it, and
// the handler asks the responders registered for the signal in turn. A fault
// that none of them answers is handed on to the action that was in place
// before (by default: the faulting access runs again and meets it).
//
// A responder is called in the handler, on the faulting thread (on its
// alternate signal stack, if it has one), and must be async-signal-safe. It
// returns true when it has dealt with the fault at `address` (the faulting
// access then runs again), false when the fault is not its own; it may end
// the process instead.
using fault_responder = bool (*)(const void* address) noexcept;

// Registers `responder` for `signal` (SIGSEGV or SIGBUS) unless it is
// already, installing the handler for the signal on first use. Returns false
// when too many responders are registered for it.
bool respond_to_faults(int signal, fault_responder responder) noexcept;

} // namespace tarvane::platform::posix
