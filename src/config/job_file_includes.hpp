#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvane {

// The files that a job file merges with "#include", looked at before the INFO
// reader runs. The reader opens an included file itself, with no regard to
// what it is, and reads it whole: a device such as /dev/zero would read
// without end, and a FIFO would block for ever. An included file must be a
// regular file, as the job file itself must.
//
// The scan finds the directives as the reader does (its own functions read
// each line), names the files by the reader's rule (the name as written,
// relative to the working directory, up to a NUL byte) and follows them in
// the reader's order, included files of included files too, as deep as the
// reader would go. What the reader reports itself (a missing or unreadable
// file, a syntax error, an include nested too deeply) is left to it.
//
// `text` is the job file's text as the reader reads it, `job_file` its name
// as the reader's messages give it. Returns the included files, each once, in
// the order first met. An included file that is a directory, a FIFO, a device
// or a socket raises boost::property_tree::info_parser_error with the
// reader's own message for an include it cannot open, before anything of
// that file is read; so does a name that names no file where names must be
// UTF-8 (Windows), with "the include file name <name> is not UTF-8 text".
std::vector<std::filesystem::path> scan_included_files(const std::string& text,
                                                       const std::string& job_file);

} // namespace tarvane
