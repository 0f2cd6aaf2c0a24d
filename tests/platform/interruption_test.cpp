// The console's interruptions, taken by the watch in a process of their own
// (a death test): the signals are blocked in every thread started after the
// watch, so it starts first thing in the child.
#include "platform/interruption.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;

// Sends `signal` to the whole process, as a console does, and returns once
// the watch has taken it and let go of the lock without ending the process.
void signal_and_wait_for_the_watch(int signal) {
    ::kill(::getpid(), signal);
    while (interruption::requested() != signal) {
        std::this_thread::yield();
    }
    const interruption::lock after_the_watch;
}

// The registered temporaries go (not those released), one line, and 128 plus
// the signal; SIGHUP, ignored when the process started (nohup), stays ignored.
TEST(interruption_death, a_signal_removes_the_temporaries_and_ends_with_its_status) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child sees the same directory
    const testing::temp_dir dir;
    testing::write_file(dir / "written", "half");
    testing::write_file(dir / "released", "in place");
    const auto interrupted = [&] {
        std::signal(SIGHUP, SIG_IGN);
        interruption::watch_console();
        const directory held = directory::open(dir.path());
        interruption::add_temporary(held, "written");
        interruption::add_temporary(held, "released");
        interruption::add_temporary(held, "never created");
        interruption::remove_temporary(held, "released");
        ::kill(::getpid(), SIGHUP);
        ::kill(::getpid(), SIGTERM);
        for (;;) {
            ::pause();
        }
    };
    EXPECT_EXIT(interrupted(), ::testing::ExitedWithCode(128 + SIGTERM),
                "^Interrupted: the previous outputs are unchanged.\n$");
    EXPECT_FALSE(fs::exists(dir / "written"));
    EXPECT_EQ(testing::read_file(dir / "released"), "in place");
}

// Once the outputs are committed the job has done its work: a signal then
// changes nothing, and the process goes on to its own end.
TEST(interruption_death, a_signal_after_the_commit_is_ignored) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child sees the same directory
    const testing::temp_dir dir;
    testing::write_file(dir / "output", "new");
    const auto after_commit = [&] {
        interruption::watch_console();
        const directory held = directory::open(dir.path());
        interruption::add_temporary(held, "output");
        {
            const interruption::lock held;
            interruption::mark_committed();
        }
        signal_and_wait_for_the_watch(SIGINT);
        std::exit(0);
    };
    EXPECT_EXIT(after_commit(), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(testing::read_file(dir / "output"), "new");
}

} // namespace
} // namespace tarvane::platform
