/*
 * Derives the names of a job's outputs and refuses the job when one of them would land on an
 * input. The check first records each input's identity, directory and name, then compares every
 * output name with all of them, and throws at the first clash. The list of output names is what
 * the check goes by, so a name missing from it would not be checked.
 */
#include "app/spared_inputs.hpp"

#include "config/file_names.hpp"
#include "errors/application_exception.hpp"
#include "errors/shown_text.hpp"
#include "output/end_report.hpp"
#include "output/road_library_template.hpp"
#include "output/road_shapefile.hpp"
#include "platform/file_identity.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace tarvane {

namespace {

// An input of the job as an output name could meet it.
struct input_file {
    // Must stay the first member: members are initialised in declaration order, and the other
    // initialisers read this path after the argument has been moved into it.
    std::filesystem::path path;
    const char* kind;
    std::optional<platform::file_identity> identity;  // links followed
    std::optional<platform::file_identity> directory; // the one that its name is in
    std::string name;                                 // in that directory

    input_file(std::filesystem::path input, const char* what)
        : path(std::move(input)), kind(what), identity(platform::identity_of_target(path)),
          directory(platform::identity_of_target(path.parent_path())),
          name(platform::utf8_text(file_names::file_name(path))) {}
};

// Either test is enough. Identity catches one file under two names, such as a hard link; the name
// test needs no identity of the files themselves, only of both directories. Identities are
// compared only when both are present, since two empty optionals would compare equal.
bool meets(const input_file& input,
           const std::optional<platform::file_identity>& destination_identity,
           const std::string& output,
           const std::optional<platform::file_identity>& output_identity) {
    if (input.identity && output_identity && *input.identity == *output_identity) {
        return true;
    }
    return input.name == output && input.directory && destination_identity &&
           *input.directory == *destination_identity;
}

} // namespace

std::string name_in_destination(const std::filesystem::path& stem) {
    const std::string text = platform::utf8_text(stem);
    // "//roads" gives "roads". For "/" nothing is found, and the bound turns npos into the size 1,
    // giving an empty name; without it substr would throw std::out_of_range.
    return text.substr(std::min(text.find_first_not_of('/'), text.size()));
}

std::string log_file_name(const std::string& output_name) {
    return output_name + ".log";
}

std::vector<std::string> output_file_names(const std::string& output_name) {
    std::vector<std::string> names = road_shapefile_files(output_name);
    for (std::string& name : end_report_files(output_name)) {
        names.push_back(std::move(name));
    }
    names.emplace_back(road_library_template_name);
    names.push_back(log_file_name(output_name));
    return names;
}

void check_outputs_spare_inputs(const platform::directory& destination,
                                const std::string& output_name, const job_settings& settings,
                                const std::filesystem::path& job_file) {
    std::vector<input_file> inputs;
    inputs.emplace_back(settings.source, "source world file");
    inputs.emplace_back(job_file, "job file");
    for (const std::filesystem::path& included : settings.included_files) {
        inputs.emplace_back(included, "job file");
    }
    const std::optional<platform::file_identity> destination_identity = destination.identity();
    // With several clashes, the order of the output names and then of the inputs decides which one
    // the message names.
    for (const std::string& output : output_file_names(output_name)) {
        const std::optional<platform::file_identity> output_identity =
            destination.identity_of(output);
        for (const input_file& input : inputs) {
            if (meets(input, destination_identity, output, output_identity)) {
                throw application_exception(
                    "The output \"" +
                    shown_job_text(platform::utf8_text(file_names::joined(
                        settings.destination, platform::path_from_utf8(output)))) +
                    "\" would overwrite the " + input.kind + " \"" +
                    shown_job_text(platform::utf8_text(input.path)) +
                    "\"; choose another destination or source name.");
            }
        }
    }
}

} // namespace tarvane
