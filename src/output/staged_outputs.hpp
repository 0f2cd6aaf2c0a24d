#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace tarvane {

// The output files of a job, written under temporary names beside their
// targets and moved over them together, only when every one of them is
// complete: a job that fails while writing leaves the previous outputs as
// they were, and no temporary file behind.
class staged_outputs {
public:
    staged_outputs() = default;
    // Removes every temporary file not committed.
    ~staged_outputs();
    staged_outputs(const staged_outputs&) = delete;
    staged_outputs& operator=(const staged_outputs&) = delete;

    // Registers `target`, to be written as `temporary` in the same directory.
    // `failure_message` is the one-line message for when it can't be replaced.
    void stage(boost::filesystem::path target, boost::filesystem::path temporary,
               std::string failure_message);
    // A file that the commit removes, if present, once the targets are in place.
    void stage_removal(boost::filesystem::path path);

    // Renames every temporary over its target, after checking that no target
    // is a directory, so that a doomed commit replaces nothing; then removes
    // the staged removals. Throws output_error with the failure message of
    // the target that could not be replaced.
    void commit();

private:
    struct entry {
        boost::filesystem::path target;
        boost::filesystem::path temporary;
        std::string failure_message;
        bool committed = false;
    };
    std::vector<entry> entries_;
    std::vector<boost::filesystem::path> removals_;
};

// A hidden name beside `target`, unique to this process:
// "<directory>/.<name>.tarvane-<pid>".
boost::filesystem::path temporary_name(const boost::filesystem::path& target);

} // namespace tarvane
