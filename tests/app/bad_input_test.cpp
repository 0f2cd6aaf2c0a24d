// Every way a job's input can be wrong, run end to end through the tool: each
// ends with its message on standard error and exit status 1, and no
// shapefile, attribute table or road library template is created. The message
// is one line; an error met while reading the world file or a model is
// followed by a second line that names the file.
//
// The broken bytes sit in the job file, in the world file, or in a model file
// that a valid small world places under the job's prefix. Hostile sizes (counts
// near 2^32, grids whose byte count overflows 64 bits) must fail on their
// truncation message without a large allocation: every case runs under a
// memory limit (except under ASan, which reserves terabytes of shadow
// memory; and Wine does not enforce Windows' limit) and a processor-time
// limit that stops a runaway child.
//
// Three messages of the file source ("Error while reading file.", "Error
// seeking.", "Error getting file size.") need the operating system to fail a
// call on a file it has opened, and "An internal tag reader failed to read all
// of the data" needs a tag reader to break its own size check: no input file
// leads to them, so the readers' own tests cover them, not this table.

#include "support/byte_writer.hpp"
#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::byte_writer;
using testing::p3d_face;
using testing::p3d_lod;
using testing::p3d_model;
using testing::p3d_raw_tag;
using testing::process_options;
using testing::process_result;
using testing::world_description;

const std::string truncated_field = "A field in the file exceeds the end of the file.";
const std::string truncated_size =
    "A size field in the file specified a length that exceeds the end of the file.";
const std::string parsing_error = "Parsing error for configuration file: ";

