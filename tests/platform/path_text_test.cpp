// File names made from text and shown as text: on POSIX the bytes as they
// are, UTF-8 or not; on Windows UTF-8 turned into UTF-16 and back.
#include "platform/path_text.hpp"
#include "support/system.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::posix_system;

TEST(path_text, utf8_text_names_the_file_of_its_letters_and_shows_as_it_was) {
    const struct {
        const char* what;
        std::string text;
        std::u32string letters; // std::filesystem turns these into a name alike everywhere
    } cases[] = {
        {"ASCII", "ostrov.wrp", U"ostrov.wrp"},
        {"Czech letters", "ostrov_\xC4\x8D\xC5\xA1\xC5\xBE.wrp", U"ostrov_\u010D\u0161\u017E.wrp"},
        {"a letter of four bytes", "\xF0\x90\x90\xB7/x.wrp", U"\U00010437/x.wrp"},
        {"nothing", "", U""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(names_a_file(c.text)) << c.what;
        const fs::path path = path_from_utf8(c.text);
        EXPECT_EQ(path.native(), fs::path(c.letters).native()) << c.what;
        EXPECT_EQ(utf8_text(path), c.text) << c.what;
    }
}

// Not one of these is UTF-8; an overlong "/" must never split a name.
TEST(path_text, text_that_is_not_utf8_is_bytes_on_posix_and_names_nothing_on_windows) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a Windows-1250 letter", "ostrov_\xE8.wrp"}, {"an overlong slash", "a\xC0\xAF.wrp"},
        {"an encoded surrogate", "\xED\xA0\x80.wrp"}, {"beyond U+10FFFF", "\xF4\x90\x80\x80.wrp"},
        {"a letter cut short", "ostrov_\xC4"},
    };
    for (const auto& c : cases) {
        if (posix_system) {
            EXPECT_TRUE(names_a_file(c.text)) << c.what;
            EXPECT_EQ(path_from_utf8(c.text).native(), fs::path(c.text).native()) << c.what;
            EXPECT_EQ(utf8_text(path_from_utf8(c.text)), c.text) << c.what;
        } else {
            EXPECT_FALSE(names_a_file(c.text)) << c.what;
            EXPECT_THROW(static_cast<void>(path_from_utf8(c.text)), std::invalid_argument)
                << c.what;
        }
    }
}

TEST(path_text, a_windows_name_that_is_no_utf16_shows_a_replacement_letter) {
    if (posix_system) {
        GTEST_SKIP() << "Windows only: a POSIX name is bytes, always shown as they are";
    }
    const fs::path unpaired(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'z'});
    EXPECT_EQ(utf8_text(unpaired), "a\xEF\xBF\xBDz");
}

// Model paths of world and model files are in the encoding of the tool that
// wrote them.
TEST(path_text, a_game_file_name_is_utf8_when_it_is_so_and_else_read_in_the_ansi_code_page) {
    const std::string utf8 = "ca\\roads\\silnice_\xC4\x8D.p3d";
    EXPECT_EQ(game_file_name_text(utf8), utf8);

    const std::string eight_bit = "ca\\roads\\silnice_\xE8.p3d";
    const std::string text = game_file_name_text(eight_bit);
    if (posix_system) {
        EXPECT_EQ(text, eight_bit);
    } else {
        // What the byte stands for depends on the system's code page (a "č"
        // in Windows-1250, an "è" in Windows-1252); it is UTF-8 either way.
        EXPECT_TRUE(names_a_file(text)) << text;
        EXPECT_TRUE(text.starts_with("ca\\roads\\silnice_")) << text;
        EXPECT_NE(text, eight_bit);
    }
}

} // namespace
} // namespace tarvane::platform
