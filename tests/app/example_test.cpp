// The sample terrain end to end: sample_terrain lays out a terrain and writes
// a manifest of the roads it laid; tarvane runs the terrain's job; the
// shapefile, the run log and the road library template must show exactly
// those roads and reports.
//
// Every laid-out road must come back as one line of its layer whose two end
// points lie near the road's two ends (in either order), and no other line
// may exist. "Near" is the example job's snap distance plus its coincident
// point threshold on each axis: the filter may drop a line's last traced
// point when it lies that close to the one before it.

#include "support/end_report_reader.hpp"
#include "support/process.hpp"
#include "support/road_shapefile_reader.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::process_result;
using testing::run_process;
using testing::temp_dir;

// snap_threshold + coincident_point_threshold of the example job.
constexpr double end_tolerance = 2.0;
constexpr double false_easting = 200000.0;
constexpr int max_shape_points = 512;

struct point {
    double x = 0.0;
    double y = 0.0;
};

struct expected_end {
    std::string kind;
    point at;
};

struct expected_road {
    std::string layer;
    std::uint64_t pieces = 0;
    point first;
    point last;
};

// What sample_terrain wrote to expected.txt.
struct expected_terrain {
    std::vector<expected_road> roads;
    std::set<std::string> missing;
    std::set<std::string> without_road_points;
    std::set<std::string> ignored_directories;
    std::set<std::string> warnings;
    std::set<std::string> layers;
    std::vector<expected_end> ends;
};

expected_terrain read_expected(const fs::path& file) {
    std::ifstream in(file.string());
    expected_terrain expected;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "road") {
            std::istringstream fields(rest);
            expected_road road;
            fields >> road.layer >> road.pieces >> road.first.x >> road.first.y >> road.last.x >>
                road.last.y;
            EXPECT_FALSE(fields.fail()) << line;
            expected.roads.push_back(road);
        } else if (key == "missing") {
            expected.missing.insert(rest);
        } else if (key == "without_road_points") {
            expected.without_road_points.insert(rest);
        } else if (key == "ignored_directory") {
            expected.ignored_directories.insert(rest);
        } else if (key == "warning") {
            expected.warnings.insert(rest);
        } else if (key == "layer") {
            expected.layers.insert(rest);
        } else if (key == "end") {
            std::istringstream fields(rest);
            expected_end end;
            fields >> end.kind >> end.at.x >> end.at.y;
            EXPECT_FALSE(fields.fail()) << line;
            expected.ends.push_back(end);
        }
    }
    return expected;
}

// One road line of the shapefile: a chain's shapes joined again where the
// writer cut them at its vertex limit.
struct road_line {
    std::string layer;
    int id = 0;
    std::vector<point> points; // world coordinates (false easting removed)
};

std::vector<road_line> read_road_lines(const fs::path& base, int& shapes) {
    const std::vector<testing::road_record> records = testing::read_roads(base);
    shapes = static_cast<int>(records.size());

    std::vector<road_line> lines;
    std::size_t last_shape_size = 0;
    for (const testing::road_record& record : records) {
        EXPECT_FALSE(record.vertices.empty()) << "record " << record.record_id;
        if (record.vertices.empty()) {
            continue;
        }
        road_line part;
        part.layer = record.layer;
        part.id = record.layer_id;
        for (const auto& [x, y] : record.vertices) {
            part.points.push_back({x - false_easting, y});
        }
        // A full shape followed by one that starts on its last vertex, with
        // the same attributes, is the same road cut at the vertex limit.
        const bool continues = !lines.empty() && last_shape_size == max_shape_points &&
                               lines.back().layer == part.layer && lines.back().id == part.id &&
                               lines.back().points.back().x == part.points.front().x &&
                               lines.back().points.back().y == part.points.front().y;
        last_shape_size = part.points.size();
        if (continues) {
            lines.back().points.insert(lines.back().points.end(), part.points.begin() + 1,
                                       part.points.end());
        } else {
            lines.push_back(std::move(part));
        }
    }
    return lines;
}

bool near(const point& a, const point& b) {
    return std::fabs(a.x - b.x) <= end_tolerance && std::fabs(a.y - b.y) <= end_tolerance;
}

