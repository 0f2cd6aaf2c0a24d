#include "app/run_log.hpp"

namespace tarvane {

run_log::run_log(const boost::filesystem::path& file, std::ostream& console)
    : console_(console), file_(file, std::ios::out | std::ios::trunc) {
    // A file stream that failed to open is never put into the tee: the tee
    // would only ever hand it characters it cannot take.
    if (file_.is_open()) {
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
