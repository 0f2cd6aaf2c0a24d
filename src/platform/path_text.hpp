#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File names as text. The job file is UTF-8, and so are the messages and the
// run log that name files. On POSIX a file name is a string of bytes: text
// names the file of exactly its bytes, UTF-8 or not, and a path shows as its
// bytes. On Windows a file name is UTF-16, made from UTF-8 text and shown as
// UTF-8 again. std::filesystem's own conversions of 8-bit strings there
// follow the C runtime's locale, not UTF-8, so paths are made from text and
// shown as text only through these.
namespace tarvane::platform {

// Whether `text` can name a file: always on POSIX; on Windows when it is
// UTF-8 (every character in its shortest form, no surrogate, nothing beyond
// U+10FFFF).
bool names_a_file(std::string_view text) noexcept;

// The path that `text` names. Throws std::invalid_argument where
// names_a_file(text) is false.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as text for messages, the run log and names in a directory: its
// bytes on POSIX; UTF-8 on Windows, where a name that is no UTF-16 (an
// unpaired surrogate, which NTFS allows) shows U+FFFD in its place.
std::string utf8_text(const std::filesystem::path& path);

// The text of a file name that a game file holds (a model's path in a world
// or a model file), which is in whatever encoding the tool that wrote it
// used. On POSIX the bytes themselves, as they are looked up. On Windows the
// bytes when they are UTF-8; otherwise they are read in the system's ANSI
// code page, as Windows' 8-bit file calls, those of the older tools, read
// them.
std::string game_file_name_text(std::string_view bytes);

} // namespace tarvane::platform
