// simplification_table: how far simplified road lines stray from the road.
//
// Lays out a terrain of real road parts (a 12 m main road, a 7 m road with
// tight bends, a 5 m track with a hairpin, joined at a T crossroads), runs
// the job once as a reference (no simplification, no point dropped, arcs in
// 0.1-degree steps: the pieces' own centre lines) and once for each threshold
// with the other settings at their defaults, and prints a Markdown table of
// the vertices written and, per road width, the largest distance from the
// reference line (sampled every 0.05 m) to the written line.
//
//   simplification_table TARVANE PARTS_DIR WORK_DIR
#include "part_layout.hpp"
#include "support/info_text.hpp"
#include "support/process.hpp"
#include "support/road_shapefile_reader.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvane::tools {

namespace {

namespace fs = std::filesystem;
using line = std::vector<std::pair<double, double>>;

constexpr double sample_step = 0.05;

void lay_out(part_layout& layout) {
    using cursor = part_layout::cursor;
    // The main road: long straights, gentle curves both ways, a crossroads.
    cursor main = layout.start("asf1_25.p3d", {1000.0f, 1000.0f}, 0.0);
    for (const char* name : {"asf1_25.p3d", "asf1_25.p3d", "asf1_10 100.p3d", "asf1_10 100.p3d",
                             "asf1_10 100.p3d", "asf1_25.p3d", "asf1_25.p3d"}) {
        main = layout.forward(name, main);
    }
    for (int i = 0; i < 4; ++i) {
        main = layout.reversed("asf1_10 50.p3d", main);
    }
    main = layout.forward("asf1_25.p3d", main);
    world_point mouth;
    double mouth_heading = 0.0;
    main = layout.crossroads("kr_t_asf1_asf3.p3d", main, mouth, mouth_heading);
    for (const char* name : {"asf1_25.p3d", "asf1_15 75.p3d", "asf1_15 75.p3d", "asf1_25.p3d",
                             "asf1_25.p3d", "asf1_1 1000.p3d", "asf1_25.p3d", "asf1_6konec.p3d"}) {
        main = layout.forward(name, main);
    }
    for (int i = 0; i < 3; ++i) {
        main = layout.reversed("asf1_22 50.p3d", main);
    }
    for (int i = 0; i < 3; ++i) {
        main = layout.forward("asf1_25.p3d", main);
    }

    // The 7 m road from the crossroads: tight bends one way and the other.
    cursor side = layout.start("asf3_25.p3d", mouth, mouth_heading);
    side = layout.forward("asf3_12.p3d", side);
    for (int i = 0; i < 3; ++i) {
        side = layout.forward("asf3_30 25.p3d", side);
    }
    side = layout.forward("asf3_25.p3d", side);
    for (int i = 0; i < 4; ++i) {
        side = layout.reversed("asf3_22 50.p3d", side);
    }
    for (const char* name : {"asf3_25.p3d", "asf3_25.p3d", "asf3_10 25.p3d", "asf3_10 25.p3d",
                             "asf3_10 25.p3d", "asf3_12.p3d", "asf3_7 100.p3d", "asf3_7 100.p3d",
                             "asf3_25.p3d", "asf3_25.p3d", "asf3_6konec.p3d"}) {
        side = layout.forward(name, side);
    }

    // A 5 m track apart from the roads: a hairpin and a winding climb.
    cursor track = layout.start("mud_25.p3d", {1500.0f, 600.0f}, std::numbers::pi / 2);
    track = layout.forward("mud_25.p3d", track);
    for (int i = 0; i < 3; ++i) {
        track = layout.forward("mud_60 10.p3d", track);
    }
    track = layout.forward("mud_25.p3d", track);
    for (int i = 0; i < 3; ++i) {
        track = layout.reversed("mud_30 25.p3d", track);
    }
    for (const char* name : {"mud_12.p3d", "mud_10 75.p3d", "mud_10 75.p3d", "mud_25.p3d",
                             "mud_22 50.p3d", "mud_22 50.p3d", "mud_25.p3d"}) {
        track = layout.forward(name, track);
    }
}

std::string job_text(const fs::path& work, const fs::path& parts, const fs::path& out,
                     const std::string& settings) {
    return "source " + testing::info_quoted((work / "terrain.wrp").string()) + "\n" +
           "destination " + testing::info_quoted(out.string()) + "\n" + "search_path " +
           testing::info_quoted(parts.string()) + "\n" +
           "prefixes\n{\n    include asf\n    include mud\n    include kr_\n}\n"
           "layer road_12m\n{\n    include \"^asf1\"\n}\n"
           "layer road_7m\n{\n    include \"^asf3\"\n}\n"
           "layer track_5m\n{\n    include \"^mud\"\n}\n"
           "glue\n{\n    include \"^kr_\"\n}\n" +
           settings;
}

// The written lines, each whole: a line of more than 512 vertices is written
// as records of 512 vertices, each beginning on the last one's end.
std::vector<testing::road_record> whole_lines(std::vector<testing::road_record> records) {
    std::vector<testing::road_record> lines;
    for (testing::road_record& record : records) {
        if (!lines.empty() && lines.back().vertices.size() % 511 == 1 &&
            lines.back().vertices.back() == record.vertices.front() &&
            lines.back().layer == record.layer) {
            line& vertices = lines.back().vertices;
            vertices.insert(vertices.end(), record.vertices.begin() + 1, record.vertices.end());
        } else {
            lines.push_back(std::move(record));
        }
    }
    return lines;
}

std::vector<testing::road_record> run(const fs::path& tarvane, const fs::path& work,
                                      const fs::path& parts, const std::string& name,
                                      const std::string& settings) {
    const fs::path out = work / name;
    fs::create_directories(out);
    const fs::path job = work / (name + ".cfg");
    testing::write_file(job, job_text(work, parts, out, settings));
    const testing::process_result result = testing::run_process(tarvane, {job.string()});
    if (!result.exited || result.exit_status != 0 || !result.err.empty()) {
        throw std::runtime_error("the job " + job.string() + " failed: " + result.err);
    }
    return whole_lines(testing::read_roads(out / "terrain"));
}

double segment_distance(double px, double py, std::pair<double, double> a,
                        std::pair<double, double> b) {
    const double dx = b.first - a.first;
    const double dy = b.second - a.second;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0.0 ? std::clamp(((px - a.first) * dx + (py - a.second) * dy) / length2, 0.0, 1.0)
                      : 0.0;
    return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

double distance_to(const line& written, double x, double y) {
    double nearest = INFINITY;
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
        nearest = std::min(nearest, segment_distance(x, y, written[i], written[i + 1]));
    }
    return nearest;
}

// The largest distance from any point of `reference`, sampled every
// sample_step along each segment, to the line `written`.
double largest_distance(const line& reference, const line& written) {
    double largest = 0.0;
    for (std::size_t i = 0; i + 1 < reference.size(); ++i) {
        const auto [ax, ay] = reference[i];
        const auto [bx, by] = reference[i + 1];
        const int steps =
            std::max(1, static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay) / sample_step)));
        for (int s = 0; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            largest =
                std::max(largest, distance_to(written, ax + t * (bx - ax), ay + t * (by - ay)));
        }
    }
    return largest;
}

