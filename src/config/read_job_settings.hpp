#pragma once

#include "config/job_settings.hpp"

#include <boost/property_tree/ptree_fwd.hpp>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvane {

// Reads the job configuration file (Boost INFO format) into a settings record
// with its tag rules compiled. Every failure is an application_exception
// carrying the whole message; no partly filled record escapes.
job_settings read_job_settings(const std::filesystem::path& job_file);

// The values of a list section's entries in file order. Every entry must be
// keyed "include"; `section_key` only names the section in the error message.
std::vector<std::string> read_include_list(const boost::property_tree::ptree& section,
                                           const std::string& section_key);

} // namespace tarvane
