#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvane {

// Finds model files on a Linux file system the way the game's content expects
// them to be found: model names use backslashes as directory separators and
// are matched without regard to ASCII letter case.
//
// A candidate is first tried exactly as written. When it does not exist, it is
// resolved component by component: a component that exists as written is
// taken as it is, otherwise the entries of its directory are compared without
// regard to ASCII case and the first match in byte-wise order is taken. Each
// directory is listed at most once in the finder's lifetime; the listings are
// kept, so the many objects of a terrain cost one listing per directory. What
// each directory of a candidate resolved to is kept as well: the models of a
// terrain lie in a few directories, and resolving a name then costs the tests
// of its file name alone, not one of every directory above it.
//
// A file system error other than "does not exist" (for example a directory
// that may not be searched) throws arma::format_exception.
//
// Candidates, search path entries and file names are text that names files
// (platform/path_text.hpp): bytes on POSIX, UTF-8 on Windows.
class model_file_finder {
public:
    // The candidate path for `file_name` on the search path entry `entry`:
    // one separator between them unless the entry is empty or ends with one,
    // or the file name begins with one; every backslash becomes a slash.
    static std::string candidate(const std::string& entry, const std::string& file_name);

    // Whether the candidate for `file_name` stays inside `entry`: the name has
    // no ".." component (between separators of either kind), on an empty
    // entry (the working directory) it does not begin with a separator, which
    // would look it up from the root, and it holds no NUL byte: the system
    // takes a file name only up to one, so that "a\..<NUL>" would name the
    // entry itself and "a.p3d<NUL>junk" the file "a.p3d".
    static bool stays_inside(const std::string& entry, const std::string& file_name);

    // The existing entry (of any kind) that `candidate` names, or nothing.
    std::optional<std::filesystem::path> find(const std::string& candidate);

    // How many directories have been listed so far.
    std::size_t listed_directories() const noexcept { return listings_.size(); }

private:
    // Lower-cased name -> the byte-wise first entry name with that folding.
    using folded_listing = std::unordered_map<std::string, std::string>;

    std::optional<std::string> resolve_folded(const std::string& candidate);

    // The longest directory of `candidate` resolved before: where its
    // spelling in the candidate ends, and what it resolved to (nothing: it
    // does not exist).
    struct known_prefix {
        std::size_t end;
        const std::optional<std::string>* resolved;
    };
    std::optional<known_prefix> known_directory(const std::string& candidate) const;
    // `candidate` up to `end` resolved to `resolved`.
    void remember_directory(const std::string& candidate, std::size_t end,
                            std::optional<std::string> resolved);
    // Nothing when `directory` does not exist or is no directory.
    const std::optional<folded_listing>& listing(const std::string& directory);

    std::unordered_map<std::string, std::optional<folded_listing>> listings_;

    struct text_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    // A candidate's directory as spelled -> the one it resolved to, or nothing.
    std::unordered_map<std::string, std::optional<std::string>, text_hash, std::equal_to<>>
        directories_;
};

} // namespace tarvane
