/*
 * Prints the job file keys as a table of three columns, followed by fixed lines of advice. The key
 * table is walked twice, first for the widest name and value and then to write the rows, so the
 * columns line up whatever the table holds.
 */
#include "app/help.hpp"

#include "config/job_file_keys.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tarvane {

namespace {

void write_cell(std::ostream& out, std::string_view text, std::size_t width) {
    out << text;
    // A text of 3 characters at width 8 gets 7 spaces: even the widest cell keeps two after it.
    for (std::size_t pad = text.size(); pad < width + 2; ++pad) {
        out << ' ';
    }
}

} // namespace

void write_help(std::ostream& out) {
    out << std::endl;
    out << "A job file is a text file of \"key value\" lines (Boost INFO format):" << std::endl;
    out << std::endl;

    // The headings count too, as they may be wider than their entries.
    std::size_t key_width = std::string_view("key").size();
    std::size_t value_width = std::string_view("value").size();
    for (const job_file_key& key : job_file_keys) {
        key_width = std::max(key_width, key.name.size());
        value_width = std::max(value_width, key.value.size());
    }
    write_cell(out, "key", key_width);
    write_cell(out, "value", value_width);
    out << "default" << std::endl;
    for (const job_file_key& key : job_file_keys) {
        write_cell(out, key.name, key_width);
        write_cell(out, key.value, value_width);
        out << key.default_value << std::endl;
    }
    out << std::endl;
    out << "Write every backslash of a path twice: \"ca\\\\roads\\\\\"." << std::endl;
    out << "A job file named \"--help\" runs as: tarvane ./--help" << std::endl;
    out << "README.md and docs/guide.md explain every key, message and output." << std::endl;
}

} // namespace tarvane
