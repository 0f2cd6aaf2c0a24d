#pragma once

#include <string>
#include <utility>

namespace tarvane {

// An output file could not be created, written or closed. Carries the whole
// one-line message shown to the user.
class output_error {
public:
    explicit output_error(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

} // namespace tarvane
