#pragma once

#include "arma/io/reader_source.hpp"
#include "platform/file.hpp"

#include <filesystem>
#include <memory>

namespace arma::io {

namespace detail {

// A file opened read-only. Nothing keeps other programs from writing the file
// meanwhile (POSIX has no share modes); a file that shrinks while it is read
// shows up as a read error. Failures raise arma::format_exception with
// "Unable to open file.", "Error while reading file.", "Error seeking." or
// "Error getting file size.".
class file_reader_source final : public reader_source {
public:
    // Opens an existing regular file for reading. Anything else has no fixed
    // size to read up to, and is refused here with "Unable to open file."
    // (Linux would open a directory and only fail the first read), so every
    // path that is not a readable file fails the same way.
    explicit file_reader_source(const std::filesystem::path& path);

    std::uint64_t read(void* buffer, std::uint64_t count) override;
    void seek(std::int64_t position) override;
    std::int64_t size() override;
    bool reads_at() const noexcept override { return true; }
    std::uint64_t read_at(void* buffer, std::uint64_t count, std::uint64_t offset) const override;

    const tarvane::platform::file& file() const noexcept { return file_; }

private:
    tarvane::platform::file file_;
};

} // namespace detail

// Opens `path` for reading; throws arma::format_exception("Unable to open
// file.") when it doesn't name a file that can be opened for reading.
std::unique_ptr<reader_source> open_file_reader_source(const std::filesystem::path& path);

} // namespace arma::io
