#pragma once

// What the system under test offers, for the few tests of behaviour that
// only POSIX systems have: they skip themselves elsewhere, with the reason.
namespace tarvane::testing {

#ifdef _WIN32
inline constexpr bool posix_system = false;
#else
inline constexpr bool posix_system = true;
#endif

} // namespace tarvane::testing

// Skips the test outside POSIX, saying why.
#define TARVANE_POSIX_ONLY(reason)                                                                 \
    do {                                                                                           \
        if (!::tarvane::testing::posix_system) {                                                   \
            GTEST_SKIP() << "POSIX only: " << (reason);                                            \
        }                                                                                          \
    } while (false)
