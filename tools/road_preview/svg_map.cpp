/*
 * Turns road lines, and optionally the points of an end report, into one self-contained SVG
 * picture. write_svg_map first makes passes over the data to count and colour the layers, find the
 * extent and tally the end kinds, because the page size in the SVG's opening tag depends on all of
 * them. It then writes strictly front to back, and since later SVG elements paint over earlier
 * ones, the order is background, lines, end dots, report markers, scale bar, legend. The helpers
 * above it format numbers, escape text and draw markers, so that map and legend share one look.
 */
#include "svg_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvane::preview {
namespace {

// Distinct colours, in the order the (sorted) layers take them.
const char* const palette[] = {"#2f5d9e", "#a0522d", "#2e8b57", "#c0392b", "#7d3c98",
                               "#b7950b", "#117a65", "#d35400", "#1b2631", "#e91e63"};
constexpr const char* untagged_colour = "#8a8a8a";

// The layout sizes are in pixels. The map's top left corner lies at (margin, margin +
// title_height), that is (20, 64), and the legend starts one margin to the right of the map.
constexpr double margin = 20.0;
constexpr double title_height = 44.0;
constexpr double legend_width = 240.0;
constexpr double legend_row = 24.0;
constexpr double scale_height = 46.0;

// One decimal is a tenth of a pixel, so 1234.56 becomes "1234.6". Formatting here keeps the output
// independent of the stream's own precision and flags. It relies on a C locale with '.' as decimal
// point: a decimal comma would run into the commas between x and y.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Works on one character at a time, so the '&' of a replacement is not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c". Text that comes from the caller, such as the title, layer names and
// unknown kinds, has to pass through here, or a single '<' would make the SVG unreadable.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// %g drops trailing zeros, so 500 gives "500 m", 1000 gives "1 km" and 20000 gives "20 km".
std::string length_label(double metres) {
    char text[32];
    if (metres >= 1000.0) {
        std::snprintf(text, sizeof text, "%g km", metres / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%g m", metres);
    }
    return text;
}

// How the points of each kind of the end report are drawn, in legend order.
struct kind_style {
    // Compared with end_marker::kind, so it must match the report's text exactly; the label is
    // what the legend shows instead.
    const char* kind;
    const char* label;
    const char* colour;
    char shape; // 'o' circle, 'd' diamond, 's' square, 'r' ring, 't' triangle, 'x' cross
};
const kind_style kind_styles[] = {
    {"junction", "junction", "#d62728", 'o'},   {"layer_clash", "layer clash", "#ff7f0e", 'd'},
    {"taken", "taken", "#9467bd", 's'},         {"on_road", "on a road's side", "#17becf", 'r'},
    {"near_miss", "near miss", "#e377c2", 't'}, {"dead_end", "dead end", "#333333", 'x'},
};
// Stands for every kind not in the table. Its kind and label stay empty because the legend prints
// the report's own text for such rows.
const kind_style other_kind{"", "", "#8a8a8a", 'o'};

// Returns a reference to a table entry or to other_kind, not a copy. write_svg_map compares these
// addresses to tell the kinds apart, so the result must stay a reference to these static objects.
const kind_style& style_of(const std::string& kind) {
    for (const kind_style& look : kind_styles) {
        if (kind == look.kind) {
            return look;
        }
    }
    return other_kind;
}

// One marker of half-size 5 centred on (x, y), given as SVG coordinates.
void write_marker(std::ostream& out, const kind_style& look, double x, double y) {
    constexpr double r = 5.0;
    // Only the solid shapes use this; the ring and the cross are drawn with a stroke in the same
    // colour and no fill.
    const std::string fill = std::string("fill=\"") + look.colour + "\"";
    switch (look.shape) {
    case 'd':
        out << "<polygon points=\"" << number(x) << ',' << number(y - r) << ' ' << number(x + r)
            << ',' << number(y) << ' ' << number(x) << ',' << number(y + r) << ' ' << number(x - r)
            << ',' << number(y) << "\" " << fill << "/>\n";
        break;
    case 's':
        out << "<rect x=\"" << number(x - r * 0.8) << "\" y=\"" << number(y - r * 0.8)
            << "\" width=\"" << number(r * 1.6) << "\" height=\"" << number(r * 1.6) << "\" "
            << fill << "/>\n";
        break;
    case 't':
        out << "<polygon points=\"" << number(x) << ',' << number(y - r) << ' ' << number(x + r)
            << ',' << number(y + r * 0.8) << ' ' << number(x - r) << ',' << number(y + r * 0.8)
            << "\" " << fill << "/>\n";
        break;
    case 'r':
        // A ring, so that the road the end lies on shows through it.
        out << "<circle cx=\"" << number(x) << "\" cy=\"" << number(y) << "\" r=\""
            << number(r * 0.8) << "\" fill=\"none\" stroke=\"" << look.colour
            << "\" stroke-width=\"2.2\"/>\n";
        break;
    case 'x':
        out << "<path d=\"M" << number(x - r * 0.8) << ',' << number(y - r * 0.8) << 'L'
            << number(x + r * 0.8) << ',' << number(y + r * 0.8) << 'M' << number(x - r * 0.8)
            << ',' << number(y + r * 0.8) << 'L' << number(x + r * 0.8) << ','
            << number(y - r * 0.8) << "\" fill=\"none\" stroke=\"" << look.colour
            << "\" stroke-width=\"2.2\"/>\n";
        break;
    // Takes 'o' and any letter without a case of its own.
    default:
        out << "<circle cx=\"" << number(x) << "\" cy=\"" << number(y) << "\" r=\""
            << number(r * 0.9) << "\" " << fill << "/>\n";
    }
}

struct layer_style {
    std::string colour;
    bool dashed = false;
    // Counted before the colour is set; the legend prints it.
    std::size_t lines = 0;
};

} // namespace

double round_length(double limit) {
    // Written as a negation so that NaN ends up here too, as zero and negative limits do; none of
    // them has a usable logarithm.
    if (!(limit > 0.0)) {
        return 1.0;
    }
    // The largest power of ten within the limit: for 740 the logarithm is about 2.87, its floor 2
    // and the power 100. The steps are then tried from the largest down, so 500 is returned. For
    // 1500 the power is 1000; 5000 and 2000 are too long, so the result is 1000.
    const double power = std::pow(10.0, std::floor(std::log10(limit)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= limit) {
            return step * power;
        }
    }
    // Reached only if rounding in log10 or pow puts the power itself just above the limit.
    return power;
}

void write_svg_map(std::ostream& out, const std::vector<road_line>& lines,
                   const std::optional<std::vector<end_marker>>& ends, const map_style& style) {
    // Layers in byte order, each with its colour; "untagged" stands out in grey dashes.
    std::map<std::string, layer_style> layers;
    for (const auto& line : lines) {
        // The first line of a layer creates its entry with a count of zero, so the map holds
        // exactly the layers that occur.
        ++layers[line.layer].lines;
    }
    std::size_t next_colour = 0;
    for (auto& [name, look] : layers) {
        if (name == "untagged") {
            look.colour = untagged_colour;
            look.dashed = true;
        } else {
            // "untagged" takes no palette entry, so its presence doesn't shift the colours of the
            // other layers. The palette has ten colours; an eleventh layer starts again at the
            // first.
            look.colour = palette[next_colour++ % (sizeof palette / sizeof palette[0])];
        }
    }

    // Extent of all points, padded a little; a single point gets a 100 m square.
    double low_x = std::numeric_limits<double>::infinity();
    double low_y = low_x;
    double high_x = -low_x;
    double high_y = -low_x;
    for (const auto& line : lines) {
        for (const auto& p : line.points) {
            low_x = std::min(low_x, p.x);
            low_y = std::min(low_y, p.y);
            high_x = std::max(high_x, p.x);
            high_y = std::max(high_y, p.y);
        }
    }
    // End points count towards the extent as well, so a marker away from all lines still falls
    // inside the map.
    if (ends) {
        for (const end_marker& end : *ends) {
            low_x = std::min(low_x, end.at.x);
            low_y = std::min(low_y, end.at.y);
            high_x = std::max(high_x, end.at.x);
            high_y = std::max(high_y, end.at.y);
        }
    }
    // Still inverted, so there was no point at all; a fixed square keeps the arithmetic below
    // finite.
    if (!(low_x <= high_x)) {
        low_x = low_y = 0.0;
        high_x = high_y = 100.0;
    }
    // The same pad goes on all four sides: 3 % of the longer side, but at least 50 m. An extent of
    // 4000 by 1000 m gets 120 m. The minimum also keeps both padded extents at 100 m or more, so
    // the divisions for the scale never meet a zero.
    const double pad = std::max({(high_x - low_x) * 0.03, (high_y - low_y) * 0.03, 50.0});
    low_x -= pad;
    low_y -= pad;
    high_x += pad;
    high_y += pad;
    const double extent_x = high_x - low_x;
    const double extent_y = high_y - low_y;
    const double max_height = style.map_width * 1.25;
    // One scale for both axes keeps the shapes true. The tighter limit wins: with a map width of
    // 1000, a padded extent of 1000 by 2000 m gives min(1.0, 0.625), so the map is 625 by 1250
    // pixels, narrower than map_width.
    const double scale = std::min(style.map_width / extent_x, max_height / extent_y);
    const double map_w = extent_x * scale;
    const double map_h = extent_y * scale;
    const double map_x = margin;
    const double map_y = margin + title_height;
    const auto sx = [&](double x) { return number(map_x + (x - low_x) * scale); };
    // SVG's y grows downwards and the map's grows upwards, so y is measured from the top edge,
    // high_y.
    const auto sy = [&](double y) { return number(map_y + (high_y - y) * scale); };

    // Points of the end report by kind: the six kinds always, then any other.
    std::vector<std::pair<const kind_style*, std::size_t>> kinds;
    std::map<std::string, std::size_t> other_kinds;
    if (ends) {
        for (const kind_style& look : kind_styles) {
            kinds.emplace_back(&look, 0);
        }
        for (const end_marker& end : *ends) {
            const kind_style& look = style_of(end.kind);
            // An address comparison: style_of hands out other_kind itself for an unknown kind.
            if (&look == &other_kind) {
                ++other_kinds[end.kind];
                continue;
            }
            for (auto& [known, count] : kinds) {
                count += known == &look ? 1 : 0;
            }
        }
    }
    // The two extra rows cover the heading and the half-row gap above it. In the next line, the
    // two are the "Layers" heading and the entry for line ends. A row added to the legend must be
    // added here too, or it can run past the bottom of the picture.
    const std::size_t kind_rows = ends ? kinds.size() + other_kinds.size() + 2 : 0;
    const double legend_h = legend_row * static_cast<double>(layers.size() + 2 + kind_rows);
    const double width = margin + map_w + margin + legend_width + margin;
    const double height = map_y + std::max(map_h, legend_h) + scale_height + margin;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width) << "\" height=\""
        << number(height) << "\" viewBox=\"0 0 " << number(width) << ' ' << number(height)
        << "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out << "<text x=\"" << number(margin) << "\" y=\"" << number(margin + 18.0)
        << "\" font-size=\"18\" font-weight=\"bold\">" << escaped(style.title) << "</text>\n";
    // Adding and subtracting the pad again makes the caption give the extent of the points, not of
    // the padded map.
    out << "<text x=\"" << number(margin) << "\" y=\"" << number(margin + 36.0)
        << "\" font-size=\"12\" fill=\"#555555\">" << lines.size() << " lines in " << layers.size()
        << (layers.size() == 1 ? " layer" : " layers") << "; x " << number(low_x + pad) << " to "
        << number(high_x - pad) << ", y " << number(low_y + pad) << " to " << number(high_y - pad)
        << "</text>\n";
    out << "<rect x=\"" << number(map_x) << "\" y=\"" << number(map_y) << "\" width=\""
        << number(map_w) << "\" height=\"" << number(map_h)
        << "\" fill=\"#f6f3ea\" stroke=\"#bbbbbb\"/>\n";

