#pragma once

#include "platform/directory.hpp"
#include "platform/directory_lock.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tarvane::testing {

// A fresh directory under the system's temporary directory ($TMPDIR or /tmp),
// removed with everything in it when the object is destroyed.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // path() / name
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The lock a job holds on its destination, on a directory;
// nothing when `take` is false. Throws std::runtime_error when it can't be taken.
class directory_lock {
public:
    explicit directory_lock(const std::filesystem::path& directory, bool take = true);
    ~directory_lock();
    directory_lock(const directory_lock&) = delete;
    directory_lock& operator=(const directory_lock&) = delete;

    void release();

private:
    platform::directory held_;
    std::optional<platform::directory_lock> lock_;
};

// Replaces the file with exactly `bytes`, creating missing parent directories.
// Throws std::runtime_error on failure.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The whole file. Throws std::runtime_error when it can't be read.
std::string read_file(const std::filesystem::path& path);

} // namespace tarvane::testing
