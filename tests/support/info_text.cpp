/*
 * Escapes in one pass over the input, so an added backslash is not escaped again.
 */
#include "support/info_text.hpp"

namespace tarvane::testing {

std::string info_quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace tarvane::testing
