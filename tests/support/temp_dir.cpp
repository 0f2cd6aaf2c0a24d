/*
 * Gives tests a temporary directory, a lock on a directory, and whole-file reading and writing.
 * temp_dir claims its directory by creating it; directory_lock opens a directory, then locks it,
 * and undoes both in reverse. A failed set-up or write throws, while the temp_dir destructor
 * ignores errors.
 */
#include "support/temp_dir.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace tarvane::testing {

directory_lock::directory_lock(const std::filesystem::path& directory, bool take) {
    if (!take) {
        return;
    }
    held_ = platform::directory::open(directory);
    if (held_.is_open()) {
        lock_.emplace(held_);
    }
    // lock_ is empty when the directory did not open, and a lock that exists may still not be
    // held; both cases end here.
    if (!lock_ || lock_->state() != platform::lock_state::held) {
        release();
        throw std::runtime_error("cannot lock " + directory.string());
    }
}

directory_lock::~directory_lock() {
    release();
}

// The lock goes before the directory it was made from. A second call finds nothing to undo, so the
// destructor may follow an explicit release.
void directory_lock::release() {
    lock_.reset();
    held_ = platform::directory();
}

// A random name, tried until one is free: create_directory fails on one that
// exists, so two tests never share a directory.
temp_dir::temp_dir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("tarvane-test-" + std::to_string(random() % 1000000000000ULL));
        std::error_code error;
        // False for a taken name and for other errors alike; either uses up one of the 100
        // attempts.
        if (std::filesystem::create_directory(candidate, error)) {
            // Only its owner may look inside, as with mkdtemp.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // A bare name such as "x.bin" has no parent to create.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so that a failed flush counts too.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("error reading " + path.string());
    }
    return bytes;
}

} // namespace tarvane::testing
