/*
 * Checks how a text setting and a core count combine into a thread count and a warning. A table
 * drives one loop, which tries each text first with a fixed six cores and then with the machine's
 * own count.
 */
#include "app/thread_count.hpp"
#include "platform/processor_count.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tarvane {
namespace {

struct override_case {
    const char* text; // null: TARVANE_THREADS not set
    unsigned threads; // with 6 cores available
    bool warned;
};

TEST(thread_count, takes_a_whole_number_from_one_to_the_maximum_and_warns_about_anything_else) {
    // An empty text counts as not set, so it gives the default without a warning. Leading zeros
    // are accepted, so "007" gives 7, but signs, spaces and trailing characters are not.
    const override_case cases[] = {
        {nullptr, 6, false}, {"", 6, false},    {"1", 1, false},  {"7", 7, false},
        {"256", 256, false}, {"007", 7, false}, {"0", 6, true},   {"257", 6, true},
        {"-2", 6, true},     {"+2", 6, true},   {" 2", 6, true},  {"2 ", 6, true},
        {"2x", 6, true},     {"abc", 6, true},  {"1.5", 6, true}, {"99999999999", 6, true},
    };
    for (const override_case& c : cases) {
        const thread_choice choice = choose_thread_count(c.text, 6);
        const char* shown = c.text == nullptr ? "(unset)" : c.text;
        EXPECT_EQ(choice.threads, c.threads) << shown;
        // Building the expected warning needs a non-null text; the null row has warned set to
        // false and so never gets here.
        if (c.warned) {
            EXPECT_EQ(choice.warning, "Warning: TARVANE_THREADS=\"" + std::string(c.text) +
                                          "\" is not a whole number from 1 to 256; the job uses "
                                          "every available core.");
        } else {
            EXPECT_EQ(choice.warning, "") << shown;
        }
        // Counting the cores only when the text does not decide gives the same.
        const thread_choice lazily = choose_thread_count(c.text);
        // The number of cores differs between machines, so the two calls are compared with each
        // other and not with the table.
        const thread_choice counted = choose_thread_count(c.text, platform::available_cores());
        EXPECT_EQ(lazily.threads, counted.threads) << shown;
        EXPECT_EQ(lazily.warning, counted.warning) << shown;
    }
    // The default is capped too: 1000 cores still give max_threads.
    EXPECT_EQ(choose_thread_count(nullptr, 1000).threads, max_threads);
}

} // namespace
} // namespace tarvane
