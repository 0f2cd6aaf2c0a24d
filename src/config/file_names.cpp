/*
 * Splits and joins paths as plain native text, without touching the file system. The file name is
 * cut out first, from the start of the last element; the stem and extension then divide that name
 * at its last dot, so put together they give it back. Joining is separate and only decides whether
 * a separator is needed.
 */
#include "config/file_names.hpp"

namespace tarvane::file_names {

namespace {

using string_type = std::filesystem::path::string_type;
using char_type = std::filesystem::path::value_type;

constexpr char_type dot = '.';

bool is_separator(char_type c) {
    return c == '/' || c == std::filesystem::path::preferred_separator;
}

// A separator at `pos` belongs to the root: it is in the leading run, or it
// is the first one after a network name ("//net/").
bool is_root_separator(const string_type& text, string_type::size_type pos) {
    // Moves to the start of a run of separators, so that "dir//" is judged like "dir/".
    while (pos > 0 && is_separator(text[pos - 1])) {
        --pos;
    }
    if (pos == 0) {
        return true;
    }
    if (pos < 3 || !is_separator(text[0]) || !is_separator(text[1])) {
        return false;
    }
    // In "//net/" the name starts at 2 and ends at 5, so only a run starting at 5 belongs to the
    // root; in "///net/" the scan stops at 2 and nothing matches.
    string_type::size_type first = 2;
    while (first < text.size() && !is_separator(text[first])) {
        ++first;
    }
    return first == pos;
}

// Where the last element starts: a trailing separator is an element of its
// own, and "//" and "//net" are one element each.
string_type::size_type file_name_start(const string_type& text) {
    const string_type::size_type end = text.size();
    // Without this case the trailing separator test below would return 1 and split "//".
    if (end == 2 && is_separator(text[0]) && is_separator(text[1])) {
        return 0;
    }
    if (end > 0 && is_separator(text[end - 1])) {
        return end - 1;
    }
    string_type::size_type pos = end;
    while (pos > 0 && !is_separator(text[pos - 1])) {
        --pos;
    }
    // Stopping at 2 means text[1] is a separator, so "//net" stays whole while "a/b" gives "b".
    if (pos == 0 || (pos == 2 && is_separator(text[0]))) {
        return 0;
    }
    return pos;
}

bool is_dot_or_dot_dot(const string_type& name) {
    return name == string_type(1, dot) || name == string_type(2, dot);
}

} // namespace

std::filesystem::path file_name(const std::filesystem::path& path) {
    const string_type& text = path.native();
    const string_type::size_type start = file_name_start(text);
    // A trailing separator names the directory itself.
    if (!text.empty() && start > 0 && is_separator(text[start]) &&
        !is_root_separator(text, start)) {
        return std::filesystem::path(string_type(1, dot));
    }
    return std::filesystem::path(text.substr(start));
}

std::filesystem::path stem(const std::filesystem::path& path) {
    const string_type name = file_name(path).native();
    if (is_dot_or_dot_dot(name)) {
        return std::filesystem::path(name);
    }
    // With no dot, rfind gives npos and the whole name is kept; "a.b.c" gives "a.b".
    return std::filesystem::path(name.substr(0, name.rfind(dot)));
}

std::filesystem::path extension(const std::filesystem::path& path) {
    const string_type name = file_name(path).native();
    const string_type::size_type last_dot = name.rfind(dot);
    if (is_dot_or_dot_dot(name) || last_dot == string_type::npos) {
        return {};
    }
    return std::filesystem::path(name.substr(last_dot));
}

std::filesystem::path joined(const std::filesystem::path& directory,
                             const std::filesystem::path& name) {
    string_type text = directory.native();
    const string_type& added = name.native();
    if (added.empty()) {
        return directory;
    }
    // An empty directory gets no separator, which would turn a relative name into a rooted one.
    if (!is_separator(added.front()) && !text.empty() && !is_separator(text.back())) {
        text += std::filesystem::path::preferred_separator;
    }
    text += added;
    return std::filesystem::path(std::move(text));
}

} // namespace tarvane::file_names
