#pragma once

namespace tarvane {

// The process entry: copies the command line into an application, runs it
// and turns every error that escapes into one line on standard error. Returns
// the process exit status; never lets an exception out.
int run_entry_point(int argc, char* argv[]) noexcept;

} // namespace tarvane
