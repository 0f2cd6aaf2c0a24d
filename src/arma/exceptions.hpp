#pragma once

#include <optional>
#include <string>
#include <utility>

// The exception family of the file readers: every error that reading a
// world or model file can end a job with.
// The classes are plain (no virtual operations); they are thrown by value and
// caught by reference. Messages are complete sentences formatted by the
// thrower and are printed unchanged by whoever catches them.
namespace arma {

class base_exception {};

// The message names no file. The loading code that knows which file it was
// reading attaches it on the way out (the exception keeps its class), and the
// job reports it on a line of its own after the message.
class format_exception : public base_exception {
public:
    explicit format_exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

    // The path of the file being read, as it was opened; empty until attached.
    const std::optional<std::string>& file() const noexcept { return file_; }
    // The name the file was asked for by (a model name), when it was.
    const std::string& requested_as() const noexcept { return requested_as_; }

    // Only the first file attached is kept: that of the innermost read, the
    // one at fault.
    void attach_file(std::string path, std::string requested_as = {}) {
        if (!file_) {
            file_ = std::move(path);
            requested_as_ = std::move(requested_as);
        }
    }

private:
    std::string message_;
    std::optional<std::string> file_;
    std::string requested_as_;
};

// Runs `read`; a format_exception that escapes it leaves with the file
// attached (unless an inner read attached one already).
template <typename Read>
decltype(auto) reading_file(const std::string& path, const std::string& requested_as, Read&& read) {
    try {
        return std::forward<Read>(read)();
    } catch (format_exception& error) {
        error.attach_file(path, requested_as);
        throw;
    }
}

// A fixed-size field runs past the end of the data.
class truncated_field : public format_exception {
public:
    using format_exception::format_exception;
};

// A field whose length is stored in the data runs past the end of the data.
class truncated_variable_size_field : public format_exception {
public:
    using format_exception::format_exception;
};

// An internal rule of a reader was broken; never caused by input alone.
class internal_exception : public base_exception {};

} // namespace arma
