#include "platform/path_text.hpp"

namespace tarvane::platform {

// A file name is bytes, and so is text: nothing is converted.

bool names_a_file(std::string_view) noexcept {
    return true;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string utf8_text(const std::filesystem::path& path) {
    return path.native();
}

std::string game_file_name_text(std::string_view bytes) {
    return std::string(bytes);
}

} // namespace tarvane::platform
