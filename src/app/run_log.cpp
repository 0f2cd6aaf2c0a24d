#include "app/run_log.hpp"

namespace tarvane {

std::streamsize run_log::file_sink::write(const char* characters, std::streamsize count) {
    const std::optional<std::size_t> written =
        file_->write(characters, static_cast<std::size_t>(count));
    if (!written) {
        throw std::ios_base::failure("failed writing");
    }
    return static_cast<std::streamsize>(*written);
}

// Like the other outputs the log file is never opened through a symbolic
// link, and only a regular file is taken: a FIFO, a device or a socket at its
// name is left as it is, and opening never waits for a FIFO's reader.
run_log::run_log(const std::filesystem::path& file, std::ostream& console)
    : console_(console), log_file_(platform::file::create_or_empty(file)) {
    // A file that could not be opened is never put into the tee: the tee
    // would only ever hand it characters it cannot take.
    if (log_file_.is_open()) {
        file_.open(file_sink(log_file_));
        tee_.emplace(console_, file_);
    }
}

std::ostream& run_log::stream() noexcept {
    if (tee_) {
        return *tee_;
    }
    return console_;
}

} // namespace tarvane