// A path that the tool joins itself (a search path entry and a model's file
// name, the destination and an output's name), written with "/": it shows
// the system's own separator.
std::string joined(std::string path) {
    std::replace(path.begin(), path.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return path;
}

// The line after the message of an error met while reading an input file.
const std::string in_world = "While reading \"world.wrp\".";
const std::string in_model =
    "While reading \"" + joined("models/roads/piece.p3d") + "\" (roads\\piece.p3d).";

constexpr std::uint32_t max_u32 = 0xFFFFFFFFu;

// The files of one job, valid until a case breaks one of them. The job runs in
// its directory: world "world.wrp", models under "models", outputs to "out".
struct job_files {
    std::vector<std::string> arguments{"job.cfg"};
    std::string job = "source world.wrp\n"
                      "destination out\n"
                      "search_path models\n"
                      "prefixes\n{\n    include \"roads\\\\\"\n}\n"
                      "layer asphalt\n{\n    include piece\n}\n";
    world_description world;
    std::optional<std::string> world_bytes; // written instead of `world`
    p3d_model model;                        // written to models/roads/piece.p3d
    std::optional<std::string> model_bytes; // written instead of `model`
    std::vector<std::string> fifos;         // made in the job's directory
    bool destination_locked = false;        // by the test, while the job runs

    job_files() {
        world.header.names = {{"grass"}};
        world.objects = {{testing::placement(1000, 1000, 0), 1, "roads\\piece.p3d"},
                         {testing::placement(1000, 1010, 0), 2, "roads\\piece.p3d"}};
        // A straight piece 10 long, plus a geometry lod with a quad face, so
        // that face and tag cases have a valid lod to break.
        p3d_lod geometry =
            testing::points_lod(1.0f, {{-4, 0, -5}, {4, 0, -5}, {4, 0, 5}, {-4, 0, 5}});
        geometry.normals = {{0, 1, 0}};
        p3d_face quad;
        quad.vertex_count = 4;
        quad.slots = {{{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, 1}, {3, 0, 0, 1}}};
        geometry.faces = {quad};
        model = testing::road_model_p3d(
            {{"LB", {-4, 0, -5}}, {"PB", {4, 0, -5}}, {"LE", {-4, 0, 5}}, {"PE", {4, 0, 5}}},
            {geometry});
    }

    p3d_lod& geometry() { return model.lods.front(); }
};

struct bad_input_case {
    std::string name;
    std::function<void(job_files&)> break_input;
    std::string message; // the first line of standard error
    std::string file{};  // the second line, for an error of the world file or a model
    // Why the case runs on POSIX systems only, if it does.
    std::string posix_only{};
};

std::ostream& operator<<(std::ostream& out, const bad_input_case& c) {
    return out << c.name;
}

// A world header that ends right after the name-list count.
std::string header_with_name_count(std::uint32_t count) {
    testing::world_header header;
    header.name_count = count;
    return testing::world_header_bytes(header);
}

void replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

std::string first_record_bytes(const job_files& files) {
    return testing::world_record_bytes(files.world.objects.front());
}

std::vector<bad_input_case> cases() {
    return {
        // The destination check.
        {"destination_missing",
         [](job_files& f) { replace(f.job, "destination out", "destination nowhere"); },
         "The specified destination (\"nowhere\") does not exist."},
        {"destination_is_a_file",
         [](job_files& f) { replace(f.job, "destination out", "destination world.wrp"); },
         "The specified destination (\"world.wrp\") does not exist."},

        // The job configuration file.
        {"job_file_missing", [](job_files& f) { f.arguments = {"absent.cfg"}; },
         parsing_error + "absent.cfg: cannot open file for reading"},
        {"job_syntax_error", [](job_files& f) { f.job += "}\n"; },
         parsing_error + "job.cfg(12): unmatched }"},
        {"threshold_not_a_number", [](job_files& f) { f.job += "snap_threshold 1.0m\n"; },
         parsing_error + "conversion of data to type \"float\" failed"},
        {"curvature_division_angle_zero",
         [](job_files& f) { f.job += "curvature_division_angle 0\n"; },
         "The configuration file sets \"curvature_division_angle\" to a value that is not "
         "greater than 0."},
        {"second_source", [](job_files& f) { f.job += "source other.wrp\n"; },
         "The configuration file has multiple \"source\" keys."},
        {"second_destination", [](job_files& f) { f.job += "destination out\n"; },
         "The configuration file has multiple \"destination\" keys."},
        {"unknown_key_in_prefixes", [](job_files& f) { f.job += "prefixes { exclude a }\n"; },
         "The configuration file has a \"prefixes\" section with an unknown key \"exclude\"."},
        {"unknown_key_in_layer", [](job_files& f) { f.job += "layer gravel { Include a }\n"; },
         "The configuration file has a \"layer\" section with an unknown key \"Include\"."},
        {"unknown_key_in_glue", [](job_files& f) { f.job += "glue { include a x b }\n"; },
         "The configuration file has a \"glue\" section with an unknown key \"x\"."},
        {"unknown_key_in_remove", [](job_files& f) { f.job += "remove { includes a }\n"; },
         "The configuration file has a \"remove\" section with an unknown key \"includes\"."},
        {"invalid_regular_expression", [](job_files& f) { f.job += "glue { include \"[a-\" }\n"; },
         "The configuration file has an invalid regular expression \"[a-\" in a \"glue\" "
         "section."},

        {"layer_name_with_a_line_feed",
         [](job_files& f) { f.job += "layer \"gravel\\n};\" { include gravel }\n"; },
         "The layer name \"gravel\\n};\" holds a character that the road library template "
         "cannot hold."},

        // Faults and hostile input: what the job file names and what it is.
        {"source_not_given",
         [](job_files& f) { replace(f.job, "source world.wrp", "Source world.wrp"); },
         "The job file names no source world file."},
        {"source_without_stem",
         [](job_files& f) { replace(f.job, "source world.wrp", "source .wrp"); },
         "The source file name \".wrp\" has no stem to name the outputs after."},
        {"job_file_is_a_device", [](job_files& f) { f.arguments = {"/dev/zero"}; },
         parsing_error + "/dev/zero: cannot open file for reading", "", "a POSIX device"},
        {"job_file_is_a_directory", [](job_files& f) { f.arguments = {"models"}; },
         parsing_error + "models: cannot open file for reading"},
        {"destination_locked_by_another_job", [](job_files& f) { f.destination_locked = true; },
         "Another job is writing into the destination directory."},
        {"job_file_is_a_fifo",
         [](job_files& f) {
             f.fifos = {"fifo.cfg"};
             f.arguments = {"fifo.cfg"};
         },
         parsing_error + "fifo.cfg: cannot open file for reading", "", "FIFOs"},

        {"included_file_is_a_device", [](job_files& f) { f.job += "#include \"/dev/zero\"\n"; },
         parsing_error + "job.cfg(12): cannot open include file /dev/zero", "", "a POSIX device"},
        {"included_file_is_a_directory", [](job_files& f) { f.job += "#include \"models\"\n"; },
         parsing_error + "job.cfg(12): cannot open include file models"},
        {"included_file_is_a_fifo",
         [](job_files& f) {
             f.fifos = {"rules.fifo"};
             f.job += "#include \"rules.fifo\"\n";
         },
         parsing_error + "job.cfg(12): cannot open include file rules.fifo", "", "FIFOs"},

        // An output named like an input, which it would overwrite.
        {"source_named_like_an_output",
         [](job_files& f) { replace(f.job, "source world.wrp", "source out/world.dbf"); },
         "The output \"" + joined("out/world.dbf") +
             "\" would overwrite the source world file \"out/world.dbf\"; choose another "
             "destination or source name."},
        {"source_named_like_the_template",
         [](job_files& f) {
             replace(f.job, "source world.wrp", "source out/RoadsLib.cfg.template");
         },
         "The output \"" + joined("out/RoadsLib.cfg.template") +
             "\" would overwrite the source world file \"out/RoadsLib.cfg.template\"; choose "
             "another destination or source name."},

        // The end report's keys.
        {"unjoined_ends_not_a_switch", [](job_files& f) { f.job += "unjoined_ends yes\n"; },
         "The configuration file has an invalid value \"yes\" for \"unjoined_ends\" (use true "
         "or false)."},
        {"near_miss_distance_not_a_number",
         [](job_files& f) { f.job += "unjoined_ends true\nnear_miss_distance 10m\n"; },
         parsing_error + "conversion of data to type \"float\" failed"},
        {"near_miss_distance_zero",
         [](job_files& f) { f.job += "unjoined_ends true\nnear_miss_distance 0\n"; },
         "The configuration file sets \"near_miss_distance\" to a value that is not greater "
         "than 0."},

        // Opening the input files.
        {"source_missing",
         [](job_files& f) { replace(f.job, "source world.wrp", "source gone.wrp"); },
         "Unable to open file.", "While reading \"gone.wrp\"."},
        {"source_is_a_directory",
         [](job_files& f) { replace(f.job, "source world.wrp", "source models"); },
         "Unable to open file.", "While reading \"models\"."},
        {"model_is_a_directory",
         // The candidate "models/roads/" exists as a directory, which ends the search.
         [](job_files& f) { f.world.objects.back().model_path = "roads\\"; },
         "Unable to open file.", "While reading \"" + joined("models/roads/") + "\" (roads\\)."},

        // The world file.
        {"world_header_cut_short", [](job_files& f) { f.world_bytes = std::string(10, '\0'); },
         truncated_field, in_world},
        {"world_empty", [](job_files& f) { f.world_bytes = ""; }, truncated_field, in_world},
        {"world_grid_past_the_end",
         [](job_files& f) {
             f.world.header.w2 = f.world.header.h2 = 1000;
             f.world.header.grids = std::string(1000, '\0');
         },
         truncated_field, in_world},
        {"world_grid_byte_count_overflows_64_bits",
         [](job_files& f) {
             f.world.header.w1 = f.world.header.h1 = f.world.header.w2 = f.world.header.h2 =
                 max_u32;
             f.world.header.grids = "";
         },
         truncated_field, in_world},
        {"world_grid_byte_count_overflows_signed_skip",
         [](job_files& f) {
             // 2^31 * 2^31 * 4 = 2^64: wraps to 0 in unsigned 64-bit arithmetic.
             f.world.header.w2 = f.world.header.h2 = 0x80000000u;
             f.world.header.w1 = f.world.header.h1 = 0;
             f.world.header.grids = "";
         },
         truncated_field, in_world},
        {"world_name_count_huge",
         [](job_files& f) {
             f.world_bytes = header_with_name_count(max_u32) + byte_writer().u32(0).bytes();
         },
         truncated_field, in_world},
        {"world_name_string_longer_than_the_file",
         [](job_files& f) {
             f.world_bytes =
                 header_with_name_count(1) + byte_writer().u32(max_u32).raw("abc").bytes();
         },
         truncated_size, in_world},
        {"world_name_list_ends_early",
         [](job_files& f) {
             f.world_bytes =
                 header_with_name_count(3) + byte_writer().sized_string("a").u32(0).bytes();
         },
         truncated_field, in_world},
        {"world_record_path_length_huge",
         [](job_files& f) {
             std::string record = first_record_bytes(f);
             const std::uint32_t length = max_u32;
             std::memcpy(record.data() + 52, &length, 4);
             f.world_bytes = testing::world_header_bytes(f.world.header) + record;
         },
         truncated_size, in_world},
        {"world_record_ends_inside_its_path_length",
         [](job_files& f) { f.world.trailing = first_record_bytes(f).substr(0, 54); },
         truncated_field, in_world},

        // Warned about as binarized, and then read as the editable form.
        {"world_binarized",
         [](job_files& f) {
             f.world.header.signature = "OPRW";
             f.world.header.w2 = f.world.header.h2 = 1000;
             f.world.header.grids = std::string(1000, '\0');
         },
         truncated_field, in_world},

        // The model file: its header and levels of detail.
        {"model_found_through_an_alias",
         [](job_files& f) {
             f.job += "aliases { \"roads\\\\old.p3d\" \"roads\\\\piece.p3d\" }\n";
             for (auto& object : f.world.objects) {
                 object.model_path = "roads\\old.p3d";
             }
             f.model.signature = "ODOL";
         },
         "Binarized \".p3d\" files are not supported by the reader.",
         "While reading \"" + joined("models/roads/piece.p3d") + "\" (roads\\old.p3d)."},
        {"model_binarized", [](job_files& f) { f.model.signature = "ODOL"; },
         "Binarized \".p3d\" files are not supported by the reader.", in_model},
        {"model_binarized_but_short", [](job_files& f) { f.model_bytes = "ODOL\1\0\0\0"; },
         truncated_field, in_model},
        {"model_not_a_p3d", [](job_files& f) { f.model.signature = "MLOd"; },
         "The file is not a valid or supported \".p3d\" file format.", in_model},
        {"model_debinarized",
         [](job_files& f) {
             const float version = 1.1f;
             std::memcpy(&f.model.version, &version, 4);
         },
         "Refusing to decode an OdolExplorer debinarized \".p3d\" on principal.", in_model},
        {"model_version", [](job_files& f) { f.model.version = 256; },
         "The \".p3d\" file version is not supported.", in_model},
        {"model_lod_count_past_the_end", [](job_files& f) { f.model.lod_count = max_u32; },
         truncated_field, in_model},
        {"model_duplicate_resolution",
         [](job_files& f) {
             f.geometry().resolution = 0.0f;
             f.model.lods.push_back(testing::points_lod(-0.0f, {}));
         },
         "The \".p3d\" file has multiple lods with the same resolution.", in_model},
        {"lod_magic", [](job_files& f) { f.geometry().magic = "P3DX"; },
         "The format of a lod in the \".p3d\" file is not supported by the reader.", in_model},
        {"lod_header_size", [](job_files& f) { f.geometry().header_size = 32; },
         "The version of a lod in the \".p3d\" file is not supported by the reader.", in_model},
        {"lod_version", [](job_files& f) { f.geometry().version = 257; },
         "The version of a lod in the \".p3d\" file is not supported by the reader.", in_model},
        {"lod_point_count_huge", [](job_files& f) { f.geometry().point_count = max_u32; },
         truncated_size, in_model},
        {"lod_normal_count_huge", [](job_files& f) { f.geometry().normal_count = max_u32; },
         truncated_size, in_model},
        // The second face's vertex count is read from the tag marker.
        {"lod_face_count_huge", [](job_files& f) { f.geometry().face_count = max_u32; },
         "A face in a \".p3d\" lod has an invalid vertex count.", in_model},
        {"face_vertex_count", [](job_files& f) { f.geometry().faces[0].vertex_count = 5; },
         "A face in a \".p3d\" lod has an invalid vertex count.", in_model},
        {"face_point_index", [](job_files& f) { f.geometry().faces[0].slots[2].point = 4; },
         "A face point or normal index exceeds the length of the point or normal table.", in_model},
        {"face_normal_index", [](job_files& f) { f.geometry().faces[0].slots[1].normal = 1; },
         "A face point or normal index exceeds the length of the point or normal table.", in_model},
        {"face_texture_unterminated",
         [](job_files& f) {
             // The file ends inside the face's texture name.
             f.geometry().faces[0].texture = "road_co.paa";
             const std::string bytes = testing::p3d_file_bytes(f.model);
             f.model_bytes = bytes.substr(0, bytes.find("road_co.paa") + 7);
         },
         truncated_field, in_model},

        // The model file: the tag block of a level of detail.
        {"tag_marker", [](job_files& f) { f.geometry().tag_marker = "TAGS"; },
         "The marker that indicates the \"tag\" part of an lod was not found.", in_model},
        {"tag_inactive",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{0, "x", "", {}});
         },
         "The active flag on a \"tag\" within a lod was false, which is not expected.", in_model},
        {"tag_without_name",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{1, "", "", {}});
         },
         "A \"tag\" with an empty name was found within a lod.", in_model},
        {"tag_data_size_huge",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{1, "#Skipped#", "", max_u32});
         },
         truncated_field, in_model},
        {"selection_size",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{1, "side", std::string(4, '\1'), {}});
         },
         "The size of a selection tag within an lod does not match the number of points and "
         "faces in the lod.",
         in_model},
        {"selection_size_huge",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{1, "side", "", max_u32});
         },
         "The size of a selection tag within an lod does not match the number of points and "
         "faces in the lod.",
         in_model},
        {"property_size",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{1, "#Property#", std::string(127, 'a'), {}});
         },
         "The size of a property tag within an lod does not match the expected fixed size.",
         in_model},
        {"sharp_edges_size",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{1, "#SharpEdges#", std::string(12, '\0'), {}});
         },
         "The size of a sharp edges tag is not a multiple of the element size.", in_model},
        {"sharp_edge_index",
         [](job_files& f) {
             f.geometry().tags.push_back(testing::p3d_sharp_edges_tag{{{2, 3}, {3, 4}}});
         },
         "A sharp edge point index exceeds the number of points.", in_model},
        {"mass_size",
         [](job_files& f) {
             f.geometry().tags.push_back(p3d_raw_tag{1, "#Mass#", std::string(6, '\0'), {}});
         },
         "The size of a mass tag is not a multiple of the element size.", in_model},
        {"uv_set_size",
         [](job_files& f) {
             f.geometry().tags.push_back(testing::p3d_uv_set_tag{0, {{{0, 0}, {1, 0}, {1, 1}}}});
         },
         "The size of a uv set does not match the expected size.", in_model},
        {"uv_set_identifier_repeated",
         [](job_files& f) {
             const testing::p3d_uv_set_tag set{7, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}};
             f.geometry().tags.push_back(set);
             f.geometry().tags.push_back(set);
         },
         "Multiple uv sets have the same identifier.", in_model},
        {"tag_block_without_end",
         [](job_files& f) {
             // No "#EndOfFile#" tag: the model's last lod runs into the end of the file.
             f.model.lods.back().end_of_file_tag = false;
         },
         truncated_field, in_model},
    };
}

