#pragma once

#include "platform/interruption.hpp"

#include <exception>

namespace tarvane {

// The output files' part in an interruption of the job (SIGINT, SIGTERM,
// SIGHUP), whose state is the process's (platform/interruption.hpp):
//
// - every temporary output file is registered before it is created, and
//   created while the interruption lock is held;
// - a commit holds the lock from its first rename to its last, and looks for
//   a requested interruption before each step: it then undoes what it did and
//   throws job_interrupted, for the application to end the process as the
//   interruption asks. A commit that has passed its last step marks the
//   outputs committed: an interruption after it changes nothing.
namespace interruption = platform::interruption;

// A commit saw a requested interruption and put the previous outputs back.
// Nothing is reported for it: the application ends the process through
// interruption::end_process, with the interruption's message and status.
class job_interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "The job was interrupted."; }
};

} // namespace tarvane
