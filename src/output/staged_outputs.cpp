#include "output/staged_outputs.hpp"

#include "output/interruption.hpp"
#include "output/output_error.hpp"
#include "platform/file.hpp"
#include "platform/file_system.hpp"
#include "platform/process_id.hpp"

#include <atomic>
#include <utility>

namespace tarvane {

namespace {

bool names_directory(const std::filesystem::path& path) {
    return platform::kind_of(path) == platform::path_kind::directory;
}

// Anything at `path` that a rename can move aside. A look that fails (no
// permission to search a directory on the way) counts as present: moving it
// then fails, and the commit with it.
bool present(const std::filesystem::path& path) {
    return platform::kind_of(path) != platform::path_kind::absent;
}

bool moved(const std::filesystem::path& from, const std::filesystem::path& to) {
    return platform::rename_replacing(from, to);
}

// Whether the file at `path` (`identity`, when known) is a regular file, now
// on disk. It is opened again without following a link and without waiting
// (whatever else stands there, a FIFO, a device, is never read), and closed
// before the renames.
bool synced(const std::filesystem::path& path,
            const std::optional<platform::file_identity>& identity) {
    platform::file file = platform::file::open_for_sync(path);
    if (!file.is_open()) {
        return false;
    }
    const std::optional<platform::file_identity> found = file.identity();
    const bool ours = found && (!identity || *found == *identity);
    return ours && file.sync();
}

// Makes the renames themselves durable. Best effort: the outputs are in place
// whether or not this succeeds.
void sync_directory(const std::filesystem::path& directory) {
    platform::sync_directory(directory.empty() ? std::filesystem::path(".") : directory);
}

} // namespace

staged_outputs::~staged_outputs() {
    if (committed_) {
        return;
    }
    for (const entry& e : entries_) {
        platform::remove_file(e.temporary);
        interruption::remove_temporary(e.temporary.string());
    }
}

void staged_outputs::stage(std::filesystem::path target, std::filesystem::path temporary,
                           std::string failure_message) {
    entries_.push_back({std::move(target),
                        std::move(temporary),
                        std::move(failure_message),
                        std::nullopt,
                        {},
                        false,
                        false});
    interruption::add_temporary(entries_.back().temporary.string());
}

void staged_outputs::written(const std::filesystem::path& temporary,
                             const platform::file_identity& identity) {
    for (entry& e : entries_) {
        if (e.temporary == temporary) {
            e.identity = identity;
        }
    }
}

void staged_outputs::stage_removal(std::filesystem::path path, std::string failure_message) {
    if (failure_message.empty() && !entries_.empty()) {
        failure_message = entries_.back().failure_message;
    }
    removals_.push_back({std::move(path), std::move(failure_message), {}, false});
}

void staged_outputs::adopt(staged_outputs& other) {
    for (entry& e : other.entries_) {
        entries_.push_back(std::move(e));
    }
    for (removal& r : other.removals_) {
        removals_.push_back(std::move(r));
    }
    other.entries_.clear();
    other.removals_.clear();
}

void staged_outputs::commit() {
    for (const entry& e : entries_) {
        if (names_directory(e.target)) {
            throw output_error(e.failure_message);
        }
    }
    sync_all();
    const interruption::lock held;
    const std::string* failure = nullptr;
    switch (replace_all(failure)) {
    case outcome::done:
        finish();
        break;
    case outcome::failed:
        undo();
        throw output_error(*failure);
    case outcome::interrupted:
        undo();
        throw job_interrupted();
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::filesystem::path directory = entries_[i].target.parent_path();
        if (i == 0 || directory != entries_[i - 1].target.parent_path()) {
            sync_directory(directory);
        }
    }
}

// Before the lock is taken: an interruption meanwhile removes the temporary
// files as it would while they are written.
void staged_outputs::sync_all() const {
    for (const entry& e : entries_) {
        if (!synced(e.temporary, e.identity)) {
            throw output_error(e.failure_message);
        }
    }
}

// Each step is looked at for an interruption first, so that one requested
// during the commit undoes it; after the last step the commit is decided.
staged_outputs::outcome staged_outputs::replace_all(const std::string*& failure) {
    for (entry& e : entries_) {
        if (interruption::requested() != 0) {
            return outcome::interrupted;
        }
        failure = &e.failure_message;
        if (present(e.target)) {
            e.aside = temporary_name(e.target);
            if (!moved(e.target, e.aside)) {
                return outcome::failed;
            }
            e.set_aside = true;
        }
        if (!moved(e.temporary, e.target)) {
            return outcome::failed;
        }
        e.installed = true;
    }
    for (removal& r : removals_) {
        if (interruption::requested() != 0) {
            return outcome::interrupted;
        }
        failure = &r.failure_message;
        if (present(r.path) && !names_directory(r.path)) {
            r.aside = temporary_name(r.path);
            if (!moved(r.path, r.aside)) {
                return outcome::failed;
            }
            r.set_aside = true;
        }
    }
    return interruption::requested() != 0 ? outcome::interrupted : outcome::done;
}

// In reverse order, every previous file back to its name and every new one
// out. A previous output that cannot be put back stays at its aside name
// rather than being lost.
void staged_outputs::undo() noexcept {
    for (auto r = removals_.rbegin(); r != removals_.rend(); ++r) {
        if (r->set_aside && moved(r->aside, r->path)) {
            r->set_aside = false;
        }
    }
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        if (e->set_aside) {
            // Over the new output, if it was put in.
            if (moved(e->aside, e->target)) {
                e->set_aside = false;
                e->installed = false;
            }
        } else if (e->installed && platform::remove_file(e->target)) {
            e->installed = false;
        }
    }
}

void staged_outputs::finish() noexcept {
    interruption::mark_committed();
    committed_ = true;
    for (const entry& e : entries_) {
        interruption::remove_temporary(e.temporary.string());
        if (e.set_aside) {
            platform::remove_file(e.aside);
        }
    }
    for (const removal& r : removals_) {
        if (r.set_aside) {
            platform::remove_file(r.aside);
        }
    }
}

std::filesystem::path temporary_name(const std::filesystem::path& target) {
    static std::atomic<unsigned long> next{0};
    return target.parent_path() /
           (".tarvane-" + std::to_string(platform::process_id()) + "-" + std::to_string(++next));
}

} // namespace tarvane
