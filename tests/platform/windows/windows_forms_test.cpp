// What Wine cannot drive of the Windows platform layer, called directly:
// the reparse-point decisions on a file's attributes (Wine makes neither
// symbolic links nor junctions) and the console events that Wine cannot
// send (Ctrl+Break, the window closing).
#include "platform/interruption.hpp"
#include "platform/windows/console_events.hpp"
#include "platform/windows/file_attributes.hpp"

#include <csignal>
#include <gtest/gtest.h>

namespace tarvane::platform {
namespace {

TEST(windows_attributes, decide_what_stands_at_a_name) {
    const struct {
        DWORD attributes;
        DWORD error;
        path_kind kind;
    } cases[] = {
        {FILE_ATTRIBUTE_NORMAL, 0, path_kind::regular},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0, path_kind::regular},
        {FILE_ATTRIBUTE_DIRECTORY, 0, path_kind::directory},
        // A symbolic link to a file, and one to a directory or a junction.
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, 0, path_kind::link},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0, path_kind::link},
        {FILE_ATTRIBUTE_DEVICE, 0, path_kind::other},
        {INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND, path_kind::absent},
        {INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND, path_kind::absent},
        {INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME, path_kind::absent},
        {INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED, path_kind::unknown},
        {INVALID_FILE_ATTRIBUTES, ERROR_SHARING_VIOLATION, path_kind::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        SCOPED_TRACE(c.error);
        EXPECT_EQ(windows::kind_from_attributes(c.attributes, c.error), c.kind);
    }
}

TEST(windows_console_events, stand_for_the_signals_of_posix) {
    EXPECT_EQ(windows::signal_for_console_event(CTRL_C_EVENT), SIGINT);
    EXPECT_EQ(windows::signal_for_console_event(CTRL_BREAK_EVENT), SIGBREAK);
    EXPECT_EQ(windows::signal_for_console_event(CTRL_CLOSE_EVENT), SIGTERM);
    EXPECT_EQ(windows::signal_for_console_event(CTRL_LOGOFF_EVENT), SIGTERM);
    EXPECT_EQ(windows::signal_for_console_event(CTRL_SHUTDOWN_EVENT), SIGTERM);
    EXPECT_EQ(windows::signal_for_console_event(1234), 0);
}

TEST(windows_console_events, end_the_job_with_status_control_c_exit) {
    for (const DWORD event : {CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
        SCOPED_TRACE(event);
        EXPECT_EXIT(windows::on_console_event(event),
                    ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)),
                    "Interrupted: the previous outputs are unchanged.");
    }
}

// After the commit the job has done its work: the event is taken, and the
// process goes on to its end.
TEST(windows_console_events, after_the_commit_are_taken_and_ignored) {
    interruption::mark_committed();
    EXPECT_EQ(windows::on_console_event(CTRL_BREAK_EVENT), TRUE);
    EXPECT_EQ(interruption::requested(), SIGBREAK);
    EXPECT_EQ(windows::on_console_event(1234), FALSE);
}

} // namespace
} // namespace tarvane::platform