// A job's directory and a run of the tool in it.
class job_directory : public ::testing::Test {
protected:
    process_result run(const job_files& files) {
        testing::write_file(dir_ / "job.cfg", files.job);
        testing::write_file(dir_ / "world.wrp", files.world_bytes
                                                    ? *files.world_bytes
                                                    : testing::world_file_bytes(files.world));
        testing::write_file(dir_ / "models" / "roads" / "piece.p3d",
                            files.model_bytes ? *files.model_bytes
                                              : testing::p3d_file_bytes(files.model));
        fs::create_directories(dir_ / "out");
        for (const std::string& fifo : files.fifos) {
            if (!testing::make_fifo(dir_ / fifo)) {
                throw std::runtime_error("mkfifo failed");
            }
        }

        process_options options;
        options.working_directory = dir_.path();
        // A runaway child is stopped rather than hanging the suite.
        options.limits.cpu_seconds = 60;
#ifndef TARVANE_ASAN
        // Far below what trusting any hostile count would need.
        options.limits.memory_bytes = std::size_t{512} << 20;
#endif
        const testing::directory_lock lock(dir_ / "out", files.destination_locked);
        return testing::run_process(TARVANE_BINARY, files.arguments, options);
    }

    // Shapefile parts, templates, and anything a writer might have left under
    // a temporary name.
    std::vector<std::string> outputs_created() const {
        std::vector<std::string> found;
        for (fs::recursive_directory_iterator it(dir_.path()), end; it != end; ++it) {
            const std::string name = it->path().filename().string();
            const std::string extension = it->path().extension().string();
            if (extension == ".shp" || extension == ".shx" || extension == ".dbf" ||
                name.find("RoadsLib") != std::string::npos ||
                name.find("tarvane") != std::string::npos) {
                found.push_back(it->path().string());
            }
        }
        return found;
    }

