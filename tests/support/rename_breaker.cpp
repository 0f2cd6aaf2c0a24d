/*
 * Makes files that can't be renamed into place by keeping them in a temporary directory under
 * /dev/shm and linking to it from the destination. If that directory can't be made, or shares the
 * destination's device, elsewhere stays empty, which available reports and the destructor takes as
 * nothing to clean up.
 */
#include "support/rename_breaker.hpp"

#include "support/temp_dir.hpp"

#include <cstdlib>
#include <sys/stat.h>
#include <system_error>

namespace tarvane::testing {

namespace fs = std::filesystem;

namespace {

// A failed stat counts as the same device, so the object then reports itself unavailable.
bool on_other_device(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev != second.st_dev;
}

} // namespace

// A rename across file systems fails (EXDEV).
struct rename_breaker::state {
    fs::path destination;
    fs::path elsewhere; // on the other file system; empty when there is none
};

rename_breaker::rename_breaker(const fs::path& destination) : state_(std::make_unique<state>()) {
    state_->destination = destination;
    char name[] = "/dev/shm/tarvane-rename-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        return;
    }
    state_->elsewhere = name;
    if (!on_other_device(state_->elsewhere, destination)) {
        fs::remove_all(state_->elsewhere);
        state_->elsewhere.clear();
        return;
    }
    fs::create_directory_symlink(state_->elsewhere, destination / "elsewhere");
}

rename_breaker::~rename_breaker() {
    if (state_->elsewhere.empty()) {
        return;
    }
    std::error_code ignored;
    // Removes just the link; the directory behind it goes next.
    fs::remove(state_->destination / "elsewhere", ignored);
    fs::remove_all(state_->elsewhere, ignored);
}

bool rename_breaker::available() const noexcept {
    return !state_->elsewhere.empty();
}

// Call only when available() is true: with elsewhere empty, the path would be relative to the
// current directory.
std::string rename_breaker::unrenamable(const std::string& name, const std::string& content) {
    write_file(state_->elsewhere / name, content);
    return "elsewhere/" + name;
}

} // namespace tarvane::testing
