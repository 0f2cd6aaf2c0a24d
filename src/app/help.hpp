#pragma once

#include <ostream>

namespace tarvane {

// What `--help` adds after the banner and the usage line: what a job file is,
// its keys with their defaults, and where the README explains more.
void write_help(std::ostream& out);

} // namespace tarvane
