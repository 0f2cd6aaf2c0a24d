#include "platform/path_text.hpp"

#include <climits>
#include <optional>
#include <stdexcept>
#include <windows.h>

namespace tarvane::platform {

namespace {

// The longest path the system takes, in characters.
constexpr std::size_t longest_path = 32767;

// The conversion calls count in int. No file name comes near that.
bool fits(std::size_t size) noexcept {
    return size <= static_cast<std::size_t>(INT_MAX);
}

// `text` read in `code_page`; nothing where it is too long for the call, or,
// with MB_ERR_INVALID_CHARS in `flags`, where it is not valid there.
std::optional<std::wstring> wide_from(std::string_view text, UINT code_page, DWORD flags) {
    if (text.empty()) {
        return std::wstring();
    }
    if (!fits(text.size())) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(code_page, flags, text.data(), length, wide.data(), size);
    return wide;
}

// Without WC_ERR_INVALID_CHARS, an unpaired surrogate becomes U+FFFD.
std::string utf8_from(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    if (!fits(wide.size())) {
        throw std::length_error("A file name is too long to be shown.");
    }
    const int length = static_cast<int>(wide.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

// The system's ANSI code page. The process's own is UTF-8 (the program's
// manifest makes it so), but a game file's 8-bit name was written by tools
// whose code page was the system's. A locale without one (Unicode only)
// reads as Windows-1252.
UINT system_ansi_code_page() noexcept {
    UINT code_page = 0;
    const int read = ::GetLocaleInfoEx(
        LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
        reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(WCHAR));
    return read != 0 && code_page != 0 ? code_page : 1252;
}

} // namespace

// Only the length is asked for: the check allocates nothing.
bool names_a_file(std::string_view text) noexcept {
    if (text.empty()) {
        return true;
    }
    return fits(text.size()) &&
           ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0) != 0;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    std::optional<std::wstring> wide = wide_from(text, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (!wide) {
        throw std::invalid_argument("A file name is not UTF-8 text.");
    }
    return std::filesystem::path(std::move(*wide));
}

std::string utf8_text(const std::filesystem::path& path) {
    return utf8_from(path.native());
}

std::string game_file_name_text(std::string_view bytes) {
    if (names_a_file(bytes)) {
        return std::string(bytes);
    }
    // Every byte sequence reads as something in the ANSI code page (what it
    // has no character for becomes a default one), so only a name beyond the
    // conversion's count fails: it becomes another name longer than any
    // path, which names no file either.
    const std::optional<std::wstring> wide = wide_from(bytes, system_ansi_code_page(), 0);
    if (!wide) {
        return std::string(longest_path + 1, '_');
    }
    return utf8_from(*wide);
}

} // namespace tarvane::platform
