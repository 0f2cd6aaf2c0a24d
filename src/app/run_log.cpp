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

// Like the other outputs the log file is created new, never opened through
// a symbolic link or written into a file of another name: a regular file at
// its name (the previous log, or a hard link to a file elsewhere) is removed
// first, while a link, a FIFO, a device or a socket is left as it is, and
// opening never waits for a FIFO's reader.
run_log::run_log(const platform::directory& where, const std::string& name, std::ostream& console)
    : console_(console), log_file_(where.create_replacing_file(name)) {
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
