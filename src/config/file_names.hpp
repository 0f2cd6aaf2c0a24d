#pragma once

#include <filesystem>

// How a path splits into its file name, stem and extension, and how a name
// is joined to a directory, by the rules the tool has always named its
// outputs by. They differ from std::filesystem's where a name has only a
// leading dot, ends in a separator or starts with one:
//
//   path       file_name  stem   extension
//   ".wrp"     ".wrp"     ""     ".wrp"      (std: stem ".wrp", no extension)
//   "dir/"     "."        "."    ""          (std: all empty)
//   "/"        "/"        "/"    ""          (std: all empty)
//
// and joining "/x" to "dest" gives "dest/x" (std: "/x"), joining "" gives the
// directory unchanged (std: "dest/").
namespace tarvane::file_names {

std::filesystem::path file_name(const std::filesystem::path& path);
std::filesystem::path stem(const std::filesystem::path& path);
std::filesystem::path extension(const std::filesystem::path& path);

// `directory` and `name` with one separator between them when neither
// brings one; an empty `name` adds nothing.
std::filesystem::path joined(const std::filesystem::path& directory,
                             const std::filesystem::path& name);

} // namespace tarvane::file_names
