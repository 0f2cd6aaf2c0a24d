/*
 * Rewrites control bytes as visible escapes in one shared loop; its flag decides whether a letter
 * escape is tried before the hex form, and the separate check uses the same 0x20 limit, so it is
 * true exactly when that loop would change the text.
 */
#include "errors/shown_text.hpp"

namespace tarvane {

namespace {

// The job file's escape that stands for a control byte, or 0 for one it has
// none for.
char escape_letter(unsigned char byte) {
    switch (byte) {
    case '\0':
        return '0';
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    default:
        // Zero can mean "no letter" because a NUL byte gives the digit '0', which is not zero.
        return 0;
    }
}

std::string with_escapes(std::string_view text, bool letters) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size() + 8);
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a control
        // byte without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20) {
            shown += c;
        } else if (const char letter = letters ? escape_letter(byte) : 0; letter != 0) {
            shown += '\\';
            shown += letter;
        } else {
            shown += "\\x";
            // High half first, always two digits: 0x1B splits into 1 and 11, giving \x1B.
            shown += hex_digits[byte >> 4];
            shown += hex_digits[byte & 0xF];
        }
    }
    return shown;
}

} // namespace

std::string shown_job_text(std::string_view text) {
    return with_escapes(text, true);
}

std::string shown_text(std::string_view text) {
    return with_escapes(text, false);
}

bool holds_control_character(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

} // namespace tarvane
