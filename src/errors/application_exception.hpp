#pragma once

#include <string>
#include <utility>

namespace tarvane {

// An error of the job as a whole, not of one input file: the job file, the
// destination, the lock. Its message is a complete sentence, printed as it
// stands on standard error; the job ends with the failure status.
class application_exception {
public:
    explicit application_exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

} // namespace tarvane