bool same_ends(const road_line& line, const expected_road& road) {
    const point& a = line.points.front();
    const point& b = line.points.back();
    return (near(a, road.first) && near(b, road.last)) ||
           (near(a, road.last) && near(b, road.first));
}

std::string describe(const expected_road& road) {
    std::ostringstream text;
    text << road.layer << " road of " << road.pieces << " pieces from (" << road.first.x << ", "
         << road.first.y << ") to (" << road.last.x << ", " << road.last.y << ")";
    return text.str();
}

// The entries of the run log's report that begins with `header`.
std::set<std::string> report_entries(const std::string& log, const std::string& header) {
    std::set<std::string> entries;
    std::istringstream lines(log);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line == header) {
            inside = true;
        } else if (inside && line.rfind("  ", 0) == 0) {
            entries.insert(line.substr(2));
        } else {
            inside = false;
        }
    }
    return entries;
}

std::set<std::string> warning_lines(const std::string& log) {
    std::set<std::string> warnings;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Warning: ", 0) == 0) {
            warnings.insert(line);
        }
    }
    return warnings;
}

// Layer name -> class number of the road library template.
std::map<std::string, int> template_classes(const fs::path& file) {
    std::map<std::string, int> classes;
    std::ifstream in(file.string());
    std::string line;
    std::string layer;
    while (std::getline(in, line)) {
        const auto text = line.find_first_not_of(' ');
        if (text == std::string::npos) {
            continue;
        }
        const std::string content = line.substr(text);
        if (text == 4 && content.rfind("// ", 0) == 0) {
            layer = content.substr(3);
        } else if (text == 4 && content.rfind("class Road", 0) == 0) {
            classes[layer] = std::stoi(content.substr(10));
        }
    }
    return classes;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class example_terrain : public ::testing::Test {
protected:
    // Lays out the terrain with `options` and runs its job.
    void run_example(std::vector<std::string> options) {
        options.push_back(dir.path().string());
        const process_result made =
            run_process(fs::path(TARVANE_TOOLS_DIR) / "sample_terrain", options);
        ASSERT_TRUE(made.exited && made.exit_status == 0) << made.err;
        job = run_process(TARVANE_BINARY, {(dir / "example.cfg").string()});
        ASSERT_TRUE(job.exited) << "killed by signal " << job.signal;
        ASSERT_EQ(job.exit_status, 0) << job.err;
        EXPECT_EQ(job.err, "");
        expected = read_expected(dir / "expected.txt");
    }

    // Draws the job's roads with road_preview into `svg`.
    void draw_preview(std::string& svg) {
        const fs::path picture = dir / "roads.svg";
        const process_result drawn =
            run_process(fs::path(TARVANE_TOOLS_DIR) / "road_preview",
                        {(dir / "out" / "sample_terrain.shp").string(), picture.string()});
        ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
        svg = read_text(picture);
    }

    void expect_outputs_match_layout() {
        const fs::path out = dir / "out";
        const std::string log = read_text(out / "sample_terrain.log");

        EXPECT_EQ(report_entries(log, "The following models could not be found in the model "
                                      "search path:"),
                  expected.missing);
        EXPECT_EQ(report_entries(log, "The following models do not have any road memory points "
                                      "and were ignored:"),
                  expected.without_road_points);
        EXPECT_EQ(report_entries(log, "Objects from the following directories were ignored:"),
                  expected.ignored_directories);
        EXPECT_EQ(warning_lines(log), expected.warnings);

        const std::map<std::string, int> classes = template_classes(out / "RoadsLib.cfg.template");
        std::set<std::string> template_layers;
        for (const auto& [layer, number] : classes) {
            template_layers.insert(layer);
        }
        EXPECT_EQ(template_layers, expected.layers);

        const std::vector<road_line> lines = read_road_lines(out / "sample_terrain", shapes);
        std::vector<bool> used(lines.size(), false);
        for (const auto& road : expected.roads) {
            bool found = false;
            for (std::size_t i = 0; i < lines.size() && !found; ++i) {
                if (!used[i] && lines[i].layer == road.layer && same_ends(lines[i], road)) {
                    used[i] = found = true;
                }
            }
            EXPECT_TRUE(found) << "no line for the " << describe(road);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(used[i]) << "extra " << lines[i].layer << " line from ("
                                 << lines[i].points.front().x << ", " << lines[i].points.front().y
                                 << ") to (" << lines[i].points.back().x << ", "
                                 << lines[i].points.back().y << ")";
            const auto cls = classes.find(lines[i].layer);
            ASSERT_NE(cls, classes.end()) << lines[i].layer;
            EXPECT_EQ(lines[i].id, cls->second) << lines[i].layer;
        }
        EXPECT_EQ(lines.size(), expected.roads.size());
    }

    temp_dir dir;
    process_result job;
    expected_terrain expected;
    int shapes = 0;
};

TEST_F(example_terrain, default_example_gives_every_laid_road_and_report) {
    ASSERT_NO_FATAL_FAILURE(run_example({}));
    // The hand-laid network: crossroads, a fork of plain pieces, a surface
    // change, a ring and a bridge give nine roads; the lane with a gap, the
    // track laid onto it and the two tracks south of it five more.
    EXPECT_EQ(expected.roads.size(), 14u);
    expect_outputs_match_layout();
    // The job asks for no end report.
    EXPECT_FALSE(fs::exists(dir / "out" / "sample_terrain_ends.shp"));
}

TEST_F(example_terrain, end_report_holds_every_break_laid_on_purpose) {
    ASSERT_NO_FATAL_FAILURE(run_example({"--unjoined-ends"}));
    expect_outputs_match_layout();
    const std::vector<testing::end_record> records =
        testing::read_end_report(dir / "out" / "sample_terrain_ends");

    // Every end laid on purpose is a record of its kind, each a record of its own.
    std::set<std::string> kinds;
    std::vector<bool> used(records.size(), false);
    for (const expected_end& end : expected.ends) {
        kinds.insert(end.kind);
        bool found = false;
        for (std::size_t i = 0; i < records.size() && !found; ++i) {
            found = !used[i] && records[i].kind == end.kind &&
                    std::fabs(records[i].x - false_easting - end.at.x) < 0.01 &&
                    std::fabs(records[i].y - end.at.y) < 0.01;
            used[i] = used[i] || found;
        }
        EXPECT_TRUE(found) << "no " << end.kind << " at (" << end.at.x << ", " << end.at.y << ")";
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"junction", "layer_clash", "taken", "on_road",
                                            "near_miss", "dead_end"}));

    // The log counts the records by kind.
    std::map<std::string, int> count;
    for (const testing::end_record& record : records) {
        ++count[record.kind];
    }
    const std::string line = "Unjoined road ends: " + std::to_string(count["junction"]) +
                             " at junctions, " + std::to_string(count["layer_clash"]) +
                             " at layer clashes, " + std::to_string(count["taken"]) + " taken, " +
                             std::to_string(count["on_road"]) + " on a road's side, " +
                             std::to_string(count["near_miss"]) + " near misses, " +
                             std::to_string(count["dead_end"]) + " dead ends.\n";
    EXPECT_NE(job.out.find(line), std::string::npos) << job.out;

    // The preview finds the report beside the roads and counts each kind.
    std::string svg;
    ASSERT_NO_FATAL_FAILURE(draw_preview(svg));
    EXPECT_NE(svg.find(">Unjoined ends (" + std::to_string(records.size()) + ")<"),
              std::string::npos);
    for (const auto& [kind, label] :
         std::map<std::string, std::string>{{"junction", "junction"},
                                            {"layer_clash", "layer clash"},
                                            {"taken", "taken"},
                                            {"on_road", "on a road's side"},
                                            {"near_miss", "near miss"},
                                            {"dead_end", "dead end"}}) {
        const std::string legend = ">" + label + " (" + std::to_string(count[kind]) + ")<";
        EXPECT_NE(svg.find(legend), std::string::npos) << legend;
    }
}

