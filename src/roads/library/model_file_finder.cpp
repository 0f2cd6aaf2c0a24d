/*
 * Finds the file of a model whose asked name may differ in letter case from the name on disk. A
 * candidate is first built from a search path entry and the name, in the system's separators,
 * which the rest relies on. The search asks for that exact spelling, and only if it is absent
 * walks the path part by part, falling back on case-folded directory listings. Listings and the
 * answers for leading directories, absent ones too, are kept in the object and shared by later
 * searches. Absence gives an empty result; other system errors throw.
 */
#include "roads/library/model_file_finder.hpp"

#include "arma/exceptions.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarvane {

namespace fs = std::filesystem;

namespace {

// Candidates are spelled with the system's own separator ("\" on Windows),
// whichever of the two a model name or a search path uses.
constexpr char separator = static_cast<char>(fs::path::preferred_separator);
constexpr char other_separator = separator == '/' ? '\\' : '/';

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Folds ASCII letters only, whatever the locale: the bytes of other UTF-8 characters stay as they
// are, so names differing in the case of an accented letter do not match.
std::string fold_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// An empty directory gives the bare name, so a relative path stays relative instead of starting at
// the root.
std::string join(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    if (directory.back() == separator) {
        return directory + name;
    }
    return directory + separator + name;
}

[[noreturn]] void fail(const std::error_code& error) {
    throw arma::format_exception("Unable to search the model path: " + error.message() + ".");
}

// "Does not exist" covers a missing entry, a file standing where a directory
// is needed, and a name longer than the system allows (no such file can be).
bool is_absence(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
           error == std::errc::filename_too_long;
}

// Whether an entry exists at `path`; `follow` decides whether a symbolic link
// counts by itself or by what it points to.
bool exists(const std::string& path, bool follow) {
    std::error_code error;
    const fs::path name = platform::path_from_utf8(path);
    const fs::file_status status =
        follow ? fs::status(name, error) : fs::symlink_status(name, error);
    if (status.type() == fs::file_type::not_found) {
        return false;
    }
    // No status could be had. A name that is too long ends here rather than as not_found, so the
    // error decides between absence and failure.
    if (status.type() == fs::file_type::none) {
        if (is_absence(error)) {
            return false;
        }
        fail(error);
    }
    return true;
}

} // namespace

// With "/" as the separator, "data" and "models\a.p3d" give "data/models/a.p3d". An empty entry
// adds no separator, which would make the name absolute. Doubled separators may remain;
// resolve_folded skips the empty parts between them.
std::string model_file_finder::candidate(const std::string& entry, const std::string& file_name) {
    std::string result = entry;
    if (!file_name.empty()) {
        if (!entry.empty() && !is_separator(entry.back()) && !is_separator(file_name.front())) {
            result += separator;
        }
        result += file_name;
    }
    std::replace(result.begin(), result.end(), other_separator, separator);
    return result;
}