int main_program(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: simplification_table TARVANE PARTS_DIR WORK_DIR\n";
        return 2;
    }
    const fs::path tarvane = argv[1];
    const fs::path parts = argv[2];
    const fs::path work = argv[3];
    fs::create_directories(work);
    part_layout layout(parts);
    lay_out(layout);
    testing::write_file(work / "terrain.wrp", testing::world_file_bytes(layout.world()));

    const std::vector<testing::road_record> reference =
        run(tarvane, work, parts, "reference",
            "simplification_threshold -1\ncoincident_point_threshold 0\n"
            "curvature_division_angle 0.1\n");
    std::size_t reference_vertices = 0;
    for (const auto& record : reference) {
        reference_vertices += record.vertices.size();
    }
    std::cout << "objects: " << layout.world().objects.size() << ", lines: " << reference.size()
              << ", reference vertices: " << reference_vertices << "\n\n";
    std::cout << "| `simplification_threshold` | vertices written | largest distance: 12 m road | "
                 "7 m road | 5 m track |\n|---|---|---|---|---|\n";
    for (const char* threshold : {"-1", "0", "0.5", "1", "2", "5", "10"}) {
        const std::vector<testing::road_record> written =
            run(tarvane, work, parts, std::string("threshold_") + threshold,
                std::string("simplification_threshold ") + threshold + "\n");
        if (written.size() != reference.size()) {
            throw std::runtime_error("the lines differ from the reference's");
        }
        std::size_t vertices = 0;
        std::map<std::string, double> largest;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written[i].vertices.front() != reference[i].vertices.front() ||
                written[i].vertices.back() != reference[i].vertices.back()) {
                throw std::runtime_error("the lines stand in another order than the reference's");
            }
            vertices += written[i].vertices.size();
            double& layer = largest[written[i].layer];
            layer = std::max(layer, largest_distance(reference[i].vertices, written[i].vertices));
        }
        char row[200];
        std::snprintf(row, sizeof row, "| %s | %zu | %.2f m | %.2f m | %.2f m |\n", threshold,
                      vertices, largest["road_12m"], largest["road_7m"], largest["track_5m"]);
        std::cout << row;
    }
    return 0;
}

} // namespace

} // namespace tarvane::tools

int main(int argc, char** argv) {
    try {
        return tarvane::tools::main_program(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "simplification_table: " << error.what() << "\n";
        return 1;
    }
}
