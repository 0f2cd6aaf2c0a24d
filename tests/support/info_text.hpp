#pragma once

#include <string>

namespace tarvane::testing {

// `text` as a quoted value of a job file: the INFO format reads a backslash as
// the start of an escape, so backslashes and double quotes are written with one.
std::string info_quoted(const std::string& text);

} // namespace tarvane::testing