bool model_file_finder::stays_inside(const std::string& entry, const std::string& file_name) {
    if (file_name.find('\0') != std::string::npos) {
        return false;
    }
    // After a non-empty entry a leading separator merely joins the two; with an empty one it would
    // start the path at the root.
    if (entry.empty() && !file_name.empty() && is_separator(file_name.front())) {
        return false;
    }
    std::size_t begin = 0;
    while (begin <= file_name.size()) {
        std::size_t end = begin;
        while (end < file_name.size() && !is_separator(file_name[end])) {
            ++end;
        }
        // Only a whole part equal to ".." is refused: "a/../b" is, "a..b" is not.
        if (file_name.compare(begin, end - begin, "..") == 0) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> model_file_finder::find(const std::string& candidate) {
    if (exists(candidate, true)) {
        return platform::path_from_utf8(candidate);
    }
    // Reached only when the exact spelling is absent, so a name already in the right case costs
    // one query and no directory listing.
    const std::optional<std::string> resolved = resolve_folded(candidate);
    // The same spelling was found absent already (a dangling link, say).
    if (!resolved || *resolved == candidate || !exists(*resolved, true)) {
        return std::nullopt;
    }
    return platform::path_from_utf8(*resolved);
}

std::optional<std::string> model_file_finder::resolve_folded(const std::string& candidate) {
    std::string resolved =
        !candidate.empty() && candidate.front() == separator ? std::string(1, separator) : "";
    bool any_component = false;
    std::size_t begin = 0;
    if (const auto known = known_directory(candidate)) {
        // A leading directory known to be absent settles the whole candidate without asking the
        // system.
        if (!*known->resolved) {
            return std::nullopt;
        }
        resolved = **known->resolved;
        any_component = true;
        begin = known->end + 1;
    }
    while (begin < candidate.size()) {
        std::size_t end = candidate.find(separator, begin);
        if (end == std::string::npos) {
            end = candidate.size();
        }
        const std::string component = candidate.substr(begin, end - begin);
        begin = end + 1;
        if (component.empty()) {
            continue;
        }
        any_component = true;
        std::string exact = join(resolved, component);
        // The exact spelling wins over a folded match, even as a dangling link, since links are
        // not followed here. "." and ".." are taken as they stand because directory iteration does
        // not list them.
        if (component == "." || component == ".." || exists(exact, false)) {
            resolved = std::move(exact);
            remember_directory(candidate, end, resolved);
            continue;
        }
        const std::optional<folded_listing>& entries = listing(resolved.empty() ? "." : resolved);
        if (!entries) {
            // Remembers the prefix up to the part that failed, so other candidates below it fail
            // at once.
            remember_directory(candidate, end, std::nullopt);
            return std::nullopt;
        }
        const auto match = entries->find(fold_case(component));
        if (match == entries->end()) {
            remember_directory(candidate, end, std::nullopt);
            return std::nullopt;
        }
        resolved = join(resolved, match->second);
        remember_directory(candidate, end, resolved);
    }
    if (!any_component) {
        return std::nullopt;
    }
    // A trailing separator asks for a directory; keep asking for one.
    if (candidate.back() == separator && resolved.back() != separator) {
        resolved += separator;
    }
    return resolved;
}

std::optional<model_file_finder::known_prefix>
model_file_finder::known_directory(const std::string& candidate) const {
    if (directories_.empty()) {
        return std::nullopt;
    }
    // Tries the longest prefix first: for "data/models/a.p3d", "data/models" and then "data". The
    // root's empty prefix is never looked up. The result points into directories_, so the caller
    // copies the path before adding entries.
    for (std::size_t end = candidate.rfind(separator); end != std::string::npos && end > 0;
         end = candidate.rfind(separator, end - 1)) {
        const auto known = directories_.find(std::string_view(candidate).substr(0, end));
        if (known != directories_.end()) {
            return known_prefix{end, &known->second};
        }
    }
    return std::nullopt;
}

void model_file_finder::remember_directory(const std::string& candidate, std::size_t end,
                                           std::optional<std::string> resolved) {
    // Only a directory on the way to a file: the file itself is asked for
    // once per model, and a trailing separator changes what it answers.
    if (end < candidate.size()) {
        directories_.try_emplace(candidate.substr(0, end), std::move(resolved));
    }
}

const std::optional<model_file_finder::folded_listing>&
model_file_finder::listing(const std::string& directory) {
    // A new slot starts empty, which already means an absent directory; that answer is kept like
    // any listing.
    const auto [slot, inserted] = listings_.try_emplace(directory);
    if (!inserted) {
        return slot->second;
    }
    std::error_code error;
    fs::directory_iterator entry(platform::path_from_utf8(directory), error);
    if (error) {
        if (is_absence(error)) {
            return slot->second;
        }
        // Without this, the next call would take the empty slot for an absent directory instead of
        // trying again.
        listings_.erase(slot);
        fail(error);
    }
    folded_listing entries;
    for (const fs::directory_iterator end; entry != end;) {
        std::string name = platform::utf8_text(entry->path().filename());
        const auto [kept, added] = entries.try_emplace(fold_case(name), name);
        // Of names equal but for case, the first in byte order is kept, "House.p3d" before
        // "house.p3d", so the choice does not depend on the order of iteration.
        if (!added && name < kept->second) {
            kept->second = std::move(name);
        }
        entry.increment(error);
        if (error) {
            listings_.erase(slot);
            fail(error);
        }
    }
    slot->second = std::move(entries);
    return slot->second;
}

} // namespace tarvane
