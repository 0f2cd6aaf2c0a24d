#pragma once

#include "platform/directory.hpp"
#include "platform/file_identity.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvane {

// The output files of a job, written under temporary names beside their
// targets in the destination directory and put in place together, only when
// every one of them is complete: a job that fails while writing leaves the
// previous outputs as they were, and no temporary file behind. Every name is
// one of the held destination (see platform/directory.hpp): whatever becomes
// of the destination's path meanwhile, the outputs go where the job began.
//
// The new files are made durable at the commit, before anything is renamed,
// all of them at once: each was only sent on its way to the disk when it was
// closed, so the first sync's journal commit carries the others' blocks too,
// and one failing fails the job with nothing changed. The renames are then
// made durable by syncing the directory.
//
// The commit is all or nothing as well: each previous output (and each file
// staged for removal) is first moved aside under a temporary name, then the
// new one is renamed into place; when any step fails, every previous output
// is put back and every new one taken out again. The asides are removed once
// every step has succeeded. An interruption (see interruption.hpp) is never
// let in half-way through: it waits for the commit, or the commit sees it
// and undoes itself.
class staged_outputs {
public:
    // The outputs of `destination`, which outlives this object.
    explicit staged_outputs(const platform::directory& destination) noexcept
        : destination_(&destination) {}
    // Removes every temporary file not committed.
    ~staged_outputs();
    staged_outputs(const staged_outputs&) = delete;
    staged_outputs& operator=(const staged_outputs&) = delete;

    // Registers `target`, to be written as `temporary` in the same directory
    // (and removed by an interruption until committed). `failure_message` is
    // the one-line message for when it can't be replaced.
    void stage(std::string target, std::string temporary, std::string failure_message);
    // The file written at the staged `temporary` name: the commit syncs and
    // renames only that file, and fails when another stands there by then.
    // (For a temporary without it, any regular file is taken.)
    void written(const std::string& temporary, const platform::file_identity& identity);
    // A file that the commit removes, if present (a directory there is left
    // alone). `failure_message` is for when it can't be removed; by default
    // that of the output staged last.
    void stage_removal(std::string name, std::string failure_message = {});

    // Takes over every output and removal staged in `other` (written apart,
    // for example on another thread, into the same destination), after those
    // staged here, in their order: the commit then treats them as if staged
    // here.
    void adopt(staged_outputs& other);

    const platform::directory& destination() const noexcept { return *destination_; }

    // Syncs every staged output to disk, then puts them in place and removes
    // the staged removals, all or nothing. Nothing is changed when a target
    // is a directory or an output can't be synced. Throws output_error with
    // the failure message of the step that failed, and job_interrupted when
    // it saw an interruption and undid itself.
    void commit();

private:
    struct entry {
        std::string target;
        std::string temporary;
        std::string failure_message;
        std::optional<platform::file_identity> identity; // of the file written
        std::string aside;                               // where the previous target went
        bool set_aside = false;                          // the previous target is at `aside`
        bool installed = false;                          // the temporary is at `target`
    };
    struct removal {
        std::string name;
        std::string failure_message;
        std::string aside;
        bool set_aside = false;
    };
    enum class outcome { done, failed, interrupted };

    void sync_all() const;
    outcome replace_all(const std::string*& failure);
    void undo() noexcept;
    void finish() noexcept;
    bool present(const std::string& name) const;
    bool names_directory(const std::string& name) const;
    bool moved(const std::string& from, const std::string& to) const;
    bool synced(const entry& e) const;

    const platform::directory* destination_;
    std::vector<entry> entries_;
    std::vector<removal> removals_;
    bool committed_ = false;
};

// A short hidden name for a file beside the outputs, unique to this process
// and call: ".tarvane-<pid>-<n>". Nothing of an output's own name goes into
// it, so it fits wherever the output's name does.
std::string temporary_name();

} // namespace tarvane
