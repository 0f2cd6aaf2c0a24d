#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace tarvane {

// Output files written under temporary names beside their targets and moved
// over them only when all of them are complete: a run that fails while writing
// leaves the previous outputs as they were, and no temporary file behind.
class staged_outputs {
public:
    staged_outputs() = default;
    // Removes every temporary file not committed.
    ~staged_outputs();
    staged_outputs(const staged_outputs&) = delete;
    staged_outputs& operator=(const staged_outputs&) = delete;

    // Registers `target`, to be written as `temporary` (in the same directory).
    void stage(boost::filesystem::path target, boost::filesystem::path temporary);
    // Renames every temporary over its target, after checking that no target
    // is a directory, so that a doomed commit replaces nothing. Throws
    // output_error with `failure_message` when a rename fails.
    void commit(const std::string& failure_message);

private:
    struct entry {
        boost::filesystem::path target;
        boost::filesystem::path temporary;
        bool committed = false;
    };
    std::vector<entry> entries_;
};

// A hidden name beside `target`, unique to this process:
// "<directory>/.<name>.tarvane-<pid>".
boost::filesystem::path temporary_name(const boost::filesystem::path& target);

} // namespace tarvane
