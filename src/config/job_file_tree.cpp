#include "config/job_file_tree.hpp"

#include "config/job_file_includes.hpp"
#include "errors/application_exception.hpp"
#include "errors/shown_text.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace tarvane {

namespace {

namespace pt = boost::property_tree;

const std::string parsing_error = "Parsing error for configuration file: ";

// The whole text of the file, without the UTF-8 byte order mark that Windows
// editors put before it: the reader would take the mark for the start of the
// first key. The mark ends no line, so the reader's line numbers stay right.
// A read that fails ends the text there, as the end of the file would.
std::string text_without_byte_order_mark(platform::file& file) {
    std::string text;
    char block[4096];
    for (;;) {
        const std::optional<std::size_t> got = file.read(block, sizeof block);
        if (!got || *got == 0) {
            break;
        }
        text.append(block, *got);
    }
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (text.starts_with(mark)) {
        text.erase(0, mark.size());
    }
    return text;
}

} // namespace

job_file_tree::job_file_tree(const std::filesystem::path& job_file) {
    // Room for the teardown walk of any ordinary file, so that it does not
    // need to allocate while an exception unwinds.
    path_.reserve(64);
    const std::string name = platform::utf8_text(job_file);
    try {
        // Only a regular file (links followed) is a job file: a device would
        // read without end, a FIFO would block and a directory would read as
        // an empty job of defaults.
        platform::file file = platform::file::open_for_reading(job_file);
        if (!file.is_open()) {
            throw pt::info_parser_error("cannot open file for reading", name, 0);
        }
        // The reader's own entry point would build the tree in a local of its
        // own, out of reach of the flat teardown; this is the same read into
        // the tree kept here.
        std::string text = text_without_byte_order_mark(file);
        included_files_ = scan_included_files(text, name);
        std::istringstream stream(std::move(text));
        pt::info_parser::read_info_internal(stream, tree_, name, 0);
    } catch (const pt::info_parser_error& error) {
        dismantle();
        // The reader names the file, and an included one by the name that
        // the job file gives it.
        throw application_exception(parsing_error + shown_job_text(error.what()));
    } catch (...) {
        dismantle();
        throw;
    }
}

job_file_tree::~job_file_tree() {
    dismantle();
}

void job_file_tree::dismantle() noexcept {
    try {
        // Depth first: a node is cleared once none of its children has
        // children left, so every clear() destroys leaves only.
        path_.clear();
        path_.emplace_back(&tree_, tree_.begin());
        while (!path_.empty()) {
            auto& [node, next] = path_.back();
            while (next != node->end() && next->second.empty()) {
                ++next;
            }
            if (next == node->end()) {
                node->clear();
                path_.pop_back();
            } else {
                pt::ptree* child = &next->second;
                ++next;
                path_.emplace_back(child, child->begin());
            }
        }
    } catch (...) {
        // No memory left for a deeper walk: the tree's own destructor takes
        // over what is left.
    }
}

} // namespace tarvane
