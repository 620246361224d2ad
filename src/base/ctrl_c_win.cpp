#include "base/ctrl_c.hpp"

#include <windows.h>

#include <system_error>

#include "base/error.hpp"

namespace velk::ctrl_c {
namespace {

// The system calls this on a thread of its own, so it may notify directly.
// Other console events keep their default handling.
BOOL WINAPI on_console_event(DWORD type) {
    if (type != CTRL_C_EVENT) return FALSE;
    process().notify();
    return TRUE;
}

}  // namespace

void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
            throw_io(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        }
    });
}

}  // namespace velk::ctrl_c
