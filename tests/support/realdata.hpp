#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>

namespace tarvane::testing {

// Whether the real data must be there: in CI (the environment variable CI is
// "true") a test whose real data is missing fails rather than skips, so that
// CI never passes on tests it did not run.
inline bool realdata_required() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace tarvane::testing

// The real data (TARVANE_REALDATA, ../shared/realdata) lies beside the
// repository, not in it. Leaves the test, or the fixture's SetUp, unless
// `needed` exists: skipped, or failed where the real data is required.
#define TARVANE_REALDATA_OR_SKIP(needed)                                                           \
    do {                                                                                           \
        const ::std::filesystem::path tarvane_realdata_needed_{needed};                            \
        if (!::std::filesystem::exists(tarvane_realdata_needed_)) {                                \
            if (::tarvane::testing::realdata_required()) {                                         \
                GTEST_FAIL() << "real data missing (required in CI): "                             \
                             << tarvane_realdata_needed_.string();                                 \
            }                                                                                      \
            GTEST_SKIP() << "real data not present: " << tarvane_realdata_needed_.string();        \
        }                                                                                          \
    } while (false)
