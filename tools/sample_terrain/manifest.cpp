/*
 * Writes the record of what was laid out as plain text, one fact per line with a keyword in front.
 * Names held in sets come out sorted and without duplicates, while ends and roads keep the order
 * in which they were recorded.
 */
#include "manifest.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tarvane::sample {
namespace {

// Shortest text that reads back as the same float.
std::string exact(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two floats apart, so 0.1f is written as
    // 0.100000001 and reads back unchanged. The longest result, with sign and exponent, fits the
    // buffer easily.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

} // namespace

void manifest::write(const std::filesystem::path& file) const {
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out << "# What the sample terrain generator laid out. World coordinates (x east, y north),\n"
           "# without the shapefile's false easting of 200000.\n"
           "# road <layer> <pieces> <x1> <y1> <x2> <y2>: one road line, ends in either order\n"
           "# end <kind> <x> <y>: a road end left unjoined on purpose, as the end report names "
           "it\n";
    out << "objects " << objects << "\n";
    out << "road_pieces " << road_pieces << "\n";
    out << "inexact_joints " << inexact_joints << "\n";
    for (const auto& layer : layers) {
        out << "layer " << layer << "\n";
    }
    for (const auto& name : missing) {
        out << "missing " << name << "\n";
    }
    for (const auto& name : without_road_points) {
        out << "without_road_points " << name << "\n";
    }
    for (const auto& name : ignored_directories) {
        out << "ignored_directory " << name << "\n";
    }
    for (const auto& line : warnings) {
        out << "warning " << line << "\n";
    }
    for (const auto& end : ends) {
        out << "end " << end.kind << ' ' << exact(end.at.x) << ' ' << exact(end.at.y) << "\n";
    }
    for (const auto& road : roads) {
        out << "road " << road.layer << ' ' << road.pieces << ' ' << exact(road.first.x) << ' '
            << exact(road.first.y) << ' ' << exact(road.last.x) << ' ' << exact(road.last.y)
            << "\n";
    }
    // Flushing first brings out errors of buffered text, and the failed state of the stream
    // persists, so this single test also covers the open.
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace tarvane::sample
