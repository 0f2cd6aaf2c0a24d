// Paths of the job file name files by their text: on POSIX its bytes, on
// Windows its UTF-8 letters (the narrow literals here are UTF-8). The job
// file itself, an included file and every path value may hold letters
// outside any 8-bit code page.
#include "config/read_job_settings.hpp"
#include "errors/application_exception.hpp"
#include "platform/path_text.hpp"
#include "support/info_text.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvane {
namespace {

using platform::path_from_utf8;
using ::testing::ElementsAre;
using testing::info_quoted;
using testing::posix_system;

class job_file_names : public ::testing::Test {
protected:
    // A path under the test's directory, as text.
    std::string at(const std::string& relative) const {
        return platform::utf8_text(dir_.path()) + "/" + relative;
    }

    void write(const std::string& path_text, const std::string& bytes) const {
        testing::write_file(path_from_utf8(path_text), bytes);
    }

    // The message of the application_exception that reading the job file
    // `text` raises, or "<no error>".
    std::string error_of(const std::string& text) const {
        write(job(), text);
        try {
            read_job_settings(path_from_utf8(job()));
        } catch (const application_exception& error) {
            return error.message();
        }
        return "<no error>";
    }

    std::string job() const { return at("úlohy_ň/úloha.cfg"); }

    testing::temp_dir dir_;
};

TEST_F(job_file_names, paths_with_letters_outside_any_code_page_name_their_files) {
    const std::string source = at("svět/ostrov_čšž.wrp");
    const std::string destination = at("výstup_ěř");
    const std::string models = at("modely_\xF0\x90\x90\xB7"); // a letter of four bytes
    const std::string included = at("úlohy_ň/společné.cfg");
    write(included, "snap_threshold 3\n");
    write(job(), "source " + info_quoted(source) + "\ndestination " + info_quoted(destination) +
                     "\nsearch_path " + info_quoted(models) + "\n#include " +
                     info_quoted(included) + "\n");

    const job_settings settings = read_job_settings(path_from_utf8(job()));
    EXPECT_EQ(settings.source, path_from_utf8(source));
    EXPECT_EQ(settings.destination, path_from_utf8(destination));
    EXPECT_THAT(settings.search_path, ElementsAre(path_from_utf8(models)));
    EXPECT_THAT(settings.included_files, ElementsAre(path_from_utf8(included)));
    EXPECT_EQ(settings.snap_threshold, 3.0f);
    EXPECT_EQ(platform::utf8_text(settings.source), source);
}

// A job file saved in an 8-bit code page ("č" as the byte E8 of Windows-1250).
// POSIX names files by bytes and takes it as it is; on Windows it names no
// file, and the job ends with one line that says what to do.
TEST_F(job_file_names, a_path_that_is_not_utf8_is_bytes_on_posix_and_refused_on_windows) {
    const std::string eight_bit = at("ostrov_\xE8.wrp");
    for (const char* key : {"source", "destination", "search_path"}) {
        SCOPED_TRACE(key);
        const std::string text = std::string(key) + " " + info_quoted(eight_bit) + "\n";
        if (posix_system) {
            EXPECT_EQ(error_of(text), "<no error>");
        } else {
            EXPECT_EQ(error_of(text), "The configuration file has a \"" + std::string(key) +
                                          "\" value \"" + eight_bit +
                                          "\" that is not UTF-8 text; save the file as UTF-8.");
        }
    }

    if (posix_system) {
        write(eight_bit, "snap_threshold 4\n");
        write(job(), "#include " + info_quoted(eight_bit) + "\n");
        const job_settings settings = read_job_settings(path_from_utf8(job()));
        EXPECT_THAT(settings.included_files, ElementsAre(path_from_utf8(eight_bit)));
        EXPECT_EQ(settings.snap_threshold, 4.0f);
    } else {
        EXPECT_EQ(error_of("source s.wrp\n#include " + info_quoted(eight_bit) + "\n"),
                  "Parsing error for configuration file: " + job() + "(2): the include file name " +
                      eight_bit + " is not UTF-8 text");
    }
}

} // namespace
} // namespace tarvane
