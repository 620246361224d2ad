#pragma once
// The system half of the runner: start one resolved program with pipes on
// both output streams and collect everything it writes. process.cpp decides
// what to start; process_posix.cpp and process_win.cpp start it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk::process::detail {

struct Launch {
    // What to start: a path, or a bare name left to the system's own search.
    std::filesystem::path program;
    bool search = false;
    std::vector<std::string> args;
    // Appended after the arguments exactly as given: the cmd.exe line after /C.
    std::optional<std::string> verbatim_tail;
    // Standard input at its end from the start instead of velk's own.
    bool closed_input = false;
};

struct RawOutput {
    std::string out;
    std::string err;
    int32_t code = 0;
};

// Sets what `launch.program` is started with: `args` as they are, or for a
// .cmd or .bat file, which cannot start without cmd.exe, the system cmd.exe
// with a command line that keeps every word an argument (cmd_command_line).
void route_arguments(Launch& launch, const std::vector<std::string>& args);

// Starts the program and waits for its exit while draining both pipes.
// Throws IoError when it cannot be started or its output cannot be read.
RawOutput spawn_and_collect(const Launch& launch);

// Starts the program with the streams of this process and does not wait.
// Throws IoError when it cannot be started.
void spawn_detached(const Launch& launch);

// cmd.exe from the system folder (on Windows), or the stand-in on PATH.
std::filesystem::path command_interpreter();

// How the default browser is asked to open a URL: on Windows cmd.exe's
// `start`, elsewhere xdg-open.
Launch browser_launch(const std::string& url);

// Which of this process's standard handles (input, output, error) a detached
// child on Windows gets a copy of: for each stream, the stream whose copy it
// shares, or -1 for none. A handle of 0 or all ones (the system's invalid
// handle) is none; a handle that an earlier stream has too shares that
// stream's copy, as the list of inherited handles may not name one twice.
std::array<int, 3> standard_handle_copies(const std::array<std::uintptr_t, 3>& handles);

// One word of a cmd.exe line, quoted so that cmd.exe reads it as text.
std::string cmd_word(const std::string& word);

// One argument as the Windows C runtime splits a command line back into
// arguments: quoted when it is empty or holds blanks or quotes, inner quotes
// escaped with a backslash and the backslashes before a quote doubled.
std::string quote_windows_argument(const std::string& arg);

}  // namespace velk::process::detail
