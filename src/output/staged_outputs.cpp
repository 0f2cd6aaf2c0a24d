#include "output/staged_outputs.hpp"

#include "output/output_error.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvane {

namespace {

bool is_directory(const boost::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes the renames themselves durable. Best effort: the outputs are in place
// whether or not this succeeds.
void sync_directory(boost::filesystem::path directory) {
    if (directory.empty()) {
        directory = ".";
    }
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

staged_outputs::~staged_outputs() {
    for (const entry& e : entries_) {
        if (!e.committed) {
            ::unlink(e.temporary.c_str());
        }
    }
}

void staged_outputs::stage(boost::filesystem::path target, boost::filesystem::path temporary,
                           std::string failure_message) {
    entries_.push_back({std::move(target), std::move(temporary), std::move(failure_message)});
}

void staged_outputs::stage_removal(boost::filesystem::path path) {
    removals_.push_back(std::move(path));
}

void staged_outputs::commit() {
    for (const entry& e : entries_) {
        if (is_directory(e.target)) {
            throw output_error(e.failure_message);
        }
    }
    for (entry& e : entries_) {
        if (std::rename(e.temporary.c_str(), e.target.c_str()) != 0) {
            throw output_error(e.failure_message);
        }
        e.committed = true;
    }
    for (const boost::filesystem::path& path : removals_) {
        ::unlink(path.c_str());
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const boost::filesystem::path directory = entries_[i].target.parent_path();
        if (i == 0 || directory != entries_[i - 1].target.parent_path()) {
            sync_directory(directory);
        }
    }
}

boost::filesystem::path temporary_name(const boost::filesystem::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + ".tarvane-" + std::to_string(::getpid()));
}

} // namespace tarvane
