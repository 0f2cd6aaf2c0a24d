#pragma once

#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <utility>
#include <vector>

namespace tarvane {

// The property tree of a job file as the INFO reader builds it. It is taken
// apart without recursion: a file may nest braces far deeper than the call
// stack could follow, and a tree's own destructor recurses once per level.
class job_file_tree {
public:
    // Reads the file in the process's default locale. A file that cannot be
    // opened or whose syntax is wrong, or that includes a file that is not a
    // regular file, raises application_exception with "Parsing error for
    // configuration file: " and the reader's description.
    explicit job_file_tree(const std::filesystem::path& job_file);
    ~job_file_tree();
    job_file_tree(const job_file_tree&) = delete;
    job_file_tree& operator=(const job_file_tree&) = delete;

    const boost::property_tree::ptree& root() const noexcept { return tree_; }
    // The files the job file merges with "#include", each once, in the order
    // first met (see job_file_includes.hpp).
    const std::vector<std::filesystem::path>& included_files() const noexcept {
        return included_files_;
    }

private:
    void dismantle() noexcept;

    boost::property_tree::ptree tree_;
    std::vector<std::filesystem::path> included_files_;
    // The walk of dismantle(): each node on the way down with its next child.
    std::vector<std::pair<boost::property_tree::ptree*, boost::property_tree::ptree::iterator>>
        path_;
};

} // namespace tarvane
