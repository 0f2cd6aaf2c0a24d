#include "config/read_job_settings.hpp"

#include "config/job_file_keys.hpp"
#include "config/job_file_tree.hpp"
#include "errors/application_exception.hpp"
#include "errors/shown_text.hpp"
#include "platform/path_text.hpp"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/stream_translator.hpp>
#include <cmath>
#include <locale>
#include <regex>
#include <string_view>
#include <utility>

namespace tarvane {

namespace {

namespace pt = boost::property_tree;

const std::string parsing_error = "Parsing error for configuration file: ";

// Numbers read as a classic-locale stream extraction of a float: blanks around
// the number are allowed, anything else left over fails.
float read_float(const pt::ptree& entry) {
    const pt::stream_translator<char, std::char_traits<char>, std::allocator<char>, float> classic(
        std::locale::classic());
    const boost::optional<float> value = entry.get_value_optional<float>(classic);
    if (!value) {
        throw application_exception(parsing_error + "conversion of data to type \"float\" failed");
    }
    return *value;
}

// "true" or "false", also written "1" or "0".
bool read_switch(const pt::ptree& entry, std::string_view key) {
    const std::string& value = entry.data();
    if (value == "true" || value == "1") {
        return true;
    }
    if (value == "false" || value == "0") {
        return false;
    }
    // A control byte (an INFO escape) is shown as written, so that the
    // message stays one line.
    throw application_exception("The configuration file has an invalid value \"" +
                                shown_job_text(value) + "\" for \"" + std::string(key) +
                                "\" (use true or false).");
}

// The job file is UTF-8 text. Where file names are made of UTF-8 (Windows), a
// value that is not UTF-8 names no file: the job file was saved in another
// encoding.
std::filesystem::path path_value(const pt::ptree& entry, std::string_view key) {
    const std::string& value = entry.data();
    if (!platform::names_a_file(value)) {
        throw application_exception("The configuration file has a \"" + std::string(key) +
                                    "\" value \"" + shown_job_text(value) +
                                    "\" that is not UTF-8 text; save the file as UTF-8.");
    }
    return platform::path_from_utf8(value);
}

void set_once(std::filesystem::path& target, const pt::ptree& entry, std::string_view key) {
    // Only a non-empty earlier value counts as the first occurrence.
    if (!target.empty()) {
        throw application_exception("The configuration file has multiple \"" + std::string(key) +
                                    "\" keys.");
    }
    target = path_value(entry, key);
}

// libstdc++ adds up the digits of a back-reference ("\12") or of a repetition
// count ("{2,5}") in a long without a bound, so a long enough run overflows
// inside the library, and a count beyond int range is silently cut. No count
// of ten digits means anything in a model-name pattern; such a pattern is
// refused as invalid before the library sees it.
bool has_oversized_count(const std::string& pattern) {
    constexpr int max_digits = 9;
    bool escaped = false;   // the previous character was an escaping backslash
    bool in_class = false;  // inside "[...]"
    bool in_braces = false; // inside what may be a "{n,m}" count
    bool counting = false;  // in a run of digits that the library adds up
    int digits = 0;
    for (const char c : pattern) {
        const bool digit = c >= '0' && c <= '9';
        if (counting && digit) {
            if (++digits > max_digits) {
                return true;
            }
            continue;
        }
        counting = false;
        if (escaped) {
            escaped = false;
            counting = digit && !in_class;
            digits = counting ? 1 : 0;
            continue;
        }
        if (c == '\\') {
            escaped = true;
        } else if (in_class) {
            in_class = c != ']';
        } else if (c == '[') {
            in_class = true;
        } else if (c == '{' || (c == ',' && in_braces)) {
            in_braces = true;
            counting = true;
            digits = 0;
        } else {
            in_braces = false;
        }
    }
    return false;
}

std::regex compile_rule(const std::string& pattern, const std::string& section_key) {
    try {
        if (has_oversized_count(pattern)) {
            throw std::regex_error(std::regex_constants::error_badbrace);
        }
        return std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        throw application_exception("The configuration file has an invalid regular expression \"" +
                                    shown_job_text(pattern) + "\" in a \"" + section_key +
                                    "\" section.");
    }
}

void add_rules(job_settings& settings, tag_kind kind, const std::string& name,
               const pt::ptree& section, const std::string& section_key) {
    // All entries are checked before any rule is made.
    for (const std::string& pattern : read_include_list(section, section_key)) {
        settings.tag_rules.push_back(tag_rule{kind, name, compile_rule(pattern, section_key)});
    }
}

void add_aliases(job_settings& settings, const pt::ptree& section) {
    for (const auto& [model_name, child] : section) {
        settings.aliases.insert_or_assign(model_name, child.data());
    }
}

void check_thresholds(const job_settings& settings) {
    // Curved pieces are divided into steps of this angle; a step that is not
    // positive would never reach the end of the arc.
    const float angle = settings.curvature_division_angle;
    if (!(std::isfinite(angle) && angle > 0.0f)) {
        throw application_exception("The configuration file sets "
                                    "\"curvature_division_angle\" to a value that is not "
                                    "greater than 0.");
    }
    // The end report looks for the nearest other end within this distance.
    const float near_miss = settings.near_miss_distance;
    if (!(std::isfinite(near_miss) && near_miss > 0.0f)) {
        throw application_exception("The configuration file sets \"near_miss_distance\" to "
                                    "a value that is not greater than 0.");
    }
}

// The road library template writes each layer name on a comment line of its
// own: a line break in a name would end the comment and start a line of
// config, and no other control character belongs in a config file either.
void check_layer_name(const std::string& name) {
    if (holds_control_character(name)) {
        throw application_exception("The layer name \"" + shown_job_text(name) +
                                    "\" holds a character that the road library template "
                                    "cannot hold.");
    }
}

void apply_entry(job_settings& settings, const std::string& key, const pt::ptree& entry) {
    if (key == "search_path") {
        settings.search_path.push_back(path_value(entry, key));
    } else if (key == "source") {
        set_once(settings.source, entry, key);
    } else if (key == "destination") {
        set_once(settings.destination, entry, key);
    } else if (key == "prefixes") {
        for (std::string& prefix : read_include_list(entry, key)) {
            settings.prefixes.push_back(std::move(prefix));
        }
    } else if (key == "glue") {
        add_rules(settings, tag_kind::glue, {}, entry, key);
    } else if (key == "remove") {
        add_rules(settings, tag_kind::remove, {}, entry, key);
    } else if (key == "layer") {
        check_layer_name(entry.data());
        add_rules(settings, tag_kind::layer, entry.data(), entry, key);
    } else if (key == "aliases") {
        add_aliases(settings, entry);
    } else if (key == "snap_threshold") {
        settings.snap_threshold = read_float(entry);
    } else if (key == "simplification_threshold") {
        settings.simplification_threshold = read_float(entry);
    } else if (key == "coincident_point_threshold") {
        settings.coincident_point_threshold = read_float(entry);
    } else if (key == "curvature_division_angle") {
        settings.curvature_division_angle = read_float(entry);
    } else if (key == "unjoined_ends") {
        settings.unjoined_ends = read_switch(entry, key);
    } else if (key == "near_miss_distance") {
        settings.near_miss_distance = read_float(entry);
    }
}

std::string unknown_key_warning(const std::string& key) {
    return "Warning: the job file has an unknown key \"" + shown_job_text(key) +
           "\"; it is ignored.";
}

// One warning per path-like value of `entry` (an entry that the reader has
// already accepted) that holds a control character. A single backslash before
// a letter of a Windows path ("a3\roads") is one of the INFO format's escapes
// and leaves a control byte in the value; the value is shown with the escapes
// written back, so that the user sees what they typed.
void warn_about_control_characters(std::vector<std::string>& warnings, const std::string& key,
                                   const pt::ptree& entry) {
    auto check = [&](const std::string& value) {
        if (holds_control_character(value)) {
            warnings.push_back("Warning: the \"" + key + "\" value \"" + shown_job_text(value) +
                               "\" holds a control character; write every backslash of a path "
                               "twice.");
        }
    };
    if (key == "source" || key == "destination" || key == "search_path") {
        check(entry.data());
    } else if (key == "prefixes" || key == "layer" || key == "glue" || key == "remove") {
        for (const auto& include : entry) {
            check(include.second.data());
        }
    } else if (key == "aliases") {
        for (const auto& [model_name, child] : entry) {
            check(model_name);
            check(child.data());
        }
    }
}

} // namespace

std::vector<std::string> read_include_list(const pt::ptree& section,
                                           const std::string& section_key) {
    std::vector<std::string> values;
    values.reserve(section.size());
    for (const auto& [key, child] : section) {
        if (key != "include") {
            throw application_exception("The configuration file has a \"" + section_key +
                                        "\" section with an unknown key \"" + shown_job_text(key) +
                                        "\".");
        }
        values.push_back(child.data());
    }
    return values;
}

job_settings read_job_settings(const std::filesystem::path& job_file) {
    const job_file_tree tree(job_file);
    job_settings settings;
    settings.included_files = tree.included_files();
    std::vector<std::string> control_character_warnings;
    for (const auto& [key, entry] : tree.root()) {
        // Any other key, including one that differs only in letter case, is
        // ignored; the warning names it as it stands.
        if (!is_job_file_key(key)) {
            settings.warnings.push_back(unknown_key_warning(key));
            continue;
        }
        apply_entry(settings, key, entry);
        warn_about_control_characters(control_character_warnings, key, entry);
    }
    check_thresholds(settings);
    settings.warnings.insert(settings.warnings.end(),
                             std::make_move_iterator(control_character_warnings.begin()),
                             std::make_move_iterator(control_character_warnings.end()));
    return settings;
}

} // namespace tarvane
