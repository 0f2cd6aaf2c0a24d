#pragma once

#include "app/tee_log.hpp"
#include "platform/directory.hpp"
#include "platform/file.hpp"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>
#include <filesystem>
#include <ios>
#include <optional>
#include <ostream>
#include <string>

namespace tarvane {

// Where a job reports after start-up. The log file is created new (a regular
// file at its name removed first) when the run log is made; all progress then goes through a
// tee_log to the console and the file. When the file cannot be created the console is the only sink
// and the job still runs. A symbolic link or anything but a regular file at the log's name counts
// as a file that cannot be created, and is left as it was.
class run_log {
public:
    // The log file `name` of `where`.
    run_log(const platform::directory& where, const std::string& name, std::ostream& console);
    run_log(const run_log&) = delete;
    run_log& operator=(const run_log&) = delete;

    bool has_file() const noexcept { return tee_.has_value(); }
    std::ostream& stream() noexcept;

private:
    // The log file as a device of the file stream: each buffer handed on is
    // one write, and a failed write throws, which the stream takes as the
    // sink failing.
    class file_sink {
    public:
        using char_type = char;
        using category = boost::iostreams::sink_tag;

        explicit file_sink(platform::file& file) noexcept : file_(&file) {}
        std::streamsize write(const char* characters, std::streamsize count);

    private:
        platform::file* file_;
    };

    // Declared in creation order: the tee, which holds the file stream, is
    // released first and hands its last characters to both sinks; the file
    // stream then hands its own to the file, which is closed last.
    std::ostream& console_;
    platform::file log_file_;
    boost::iostreams::stream<file_sink> file_;
    std::optional<tee_log> tee_;
};

} // namespace tarvane
