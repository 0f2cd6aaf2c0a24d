#include "config/job_file_includes.hpp"

#include "platform/file.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <boost/property_tree/info_parser.hpp>
#include <map>
#include <optional>
#include <sstream>

namespace tarvane {

namespace {

namespace pt = boost::property_tree;
namespace info = boost::property_tree::info_parser;

// The reader refuses an "#include" in a file nested deeper than this.
constexpr int deepest_including_file = 100;

// The file named by the "#include" directive on `line`, as the reader reads
// it; nothing for any other line, and for a directive the reader fails on
// before it opens a file (it reports that itself).
std::optional<std::string> included_name(const std::string& line) {
    const char* text = line.c_str();
    info::skip_whitespace(text);
    if (*text != '#') {
        return std::nullopt;
    }
    ++text;
    try {
        if (info::read_word(text) != "include") {
            return std::nullopt;
        }
        const std::string name = info::read_string(text, nullptr);
        return info::convert_chtype<char, char>(name.c_str());
    } catch (const pt::info_parser_error&) {
        return std::nullopt;
    }
}

std::string whole_text(platform::file& file) {
    std::string text;
    char block[4096];
    for (;;) {
        const std::optional<std::size_t> got = file.read(block, sizeof block);
        if (!got || *got == 0) {
            return text;
        }
        text.append(block, *got);
    }
}

class include_scan {
public:
    std::vector<std::filesystem::path> included;

    // The lines of `text`, as the reader splits and numbers them.
    void scan(const std::string& text, const std::string& file_name, int depth) {
        std::istringstream stream(text);
        std::string line;
        unsigned long line_number = 0;
        while (stream.good()) {
            ++line_number;
            std::getline(stream, line);
            const std::optional<std::string> name = included_name(line);
            if (!name) {
                continue;
            }
            if (depth > deepest_including_file) {
                return; // the reader ends here, with its own message
            }
            follow(*name, file_name, line_number, depth + 1);
        }
    }

private:
    // A file is scanned again only when met less deep than before: it may
    // then lead the reader deeper than the scan went the first time.
    std::map<std::string, int> least_depth_scanned_;

    void follow(const std::string& name, const std::string& including_file,
                unsigned long line_number, int depth) {
        if (!platform::names_a_file(name)) {
            throw pt::info_parser_error("the include file name " + name + " is not UTF-8 text",
                                        including_file, line_number);
        }
        const std::filesystem::path path = platform::path_from_utf8(name);
        platform::file file = platform::file::open_for_reading(path);
        if (!file.is_open()) {
            const platform::path_kind kind = platform::kind_of_target(path);
            if (kind == platform::path_kind::directory || kind == platform::path_kind::other) {
                throw pt::info_parser_error("cannot open include file " + name, including_file,
                                            line_number);
            }
            return; // missing or unreadable: the reader says so
        }
        const auto [scanned, first] = least_depth_scanned_.try_emplace(name, depth);
        if (first) {
            included.push_back(path);
        } else if (scanned->second <= depth) {
            return;
        } else {
            scanned->second = depth;
        }
        scan(whole_text(file), name, depth);
    }
};

} // namespace

std::vector<std::filesystem::path> scan_included_files(const std::string& text,
                                                       const std::string& job_file) {
    include_scan scan;
    scan.scan(text, job_file, 0);
    return std::move(scan.included);
}

} // namespace tarvane
