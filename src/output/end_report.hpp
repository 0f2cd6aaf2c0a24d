#pragma once

#include "output/staged_outputs.hpp"
#include "roads/network/unjoined_ends.hpp"

#include <string>
#include <vector>

namespace tarvane {

// `output_name` + "_ends": the name of the end report's .shp, .shx and .dbf.
std::string end_report_name(const std::string& output_name);

// Every file of the end report of `output_name`: its .shp, .shx and .dbf,
// and the .cpg that a table may have beside it.
std::vector<std::string> end_report_files(const std::string& output_name);

// Writes the end report of `output_name` into the destination of `outputs`,
// a point shapefile with one record per unjoined end in the order given,
// under temporary names staged there. Throws output_error when it cannot be
// written.
void write_end_report(const std::string& output_name, const std::vector<unjoined_end>& unjoined,
                      staged_outputs& outputs);

// Stages the removal of an end report that an earlier run left for
// `output_name`, so that the destination never shows one of another run.
void remove_end_report(const std::string& output_name, staged_outputs& outputs);

} // namespace tarvane
