#include "config/job_file_tree.hpp"

#include "errors/application_exception.hpp"

#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/property_tree/info_parser.hpp>
#include <cerrno>
#include <fcntl.h>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvane {

namespace {

namespace pt = boost::property_tree;
namespace io = boost::iostreams;

const std::string parsing_error = "Parsing error for configuration file: ";

// The whole text of the file, without the UTF-8 byte order mark that Windows
// editors put before it: the reader would take the mark for the start of the
// first key. The mark ends no line, so the reader's line numbers stay right.
std::istringstream text_without_byte_order_mark(std::istream& file) {
    std::ostringstream whole;
    whole << file.rdbuf();
    std::string text = std::move(whole).str();
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (text.starts_with(mark)) {
        text.erase(0, mark.size());
    }
    return std::istringstream(std::move(text));
}

// The job file, open for reading, or -1. Only a regular file (links followed)
// is a job file: a device would read without end, a FIFO would block and a
// directory would read as an empty job of defaults. The check is made on the
// open file itself, and opening does not wait for a FIFO's writer.
int open_regular_file(const std::string& name) {
    int fd = -1;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

job_file_tree::job_file_tree(const boost::filesystem::path& job_file) {
    // Room for the teardown walk of any ordinary file, so that it does not
    // need to allocate while an exception unwinds.
    path_.reserve(64);
    const std::string name = job_file.string();
    try {
        const int fd = open_regular_file(name);
        if (fd < 0) {
            throw pt::info_parser_error("cannot open file for reading", name, 0);
        }
        io::stream<io::file_descriptor_source> stream(fd, io::close_handle);
        // The reader's own entry point would build the tree in a local of its
        // own, out of reach of the flat teardown; this is the same read into
        // the tree kept here.
        std::istringstream text = text_without_byte_order_mark(stream);
        pt::info_parser::read_info_internal(text, tree_, name, 0);
    } catch (const pt::info_parser_error& error) {
        dismantle();
        throw application_exception(parsing_error + error.what());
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
