/*
 * Makes files that Windows refuses to rename, by writing each one and keeping it open. The handles
 * gather in the state and are closed by the destructor, so the files stay blocked for as long as
 * the object lives.
 */
#include "support/rename_breaker.hpp"

#include "support/temp_dir.hpp"

#include <stdexcept>
#include <vector>
#include <windows.h>

namespace tarvane::testing {

namespace fs = std::filesystem;

// Windows renames no file that is open without delete sharing.
struct rename_breaker::state {
    fs::path destination;
    std::vector<HANDLE> held;
};

rename_breaker::rename_breaker(const fs::path& destination) : state_(std::make_unique<state>()) {
    state_->destination = destination;
}

rename_breaker::~rename_breaker() {
    for (const HANDLE file : state_->held) {
        ::CloseHandle(file);
    }
}

bool rename_breaker::available() const noexcept {
    return true;
}

std::string rename_breaker::unrenamable(const std::string& name, const std::string& content) {
    const std::string held_name = "held-" + name;
    write_file(state_->destination / held_name, content);
    // Reading and writing stay shared, so others can still open the file for both; leaving out
    // FILE_SHARE_DELETE is what blocks the rename.
    const HANDLE file = ::CreateFileW((state_->destination / held_name).wstring().c_str(),
                                      GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("rename_breaker: cannot hold " + held_name + " open");
    }
    state_->held.push_back(file);
    // The caller must use this name, not the one it passed: "a.txt" is created as "held-a.txt".
    return held_name;
}

} // namespace tarvane::testing
