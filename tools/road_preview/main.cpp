// road_preview: draws a road shapefile written by Tarvane as an SVG picture.
//
//   road_preview [--width PIXELS] [--title TEXT] [--no-ends] SHAPEFILE OUTPUT.svg
//
// Lines are coloured by their "__LAYER" value, with a legend and a scale bar.
// When Tarvane's end report (<base>_ends.shp) lies beside the shapefile, its
// points are drawn too, one marker per kind, and counted in the legend.
// Exit status 0 when the picture is written, 1 on an error (message on
// standard error), 2 for a wrong command line.

#include "road_lines.hpp"
#include "svg_map.hpp"

#include <charconv>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: road_preview [--width PIXELS] [--title TEXT] [--no-ends] SHAPEFILE OUTPUT.svg\n";

struct usage_error {};

} // namespace

int main(int argc, char** argv) {
    using namespace tarvane::preview;
    map_style style;
    std::vector<std::string> files;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            const auto value = [&]() -> std::string_view {
                if (i + 1 >= argc) {
                    throw usage_error{};
                }
                return argv[++i];
            };
            if (arg == "--width") {
                const std::string_view text = value();
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), style.map_width);
                if (error != std::errc{} || end != text.data() + text.size() ||
                    style.map_width < 100 || style.map_width > 20000) {
                    throw usage_error{};
                }
            } else if (arg == "--title") {
                style.title = std::string(value());
            } else if (arg == "--no-ends") {
                style.mark_ends = false;
            } else if (arg == "--help" || arg == "-h") {
                std::cout << usage;
                return 0;
            } else if (!arg.empty() && arg[0] == '-') {
                throw usage_error{};
            } else {
                files.emplace_back(arg);
            }
        }
        if (files.size() != 2) {
            throw usage_error{};
        }
    } catch (const usage_error&) {
        std::cerr << usage;
        return 2;
    }
    try {
        const std::vector<road_line> lines = read_road_lines(files[0]);
        const std::optional<std::vector<end_marker>> ends = read_end_markers(files[0]);
        if (style.title.empty()) {
            style.title = std::filesystem::path(files[0]).filename().string();
        }
        std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error("cannot create " + files[1]);
        }
        write_svg_map(out, lines, ends, style);
        out.flush();
        if (!out) {
            throw std::runtime_error("cannot write " + files[1]);
        }
    } catch (const std::exception& error) {
        std::cerr << "road_preview: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
