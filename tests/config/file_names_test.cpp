#include "config/file_names.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tarvane {
namespace {

struct split_case {
    std::string path;
    std::string file_name;
    std::string stem;
    std::string extension;
};

// The outputs are named after the stem, and a source without one is refused:
// a name that is all extension, a trailing separator (the directory itself,
// ".") and the root keep the rules the tool has always named outputs by.
TEST(file_names, split_a_path_into_file_name_stem_and_extension) {
    const split_case cases[] = {
        {"map.wrp", "map.wrp", "map", ".wrp"},
        {"map", "map", "map", ""},
        {"map.", "map.", "map", "."},
        {"a.b.wrp", "a.b.wrp", "a.b", ".wrp"},
        {".wrp", ".wrp", "", ".wrp"},
        {"world/.wrp", ".wrp", "", ".wrp"},
        {".hidden.wrp", ".hidden.wrp", ".hidden", ".wrp"},
        {"..wrp", "..wrp", ".", ".wrp"},
        {"...", "...", "..", "."},
        {".", ".", ".", ""},
        {"..", "..", "..", ""},
        {"a/..", "..", "..", ""},
        {"my map.wrp", "my map.wrp", "my map", ".wrp"},
        {"ostrov_\xC4\x8D\xC5\xA1\xC5\xBE.wrp", "ostrov_\xC4\x8D\xC5\xA1\xC5\xBE.wrp",
         "ostrov_\xC4\x8D\xC5\xA1\xC5\xBE", ".wrp"},
        {"terrains/map.v2/map.wrp", "map.wrp", "map", ".wrp"},
        {"terrains/map.v2/map", "map", "map", ""},
        {"dir//map.wrp", "map.wrp", "map", ".wrp"},
        {"/map.wrp", "map.wrp", "map", ".wrp"},
        {"world/", ".", ".", ""},
        {"world//", ".", ".", ""},
        {"/", "/", "/", ""},
        {"//", "//", "//", ""},
        {"///", "/", "/", ""},
        {"//net", "//net", "//net", ""},
        {"//net/", "/", "/", ""},
        {"", "", "", ""},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        EXPECT_EQ(file_names::file_name(c.path).string(), c.file_name);
        EXPECT_EQ(file_names::stem(c.path).string(), c.stem);
        EXPECT_EQ(file_names::extension(c.path).string(), c.extension);
    }
}

TEST(file_names, join_a_name_to_a_directory_with_one_separator_when_neither_has_one) {
    const struct {
        std::string directory;
        std::string name;
        std::string joined;
    } cases[] = {
        {"out", "map", "out/map"},
        {"out/", "map", "out/map"},
        {"out//", "map", "out//map"},
        {"/", "map", "/map"},
        {"", "map", "map"},
        {"out", "", "out"},
        {"", "", ""},
        // A name that starts with a separator is put under the directory,
        // never in its place.
        {"out", "/", "out/"},
        {"out", "//net", "out//net"},
        {"out/", "/map", "out//map"},
        {"out", ".", "out/."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.directory + "\" and \"" + c.name + "\"");
        EXPECT_EQ(file_names::joined(c.directory, c.name).string(), c.joined);
    }
}

} // namespace
} // namespace tarvane
