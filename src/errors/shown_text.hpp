#pragma once

#include <string>
#include <string_view>

namespace tarvane {

// Text from outside the program (the job file, the environment, the world
// file, model files, names found on disk) as messages and the run log show
// it: every control character (a byte below 0x20) written as an escape, so
// that no such text can end a message's line or forge a line of its own.
// Every other byte is shown as it is.

// For text of the job file: the escapes of its own syntax, written back as
// the user typed them (\0 \a \b \t \n \v \f \r), others as \x1F and the like.
std::string shown_job_text(std::string_view text);

// For text of anything else, which has no escapes of its own: every control
// character as its number (\x00, \x0A).
std::string shown_text(std::string_view text);

// Whether `text` holds a control character (a byte below 0x20).
bool holds_control_character(std::string_view text) noexcept;

} // namespace tarvane
