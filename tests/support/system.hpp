#pragma once

#include <filesystem>

// What the system under test offers, for the few tests of behaviour that
// only POSIX systems have: they skip themselves elsewhere, with the reason.
namespace tarvane::testing {

#ifdef _WIN32
inline constexpr bool posix_system = false;
#else
inline constexpr bool posix_system = true;
#endif

// Makes a FIFO at `path`, readable and writable by its owner only. False
// when it could not be made, and always where the system has no FIFOs
// (Windows): a test that needs one skips itself there first.
bool make_fifo(const std::filesystem::path& path);

} // namespace tarvane::testing

// Skips the test outside POSIX, saying why.
#define TARVANE_POSIX_ONLY(reason)                                                                 \
    do {                                                                                           \
        if (!::tarvane::testing::posix_system) {                                                   \
            GTEST_SKIP() << "POSIX only: " << (reason);                                            \
        }                                                                                          \
    } while (false)
