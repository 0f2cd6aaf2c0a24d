#pragma once

#include "output/staged_outputs.hpp"
#include "roads/network/unjoined_ends.hpp"

#include <filesystem>
#include <vector>

namespace tarvane {

// `output_base` + "_ends": the name of the end report's .shp, .shx and .dbf.
std::filesystem::path end_report_base(const std::filesystem::path& output_base);

// Writes the end report, a point shapefile with one record per unjoined end in
// the order given, under temporary names staged in `outputs`. Throws
// output_error when it cannot be written.
void write_end_report(const std::filesystem::path& output_base,
                      const std::vector<unjoined_end>& unjoined, staged_outputs& outputs);

// Stages the removal of an end report that an earlier run left at
// `output_base`, so that the destination never shows one of another run.
void remove_end_report(const std::filesystem::path& output_base, staged_outputs& outputs);

} // namespace tarvane
