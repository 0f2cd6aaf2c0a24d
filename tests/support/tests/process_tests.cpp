/*
 * Runs real programs through run_process and checks the captured output, exit status and signal,
 * along with the working directory, input and child hook. The tests rely on /bin/sh and /bin/echo.
 */
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tarvane::testing {
namespace {

TEST(run_process, captures_both_streams_and_the_exit_status) {
    // Enough output on both streams to fill the pipes if they were read one
    // after the other.
    const auto result =
        run_process("/bin/sh", {"-c", "head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2; "
                                      "printf 'o'; printf 'e' >&2; exit 3"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 3);
    // 200000 zero bytes and one printed letter: a lost chunk would show in the size.
    EXPECT_EQ(result.out.size(), 200001u);
    EXPECT_EQ(result.err.size(), 200001u);
    EXPECT_EQ(result.out.back(), 'o');
    EXPECT_EQ(result.err.back(), 'e');
}

// A shell would expand $HOME and *; echo just joins its arguments with single spaces.
TEST(run_process, passes_arguments_unchanged_without_a_shell) {
    const auto result = run_process("/bin/echo", {"a b", "$HOME", "*"});
    EXPECT_EQ(result.out, "a b $HOME *\n");
}

TEST(run_process, uses_the_working_directory_and_input) {
    temp_dir dir;
    process_options options;
    options.working_directory = dir.path();
    options.input = "typed";
    const auto result = run_process("/bin/sh", {"-c", "pwd; cat"}, options);
    // pwd ends its line and cat adds nothing; cat returns because the input is closed after
    // "typed".
    EXPECT_EQ(result.out, dir.path().string() + "\ntyped");
}

TEST(run_process, reports_signals_and_runs_the_child_hook) {
    process_options options;
    options.in_child = [] {
        rlimit limit{1, 1};
        ::setrlimit(RLIMIT_CPU, &limit);
    };
    const auto result = run_process("/bin/sh", {"-c", "while :; do :; done"}, options);
    EXPECT_FALSE(result.exited);
    // Both limits lie at one second: the soft one sends SIGXCPU, the hard one SIGKILL, so either
    // may end the loop.
    EXPECT_TRUE(result.signal == SIGXCPU || result.signal == SIGKILL) << result.signal;
}

TEST(run_process, missing_executable_exits_127) {
    const auto result = run_process("/nonexistent/tool", {});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 127);
    // The child writes "execve: " and the reason; "execv" matches its start.
    EXPECT_NE(result.err.find("execv"), std::string::npos);
}

} // namespace
} // namespace tarvane::testing