    // Lines, one group per layer.
    for (const auto& [name, look] : layers) {
        out << "<g stroke=\"" << look.colour << "\" stroke-width=\"2\" fill=\"none\" "
            << "stroke-linecap=\"round\" stroke-linejoin=\"round\""
            << (look.dashed ? " stroke-dasharray=\"6 4\"" : "") << ">\n";
        for (const auto& line : lines) {
            if (line.layer != name) {
                continue;
            }
            out << "<polyline points=\"";
            for (std::size_t i = 0; i < line.points.size(); ++i) {
                out << (i == 0 ? "" : " ") << sx(line.points[i].x) << ',' << sy(line.points[i].y);
            }
            out << "\"/>\n";
        }
        out << "</g>\n";
    }
    if (style.mark_ends) {
        out << "<g fill=\"#ffffff\" stroke-width=\"1.2\">\n";
        for (const auto& line : lines) {
            // The layer is already in the map from the counting pass, so this lookup adds nothing.
            const std::string& colour = layers[line.layer].colour;
            // Needs at least one point in the line. A line of a single point gets two dots on the
            // same spot.
            for (const auto* p : {&line.points.front(), &line.points.back()}) {
                out << "<circle cx=\"" << sx(p->x) << "\" cy=\"" << sy(p->y)
                    << "\" r=\"2.6\" stroke=\"" << colour << "\"/>\n";
            }
        }
        out << "</g>\n";
    }
    if (ends) {
        // Gives the solid markers a thin white outline against the roads; the ring and the cross
        // override it with their own stroke.
        out << "<g stroke=\"#ffffff\" stroke-width=\"0.8\">\n";
        for (const end_marker& end : *ends) {
            // Repeats the sums of sx and sy because those return text, while write_marker must add
            // its offsets before rounding.
            write_marker(out, style_of(end.kind), map_x + (end.at.x - low_x) * scale,
                         map_y + (high_y - end.at.y) * scale);
        }
        out << "</g>\n";
    }

