#pragma once

#include "config/job_settings.hpp"
#include "platform/directory.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tarvane {

// The name in the destination that the outputs are named after: the
// source's stem (file_names::stem) without the separators it may begin with,
// which joining it to the destination takes in (the outputs of a source "/"
// are ".shp" and the like there).
std::string name_in_destination(const std::filesystem::path& stem);

// The run log's name in the destination.
std::string log_file_name(const std::string& output_name);

// Every name that a job writes or removes in its destination, in the order
// they are checked: the road shapefile's .shp, .shx, .dbf and a stale .cpg,
// the end report's four (written with the report, removed without it), the
// road library template and the run log.
std::vector<std::string> output_file_names(const std::string& output_name);

// Nothing of the user's is overwritten: when one of the job's output names
// in `destination` stands for one of its inputs (the source world file, the
// job file named `job_file`, a file that it includes), as the same file
// (device and inode, links at the input followed) or as the same name in the
// same directory, the job ends before it creates, opens for writing or
// removes anything, with application_exception
//
//   The output "<output path>" would overwrite the <source world file|job
//   file> "<path>"; choose another destination or source name.
void check_outputs_spare_inputs(const platform::directory& destination,
                                const std::string& output_name, const job_settings& settings,
                                const std::filesystem::path& job_file);

} // namespace tarvane
