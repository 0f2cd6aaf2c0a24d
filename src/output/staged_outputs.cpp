#include "output/staged_outputs.hpp"

#include "output/interruption.hpp"
#include "output/output_error.hpp"
#include "platform/directory.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "platform/process_id.hpp"

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>

namespace tarvane {

// Anything at `name` that a rename can move aside. A look that fails (no
// permission to search the directory) counts as present: moving it then
// fails, and the commit with it.
bool staged_outputs::present(const std::string& name) const {
    return destination_->kind_of(name) != platform::path_kind::absent;
}

bool staged_outputs::names_directory(const std::string& name) const {
    return destination_->kind_of(name) == platform::path_kind::directory;
}

bool staged_outputs::moved(const std::string& from, const std::string& to) const {
    return destination_->rename_replacing(from, to);
}

// Whether the file at the entry's temporary name (the file written, when
// known) is a regular file, now on disk. It is opened again without following
// a link and without waiting (whatever else stands there, a FIFO, a device,
// is never read), and closed before the renames.
bool staged_outputs::synced(const entry& e) const {
    platform::file file = destination_->open_for_sync(e.temporary);
    if (!file.is_open()) {
        return false;
    }
    const std::optional<platform::file_identity> found = file.identity();
    const bool ours = found && (!e.identity || *found == *e.identity);
    return ours && file.sync();
}

namespace {

// A previous output that another program holds open (Windows refuses to
// move or replace it then) fails the commit before anything is moved.
void check_not_held_open(const platform::directory& destination, const std::string& name,
                         const std::string& failure) {
    const std::filesystem::path path = destination.path() / platform::path_from_utf8(name);
    if (platform::held_open_elsewhere(path)) {
        throw output_error(failure + "\nThe file \"" + platform::utf8_text(path) +
                           "\" is open in another program; close it and run the job again.");
    }
}

} // namespace

staged_outputs::~staged_outputs() {
    if (committed_) {
        return;
    }
    for (const entry& e : entries_) {
        destination_->remove_file(e.temporary);
        interruption::remove_temporary(*destination_, e.temporary);
    }
}

void staged_outputs::stage(std::string target, std::string temporary, std::string failure_message) {
    entries_.push_back({std::move(target),
                        std::move(temporary),
                        std::move(failure_message),
                        std::nullopt,
                        {},
                        false,
                        false});
    interruption::add_temporary(*destination_, entries_.back().temporary);
}

void staged_outputs::written(const std::string& temporary,
                             const platform::file_identity& identity) {
    for (entry& e : entries_) {
        if (e.temporary == temporary) {
            e.identity = identity;
        }
    }
}

void staged_outputs::stage_removal(std::string name, std::string failure_message) {
    if (failure_message.empty() && !entries_.empty()) {
        failure_message = entries_.back().failure_message;
    }
    removals_.push_back({std::move(name), std::move(failure_message), {}, false});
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
    for (const entry& e : entries_) {
        check_not_held_open(*destination_, e.target, e.failure_message);
    }
    for (const removal& r : removals_) {
        check_not_held_open(*destination_, r.name, r.failure_message);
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
    destination_->sync();
}

// Before the lock is taken: an interruption meanwhile removes the temporary
// files as it would while they are written.
void staged_outputs::sync_all() const {
    for (const entry& e : entries_) {
        if (!synced(e)) {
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
            e.aside = temporary_name();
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
        if (present(r.name) && !names_directory(r.name)) {
            r.aside = temporary_name();
            if (!moved(r.name, r.aside)) {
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
        if (r->set_aside && moved(r->aside, r->name)) {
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
        } else if (e->installed && destination_->remove_file(e->target)) {
            e->installed = false;
        }
    }
}

void staged_outputs::finish() noexcept {
    interruption::mark_committed();
    committed_ = true;
    for (const entry& e : entries_) {
        interruption::remove_temporary(*destination_, e.temporary);
        if (e.set_aside) {
            destination_->remove_file(e.aside);
        }
    }
    for (const removal& r : removals_) {
        if (r.set_aside) {
            destination_->remove_file(r.aside);
        }
    }
}

std::string temporary_name() {
    static std::atomic<unsigned long> next{0};
    return ".tarvane-" + std::to_string(platform::process_id()) + "-" + std::to_string(++next);
}

} // namespace tarvane
