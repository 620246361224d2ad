// A Windows program for the console tests under Wine, which gives a console
// only to a program run on a terminal. In one role it is the parent that
// looks at the console before and after another program; in the others it
// changes its console the way velk does and then ends in one of the ways the
// console must survive.
//   around FILE PROGRAM ARG…  put the console on page 437 without VT output,
//                   run the program on it in a process group of its own, and
//                   write to FILE the console's page and modes before and
//                   after and the program's exit code
//   exit            the start-up console changes, then exit(3)
//   view-interrupt  the start-up changes and a full-screen view up (raw
//                   input, alternate screen), then a Ctrl+C typed with
//                   nothing waiting for it: the process ends from the handler
// Ending anywhere else is exit code 2.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "base/platform.hpp"
#include "ui/fullscreen.hpp"

namespace {

// Types Ctrl+C at the console as the keyboard would.
bool type_ctrl_c(HANDLE input) {
    INPUT_RECORD keys[2]{};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = 'C';
        keys[i].Event.KeyEvent.uChar.UnicodeChar = 3;
        keys[i].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    }
    DWORD written = 0;
    return WriteConsoleInputW(input, keys, 2, &written) && written == 2;
}

HANDLE open_console(const wchar_t* name) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
}

std::string look(HANDLE in, HANDLE out) {
    DWORD in_mode = 0, out_mode = 0;
    GetConsoleMode(in, &in_mode);
    GetConsoleMode(out, &out_mode);
    return "page " + std::to_string(GetConsoleOutputCP()) + ", output mode " + std::to_string(out_mode) +
           ", input mode " + std::to_string(in_mode);
}

int around(int argc, char** argv) {
    if (argc < 4) return 2;
    HANDLE in = open_console(L"CONIN$");
    HANDLE out = open_console(L"CONOUT$");
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 2;
    if (!SetConsoleOutputCP(437) || !SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT)) {
        return 2;
    }
    // A Ctrl+C typed for the program reaches every process on the console.
    SetConsoleCtrlHandler(nullptr, TRUE);
    std::string line;
    for (int i = 3; i < argc; ++i) line += std::string(line.empty() ? "" : " ") + "\"" + argv[i] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION info{};
    const std::string before = look(in, out);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                        &startup, &info)) {
        return 2;
    }
    CloseHandle(info.hThread);
    DWORD code = 0;
    // The bound only keeps a hung program from hanging the suite.
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 0xDEAD);
    GetExitCodeProcess(info.hProcess, &code);
    std::ofstream(argv[2], std::ios::binary) << "before: " << before << "\nafter: " << look(in, out)
                                               << "\ncode: " << code << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string_view step = argv[1];
    if (step == "around") return around(argc, argv);
    if (step == "exit") {
        velk::platform::init_console();
        std::exit(3);
    }
    if (step == "view-interrupt") {
        velk::platform::init_console();
        velk::ui::FullScreen screen;
        // Wine makes neither Ctrl+Break nor a close event that a program can
        // cause; a Ctrl+C typed while input is processed takes the same way
        // through the handler. A new process group starts with Ctrl+C off.
        SetConsoleCtrlHandler(nullptr, FALSE);
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (!SetConsoleMode(input, ENABLE_PROCESSED_INPUT) || !type_ctrl_c(input)) return 2;
        // The system's default ends the process after the handler; coming
        // back here is the fault.
        Sleep(20000);
        return 2;
    }
    return 2;
}
