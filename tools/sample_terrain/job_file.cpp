/*
 * Writes the sample job file as fixed text with a few values spliced in. The caller supplies the
 * world file, the destination, the search directories and the end-report switch, while the tag
 * rules, aliases and thresholds are constant. Text goes out from top to bottom in one stream, and
 * success is judged once, after the last key.
 */
#include "job_file.hpp"

#include "support/info_text.hpp"

#include <fstream>
#include <stdexcept>

namespace tarvane::sample {

using testing::info_quoted;

void write_job_file(const std::filesystem::path& file, const job_paths& paths,
                    const job_choices& choices) {
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    // Raw literals keep backslashes and quotes as typed, so the doubled backslashes reach the job
    // file still doubled. Each literal ends with a line break, which puts the key that follows at
    // the start of its own line.
    out << R"(; Tarvane job for the sample terrain written by sample_terrain.
;
; Syntax: Boost property-tree INFO. A line holds a key and its value; a key may
; open a section in braces; everything after ';' is a comment. Inside values
; (quoted or not) a backslash starts an escape sequence, so every backslash of
; a model path is written twice: "ca\\roads_ex\\" stands for ca\roads_ex\.

; The world file (.wrp) whose objects are read. Its name without the last
; extension names the outputs: sample_terrain.shp/.shx/.dbf and .log.
; Relative paths are taken from the working directory, not from this file.
)";
    out << "source " << info_quoted(paths.source.string()) << "\n";
    out << R"(
; The directory that receives the outputs and the run log. It must exist.
)";
    out << "destination " << info_quoted(paths.destination.string()) << "\n";
    out << R"(
; Directories that model files are looked up in, one key per directory, first
; to last. A model name such as ca\roads_ex\asf_25.p3d is taken relative to
; each in turn; the first directory where a file of that name exists wins.
)";
    // The job looks models up in the order of these keys, so the vector's order must be kept. An
    // empty vector writes no search_path key.
    for (const auto& entry : paths.search_path) {
        out << "search_path " << info_quoted(entry.string()) << "\n";
    }
    // The remove pattern is unescaped twice: the four backslashes on each side of "decals" become
    // two when the job file is read, and the regular expression takes those two as one literal
    // backslash.
    out << R"(
; Only objects whose model name begins with one of these prefixes are road
; candidates (compared byte for byte, letter case counts). Objects of other
; directories (trees, buildings) are listed in the run log as ignored.
prefixes
{
    include "ca\\roads_ex\\"
    include "ca\\tracks_ex\\"
    include "ca\\bridges_ex\\"
}

; Tag rules sort road models into layers (road types). Every rule's pattern is
; a regular expression (ECMAScript) searched for anywhere in the model name.
; All rules are tried in file order and the LAST one that matches decides; a
; model that no rule matches goes to the layer "untagged" with a warning.
; Ends of two different layers are never joined.
layer asphalt
{
    include "asf"
}
layer dirt
{
    include "dirt"
}

; Glue pieces have no layer of their own and join roads of any layer:
; crossroads and joints. Crossroad names hold "asf" too; this later rule wins
; (and the run log warns that they match several rules).
glue
{
    include "kr_"
}

; Models whose objects are dropped: repair patches lying on top of roads. For
; one literal backslash the regular expression needs \\, and this file
; doubles each of those again.
remove
{
    include "\\\\decals\\\\"
}

; Model names that are looked up under another file name. The object keeps
; its own name for the tag rules and in the reports.
aliases
{
    "ca\\roads_ex\\old\\asf_12_old.p3d" "ca\\roads_ex\\asf_12.p3d"
}

; Two ends are joined when each is the only other end within this distance on
; both axes (a square, not a circle). Three or more ends within the square are
; never joined. Default 1.0.
snap_threshold 1.0

; Tolerance of the line simplification (Douglas-Peucker) in metres; negative
; switches it off. Default 10.0.
simplification_threshold 2.0

; A traced point closer than this to the previous kept point on both axes is
; dropped. Default 1.0.
coincident_point_threshold 1.0

; Curved pieces are traced in steps of this many degrees; must be positive.
; Default 1.0.
curvature_division_angle 2.0

; true: also write sample_terrain_ends.shp, a point at every road end that
; was not joined, with its kind (junction, layer_clash, taken, near_miss,
; dead_end), its layer and its object. Default false.
)";
    // Spelled out as words because a bool streamed directly would come out as 1 or 0.
    out << "unjoined_ends " << (choices.unjoined_ends ? "true" : "false") << "\n";
    out << R"(
; How far (straight line) the end report looks for the nearest other end; a
; free end with another end this close is a near miss. Default 10.0.
near_miss_distance 10.0
)";
    // A failed open or write leaves the stream in a failed state where later output does nothing,
    // so one test covers all the writes above. The flush comes first because buffered text could
    // otherwise fail after the test.
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace tarvane::sample
