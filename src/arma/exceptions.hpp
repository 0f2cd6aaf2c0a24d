#pragma once

#include <string>

// The exception family through which every error that ends a job travels.
// The classes are plain (no virtual operations); they are thrown by value and
// caught by reference. Messages are complete sentences formatted by the
// thrower and are printed unchanged by whoever catches them.
namespace arma {

class base_exception {};

class application_exception : public base_exception {
public:
    explicit application_exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

class format_exception : public base_exception {
public:
    explicit format_exception(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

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
