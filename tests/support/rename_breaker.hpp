#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tarvane::testing {

// Files in a destination that the system refuses to rename, while every
// other file there renames as usual: for the tests of a commit that fails
// half-way. On POSIX systems such a file lies on another file system than
// the destination (at /dev/shm), reached through a link in it; on Windows it
// is held open without delete sharing. Everything goes with the object,
// which must go before anything else tries to remove the files.
class rename_breaker {
public:
    explicit rename_breaker(const std::filesystem::path& destination);
    ~rename_breaker();
    rename_breaker(const rename_breaker&) = delete;
    rename_breaker& operator=(const rename_breaker&) = delete;

    // Whether this system can make such files (POSIX: a second file system).
    bool available() const noexcept;

    // Writes `content` to a new file that cannot be renamed: its name in the
    // destination. `name` names it, without a separator.
    std::string unrenamable(const std::string& name, const std::string& content);

private:
    struct state; // per system
    std::unique_ptr<state> state_;
};

} // namespace tarvane::testing
