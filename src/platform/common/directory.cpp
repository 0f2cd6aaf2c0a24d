// The held directory's moves, the same on every system: it moves as its
// handle and its path do. Each system's directory.cpp opens and closes it and
// reaches the names in it.
#include "platform/directory.hpp"

#include <utility>

namespace tarvane::platform {

directory::directory(directory&& other) noexcept
    : handle_(std::exchange(other.handle_, no_handle)), path_(std::move(other.path_)) {}

directory& directory::operator=(directory&& other) noexcept {
    if (this != &other) {
        directory closing(std::move(*this));
        handle_ = std::exchange(other.handle_, no_handle);
        path_ = std::move(other.path_);
    }
    return *this;
}

} // namespace tarvane::platform