    // Scale bar below the map's lower left corner: two halves, black and white.
    const double bar_metres = round_length(extent_x / 4.0);
    const double bar = bar_metres * scale;
    const double bar_x = map_x;
    const double bar_y = map_y + map_h + 16.0;
    out << "<rect x=\"" << number(bar_x) << "\" y=\"" << number(bar_y) << "\" width=\""
        << number(bar / 2.0) << "\" height=\"6\" fill=\"#222222\" stroke=\"#222222\"/>\n"
        << "<rect x=\"" << number(bar_x + bar / 2.0) << "\" y=\"" << number(bar_y) << "\" width=\""
        << number(bar / 2.0) << "\" height=\"6\" fill=\"#ffffff\" stroke=\"#222222\"/>\n"
        << "<text x=\"" << number(bar_x) << "\" y=\"" << number(bar_y + 22.0)
        << "\" font-size=\"12\">0</text>\n"
        << "<text x=\"" << number(bar_x + bar) << "\" y=\"" << number(bar_y + 22.0)
        << "\" font-size=\"12\" text-anchor=\"middle\">" << length_label(bar_metres) << "</text>\n";

    // Legend beside the map.
    const double legend_x = map_x + map_w + margin;
    out << "<text x=\"" << number(legend_x) << "\" y=\"" << number(map_y + 14.0)
        << "\" font-size=\"14\" font-weight=\"bold\">Layers</text>\n";
    // The text baseline of the current row, moved down after each entry. Symbols sit 4 pixels
    // higher, about the middle of the letters.
    double row_y = map_y + legend_row + 12.0;
    for (const auto& [name, look] : layers) {
        out << "<line x1=\"" << number(legend_x) << "\" y1=\"" << number(row_y - 4.0) << "\" x2=\""
            << number(legend_x + 30.0) << "\" y2=\"" << number(row_y - 4.0) << "\" stroke=\""
            << look.colour << "\" stroke-width=\"3\""
            << (look.dashed ? " stroke-dasharray=\"6 4\"" : "") << "/>\n"
            << "<text x=\"" << number(legend_x + 38.0) << "\" y=\"" << number(row_y)
            << "\" font-size=\"13\">" << escaped(name) << " (" << look.lines
            << (look.lines == 1 ? " line" : " lines") << ")</text>\n";
        row_y += legend_row;
    }
    if (style.mark_ends) {
        out << "<circle cx=\"" << number(legend_x + 15.0) << "\" cy=\"" << number(row_y - 4.0)
            << "\" r=\"2.6\" fill=\"#ffffff\" stroke=\"#222222\" stroke-width=\"1.2\"/>\n"
            << "<text x=\"" << number(legend_x + 38.0) << "\" y=\"" << number(row_y)
            << "\" font-size=\"13\">end of a line</text>\n";
        row_y += legend_row;
    }
    if (ends) {
        row_y += legend_row * 0.5;
        // Equals the sum of the rows below, since each end was counted under exactly one kind.
        out << "<text x=\"" << number(legend_x) << "\" y=\"" << number(row_y)
            << "\" font-size=\"14\" font-weight=\"bold\">Unjoined ends (" << ends->size()
            << ")</text>\n";
        row_y += legend_row;
        // Captures row_y by reference and advances it, so the calls must come in display order.
        // The group repeats the map's white outline, so each symbol looks as it does there.
        const auto row = [&](const kind_style& look, const std::string& label, std::size_t count) {
            out << "<g stroke=\"#ffffff\" stroke-width=\"0.8\">\n";
            write_marker(out, look, legend_x + 15.0, row_y - 4.0);
            out << "</g>\n<text x=\"" << number(legend_x + 38.0) << "\" y=\"" << number(row_y)
                << "\" font-size=\"13\">" << escaped(label) << " (" << count << ")</text>\n";
            row_y += legend_row;
        };
        // The table's kinds are listed even with a count of 0; unknown kinds follow in byte order,
        // only if they occur, and share one grey circle.
        for (const auto& [look, count] : kinds) {
            row(*look, look->label, count);
        }
        for (const auto& [kind, count] : other_kinds) {
            row(other_kind, kind, count);
        }
    }
    out << "</svg>\n";
}

} // namespace tarvane::preview
