#pragma once

namespace tarvane::platform {

// What the process sets up for itself before the job begins.

// Standard input, output and error that are closed at start are opened on
// the null device, so that no file the job opens takes their place (and
// receives the console's lines). Call first thing, before anything is opened.
void open_closed_standard_streams() noexcept;

// Writes that the system would answer by ending the process fail instead, and
// are reported like any other failed write: one beyond a file-size limit (the
// job's outputs are left as they were, not cut half-way), and one to a console
// that has gone away (a closed pipe is a sink that takes no more characters,
// not the end of the job). Process-wide.
void let_failed_writes_return_errors() noexcept;

} // namespace tarvane::platform