TEST_F(example_terrain, filler_roads_and_clutter_come_out_as_laid) {
    ASSERT_NO_FATAL_FAILURE(run_example({"--pieces", "6000", "--clutter", "5000", "--seed", "7"}));
    EXPECT_GT(expected.roads.size(), 50u);
    expect_outputs_match_layout();
    // The winding road of the first filler tile has more than 512 vertices:
    // it is written as several shapes and still comes back as one line.
    EXPECT_GT(shapes, static_cast<int>(expected.roads.size()));
}

// With a road length the filler roads end at gaps every 11 pieces or so (a
// few more when a U-turn or chicane is under way), and the job still finds
// each of them as laid. Without the limit the same pieces make about 100 roads.
TEST_F(example_terrain, short_filler_roads_come_out_as_laid) {
    ASSERT_NO_FATAL_FAILURE(
        run_example({"--pieces", "3000", "--clutter", "100", "--road-length", "11"}));
    EXPECT_GT(expected.roads.size(), 3000u / 15);
    expect_outputs_match_layout();
}

TEST_F(example_terrain, gis_tools_read_the_shapefile) {
    ASSERT_NO_FATAL_FAILURE(run_example({}));
    const std::optional<process_result> summary =
        testing::ogrinfo_summary(dir / "out" / "sample_terrain.shp");
    if (!summary) {
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    }
    const process_result& info = *summary;
    ASSERT_EQ(info.exit_status, 0) << info.err;
    EXPECT_NE(info.out.find("Geometry: Line String"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Feature Count: 14"), std::string::npos) << info.out;
    for (const char* field :
         {"__ID: Integer", "ID: Integer", "ORDER: Integer", "__LAYER: String"}) {
        EXPECT_NE(info.out.find(field), std::string::npos) << field << "\n" << info.out;
    }
}

TEST_F(example_terrain, road_preview_draws_every_line_by_layer) {
    ASSERT_NO_FATAL_FAILURE(run_example({}));
    std::string svg;
    ASSERT_NO_FATAL_FAILURE(draw_preview(svg));
    std::size_t polylines = 0;
    for (auto at = svg.find("<polyline"); at != std::string::npos;
         at = svg.find("<polyline", at + 1)) {
        ++polylines;
    }
    EXPECT_EQ(polylines, expected.roads.size());
    std::map<std::string, int> per_layer;
    for (const auto& road : expected.roads) {
        ++per_layer[road.layer];
    }
    for (const auto& [layer, count] : per_layer) {
        const std::string legend =
            ">" + layer + " (" + std::to_string(count) + (count == 1 ? " line)" : " lines)");
        EXPECT_NE(svg.find(legend), std::string::npos) << legend;
    }
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
    // Without an end report beside the roads, no report in the legend.
    EXPECT_EQ(svg.find("Unjoined ends"), std::string::npos);
}

TEST(road_preview_tool, reports_a_missing_shapefile_and_bad_usage) {
    temp_dir dir;
    const fs::path tool = fs::path(TARVANE_TOOLS_DIR) / "road_preview";
    const process_result missing =
        run_process(tool, {(dir / "none.shp").string(), (dir / "out.svg").string()});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_NE(missing.err.find("cannot open the shapefile"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "out.svg"));
    const process_result usage = run_process(tool, {"only_one_argument.shp"});
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_NE(usage.err.find("usage: road_preview"), std::string::npos);
}

TEST(sample_terrain_generator, same_options_write_the_same_files) {
    temp_dir first;
    temp_dir second;
    for (const temp_dir* dir : {&first, &second}) {
        const process_result made = run_process(fs::path(TARVANE_TOOLS_DIR) / "sample_terrain",
                                                {"--pieces", "2000", dir->path().string()});
        ASSERT_EQ(made.exit_status, 0) << made.err;
    }
    std::size_t compared = 0;
    for (fs::recursive_directory_iterator it(first.path()), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path()) || it->path().filename() == "example.cfg") {
            continue; // the job file names its own directory
        }
        const fs::path relative = fs::relative(it->path(), first.path());
        EXPECT_EQ(read_text(it->path()), read_text(second.path() / relative)) << relative;
        ++compared;
    }
    EXPECT_GT(compared, 20u);
}

TEST(sample_terrain_generator, rejects_bad_usage_with_status_2) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--pieces"}, {"--pieces", "many", "dir"}, {"a", "b"}}) {
        const process_result made =
            run_process(fs::path(TARVANE_TOOLS_DIR) / "sample_terrain", arguments);
        EXPECT_EQ(made.exit_status, 2);
        EXPECT_NE(made.err.find("usage: sample_terrain"), std::string::npos);
    }
}

} // namespace
} // namespace tarvane
