// What the console control handler does with each event, and the screen it
// puts back. The console itself as velk leaves it is shown under Wine by the
// end-to-end suite (tests/wine/console_wine_test.cpp), which can give a
// program a terminal. Wine makes no Ctrl+Break, close, logoff or shutdown
// event that a test can cause (it refuses GenerateConsoleCtrlEvent for
// Ctrl+Break), so the table holds that those take the way of a Ctrl+C with
// nothing waiting for it, which that suite shows for real, and that Ctrl+Break
// reaches a wait as Ctrl+C does.
#include <gtest/gtest.h>

#include <string>

#include "base/console_state.hpp"

namespace velk::console_state {
namespace {

TEST(ConsoleEvents, EachEventEitherNotifiesOrRestoresBeforeTheProcessEnds) {
    struct Case {
        DWORD event;
        bool routed;
        EventAction action;
    };
    const Case cases[] = {
        {CTRL_C_EVENT, true, EventAction::notify},
        {CTRL_BREAK_EVENT, true, EventAction::notify},
        {CTRL_C_EVENT, false, EventAction::restore_and_end},
        {CTRL_BREAK_EVENT, false, EventAction::restore_and_end},
        {CTRL_CLOSE_EVENT, false, EventAction::restore_and_end},
        {CTRL_CLOSE_EVENT, true, EventAction::restore_and_end},
        {CTRL_LOGOFF_EVENT, true, EventAction::restore_and_end},
        {CTRL_LOGOFF_EVENT, false, EventAction::restore_and_end},
        {CTRL_SHUTDOWN_EVENT, true, EventAction::restore_and_end},
        {CTRL_SHUTDOWN_EVENT, false, EventAction::restore_and_end},
        // Not events a console sends: someone else's to decide.
        {3, true, EventAction::pass},
        {4, false, EventAction::pass},
        {7, true, EventAction::pass},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(event_action(c.event, c.routed), c.action) << "event " << c.event << ", routed " << c.routed;
    }
}

// The main thread and the handler may both restore: the screen text goes out
// once, and not at all once its holder has put the screen back itself.
TEST(ConsoleRestore, AHeldScreenIsWrittenOnceAndAReleasedOneNever) {
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0)) << GetLastError();
    hold_screen(write_end, "<leave view>");
    restore();
    restore();
    hold_screen(write_end, "<left already>");
    release_screen();
    restore();
    CloseHandle(write_end);
    std::string written;
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) written.append(buffer, n);
    CloseHandle(read_end);
    EXPECT_EQ(written, "<leave view>");
}

}  // namespace
}  // namespace velk::console_state
