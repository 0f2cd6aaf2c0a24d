/*
 * Reads a road shapefile and its optional end report into plain lines and points for drawing. Both
 * readers first reduce the given name to a common base, so roads, roads.shp and roads.dbf lead to
 * the same files. Geometry comes from the .shp and layers from the .dbf, matched by record number.
 */
#include "road_lines.hpp"

#include "config/file_names.hpp"
#include "output/shapelib_handles.hpp"
#include "support/end_report_reader.hpp"

#include <filesystem>
#include <memory>
#include <shapefil.h>
#include <stdexcept>

namespace tarvane::preview {
namespace {

std::filesystem::path base_name(const std::filesystem::path& shapefile) {
    // A name that is all extension (".shp") leaves an empty base.
    const std::filesystem::path extension = file_names::extension(shapefile);
    // Other endings are kept as part of the base: roads.v2 leads to roads.v2.shp.
    if (extension == ".shp" || extension == ".dbf" || extension == ".shx") {
        const std::string& text = shapefile.native();
        return std::filesystem::path(text.substr(0, text.size() - extension.native().size()));
    }
    return shapefile;
}

} // namespace

std::vector<road_line> read_road_lines(const std::filesystem::path& shapefile) {
    const std::filesystem::path base = base_name(shapefile);
    const std::string shp_name = base.string() + ".shp";
    const std::string dbf_name = base.string() + ".dbf";
    const shp_handle shp(SHPOpen(shp_name.c_str(), "rb"));
    if (!shp) {
        throw std::runtime_error("cannot open the shapefile " + shp_name);
    }
    const dbf_handle dbf(DBFOpen(dbf_name.c_str(), "rb"));
    if (!dbf) {
        throw std::runtime_error("cannot open the attribute table " + dbf_name);
    }
    const int layer_field = DBFGetFieldIndex(dbf.get(), "__LAYER");
    if (layer_field < 0) {
        throw std::runtime_error("the attribute table " + dbf_name + " has no \"__LAYER\" field");
    }

    int count = 0;
    SHPGetInfo(shp.get(), &count, nullptr, nullptr, nullptr);
    const int records = DBFGetRecordCount(dbf.get());
    std::vector<road_line> lines;
    for (int record = 0; record < count; ++record) {
        const shape_ptr shape(SHPReadObject(shp.get(), record));
        // Shapes that can't be read or have no points are skipped, but their record number still
        // counts, so later shapes keep their own layers.
        if (!shape || shape->nVertices == 0) {
            continue;
        }
        // The table may hold fewer records than there are shapes; a shape past its end gets an
        // empty layer.
        const std::string layer =
            record < records ? DBFReadStringAttribute(dbf.get(), record, layer_field) : "";
        // A shape without a part list is taken as one part with all its vertices. With 7 vertices
        // and part starts 0 and 4, the parts are points 0 to 3 and 4 to 6.
        for (int part = 0; part < std::max(1, shape->nParts); ++part) {
            const int first = shape->nParts > 0 ? shape->panPartStart[part] : 0;
            const int last =
                part + 1 < shape->nParts ? shape->panPartStart[part + 1] : shape->nVertices;
            road_line line;
            line.layer = layer;
            for (int i = first; i < last; ++i) {
                line.points.push_back({shape->padfX[i], shape->padfY[i]});
            }
            // A part that starts where the next one starts has no points and gives no line.
            if (!line.points.empty()) {
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

std::optional<std::vector<end_marker>> read_end_markers(const std::filesystem::path& shapefile) {
    // The ending is cut before the suffix is added: roads.shp gives roads_ends, which goes to the
    // report reader without an extension.
    std::filesystem::path report = base_name(shapefile);
    report += "_ends";
    if (!std::filesystem::exists(report.string() + ".shp")) {
        return std::nullopt;
    }
    std::vector<end_marker> markers;
    for (const testing::end_record& record : testing::read_end_report(report)) {
        markers.push_back({record.kind, {record.x, record.y}});
    }
    return markers;
}

} // namespace tarvane::preview
