#pragma once

#include "road_lines.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvane::preview {

struct map_style {
    int map_width = 1000;  // pixels of the map area; its height follows the lines' extent
    std::string title;     // shown above the map
    bool mark_ends = true; // a dot at both ends of every line (where roads stop)
};

// Writes an SVG picture of the lines: one colour per layer, a legend with the
// number of lines per layer and a scale bar in map units (metres). With an
// end report, each of its points is drawn with the marker of its kind, and
// the legend counts the points of each kind.
void write_svg_map(std::ostream& out, const std::vector<road_line>& lines,
                   const std::optional<std::vector<end_marker>>& ends, const map_style& style);

// A round length (1, 2 or 5 times a power of ten) of at most `limit`.
double round_length(double limit);

} // namespace tarvane::preview
