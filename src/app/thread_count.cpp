#include "app/thread_count.hpp"

#include "errors/shown_text.hpp"
#include "platform/processor_count.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvane {

namespace {

// The value of TARVANE_THREADS when it is a whole number from 1 to
// `max_threads`, else 0.
unsigned override_threads(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && value >= 1 &&
        value <= max_threads) {
        return value;
    }
    return 0;
}

} // namespace

thread_choice choose_thread_count(const char* override_text) {
    if (override_text != nullptr) {
        if (const unsigned value = override_threads(override_text); value != 0) {
            return {value, {}};
        }
    }
    return choose_thread_count(override_text, platform::available_cores());
}

thread_choice choose_thread_count(const char* override_text, unsigned cores) {
    thread_choice choice{std::clamp(cores, 1u, max_threads), {}};
    if (override_text == nullptr || *override_text == '\0') {
        return choice;
    }
    const std::string_view text(override_text);
    if (const unsigned value = override_threads(text); value != 0) {
        choice.threads = value;
        return choice;
    }
    // The value is the environment's, shown with its control characters
    // escaped so that the warning stays one line.
    choice.warning = "Warning: TARVANE_THREADS=\"" + shown_text(text) +
                     "\" is not a whole number from 1 to " + std::to_string(max_threads) +
                     "; the job uses every available core.";
    return choice;
}

} // namespace tarvane
