#include "errors/shown_text.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tarvane {
namespace {

using namespace std::string_literals;

struct shown_case {
    std::string text;
    std::string job_text; // as shown_job_text shows it
    std::string other;    // as shown_text shows it
};

// Every byte below 0x20 becomes an escape in both forms, and nothing else
// changes: not DEL, not bytes of UTF-8, not a backslash already there.
TEST(shown_text, escapes_every_control_character_and_nothing_else) {
    const shown_case cases[] = {
        {"plain text", "plain text", "plain text"},
        {"a\nb", "a\\nb", "a\\x0Ab"},
        {"asf_10.p3d\0junk"s, "asf_10.p3d\\0junk", "asf_10.p3d\\x00junk"},
        {"\a\b\t\v\f\r", "\\a\\b\\t\\v\\f\\r", "\\x07\\x08\\x09\\x0B\\x0C\\x0D"},
        {"\x01\x1F", "\\x01\\x1F", "\\x01\\x1F"},
        {"\x7F \xC3\xA9 \\n", "\x7F \xC3\xA9 \\n", "\x7F \xC3\xA9 \\n"},
    };
    for (const shown_case& c : cases) {
        EXPECT_EQ(shown_job_text(c.text), c.job_text);
        EXPECT_EQ(shown_text(c.text), c.other);
        EXPECT_EQ(holds_control_character(c.text), c.text != c.other);
    }
}

} // namespace
} // namespace tarvane
