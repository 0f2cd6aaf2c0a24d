#include "arma/io/file_reader_source.hpp"

#include "arma/exceptions.hpp"

namespace arma::io {

namespace detail {

file_reader_source::file_reader_source(const std::filesystem::path& path)
    : file_(tarvane::platform::file::open_for_reading(path)) {
    if (!file_.is_open()) {
        throw format_exception("Unable to open file.");
    }
}

// The count fits in memory: the buffer holds it.
std::uint64_t file_reader_source::read(void* buffer, std::uint64_t count) {
    const std::optional<std::size_t> delivered =
        file_.read(buffer, static_cast<std::size_t>(count));
    // The reader never asks for bytes past the size it learned at the start,
    // so end of file here means the file shrank: a read error, like any other.
    if (!delivered || *delivered == 0) {
        throw format_exception(read_error_message);
    }
    return *delivered;
}

std::uint64_t file_reader_source::read_at(void* buffer, std::uint64_t count,
                                          std::uint64_t offset) const {
    const tarvane::platform::read_result result =
        file_.read_at(buffer, static_cast<std::size_t>(count), offset);
    if (result.failed) {
        throw format_exception(read_error_message);
    }
    return result.count; // fewer where the file ends now
}

void file_reader_source::seek(std::int64_t position) {
    if (position < 0 || !file_.seek(static_cast<std::uint64_t>(position))) {
        throw format_exception("Error seeking.");
    }
}

std::int64_t file_reader_source::size() {
    const std::optional<std::uint64_t> size = file_.size();
    if (!size) {
        throw format_exception("Error getting file size.");
    }
    return static_cast<std::int64_t>(*size);
}

} // namespace detail

std::unique_ptr<reader_source> open_file_reader_source(const std::filesystem::path& path) {
    return std::make_unique<detail::file_reader_source>(path);
}

} // namespace arma::io
