// The console side of Ctrl-C: a real CTRL_C_EVENT sent to a console of this
// process's own reaches the process's notification through the handler.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/ctrl_c.hpp"

namespace velk::ctrl_c {
namespace {

// A console of the test's own for as long as it lives (a test runner may
// give the process none); the standard handles are put back afterwards, so
// the other tests of this program write where they did.
class OwnConsole {
public:
    OwnConsole() {
        FreeConsole();
        made = AllocConsole() != 0;
    }
    ~OwnConsole() {
        FreeConsole();
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
    }
    bool made = false;

private:
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
};

TEST(CtrlCHandler, ConsoleCtrlCReachesTheProcessNotification) {
    OwnConsole console;
    ASSERT_TRUE(console.made) << GetLastError();
    // A process started in a new process group ignores Ctrl-C until told
    // otherwise; the test must not depend on how it was started.
    SetConsoleCtrlHandler(nullptr, FALSE);
    install_handler();
    install_handler();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    // The bound only keeps a lost event from hanging the suite.
    EXPECT_TRUE(process().wait_for(60));
}

}  // namespace
}  // namespace velk::ctrl_c