    testing::temp_dir dir_;
};

class bad_input : public job_directory, public ::testing::WithParamInterface<bad_input_case> {};

TEST_P(bad_input, ends_with_its_message_and_creates_no_output) {
    job_files files;
    GetParam().break_input(files);
    if (!GetParam().posix_only.empty()) {
        TARVANE_POSIX_ONLY(GetParam().posix_only);
    }
    const process_result result = run(files);

    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal << "\n" << result.err;
    const std::string& file = GetParam().file;
    EXPECT_EQ(result.err, GetParam().message + "\n" + (file.empty() ? "" : file + "\n"));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(outputs_created(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(table, bad_input, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<bad_input_case>& info) {
                             return info.param.name;
                         });

// The unbroken job the table starts from finishes and writes its outputs: every
// case above fails because of what it breaks, not because of the fixture, and
// the search for outputs finds them when they are there.
TEST_F(job_directory, unbroken_job_finishes_and_writes_its_outputs) {
    const process_result result = run(job_files());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.out.find("Matching 2 road pieces."), std::string::npos) << result.out;
    std::vector<std::string> outputs = outputs_created();
    std::sort(outputs.begin(), outputs.end());
    const fs::path out = dir_ / "out";
    EXPECT_EQ(outputs, (std::vector<std::string>{
                           (out / "RoadsLib.cfg.template").string(), (out / "world.dbf").string(),
                           (out / "world.shp").string(), (out / "world.shx").string()}));
}

} // namespace
} // namespace tarvane
