#pragma once
// The one way velk runs a program whose output it reads: an argument vector,
// never a shell, except that .cmd and .bat files go through cmd.exe with every
// argument quoted so that cmd.exe can neither expand nor re-parse it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velk::process {

// A finished program: both streams decoded as lossy UTF-8 and trimmed.
struct CommandOutput {
    std::string stdout_text;
    std::string stderr_text;
    // As the system reports it; a POSIX child ended by a signal reports
    // 128 + the signal number.
    int32_t code = 0;

    friend bool operator==(const CommandOutput&, const CommandOutput&) = default;
};

// Runs `program` (a bare name looked up on PATH, or a path) with `args` and
// waits for it, reading both streams completely. A non-zero exit is not an
// error; a program that cannot be started throws, with the context
// "failed to start `{program} {args…}`".
CommandOutput run_command(const std::string& program, const std::vector<std::string>& args);

// The command as the start error and CommandFailed show it: the program as
// given and the arguments joined by single blanks, unquoted.
std::string command_text(const std::string& program, const std::vector<std::string>& args);

// run_command, and a non-zero exit throws CommandFailed.
CommandOutput run_checked(const std::string& program, const std::vector<std::string>& args);

// Starts `program`, found as run_command finds it, with this process's
// standard streams and without waiting for it. Throws IoError when it cannot
// be started.
void start_detached(const std::string& program, const std::vector<std::string>& args);

// Where a program that PATH does not hold may be installed, in the order
// the places are tried; none for most programs.
using FallbackLookup = std::vector<std::filesystem::path> (*)(const std::string& program);

// The lookup run_command consults for a bare name that PATH does not hold
// (after PATH, before the system's own search). Set once at start-up, before
// any program runs; without one there are no fallbacks.
void set_fallback_lookup(FallbackLookup lookup);

// The text that follows "cmd.exe /C" to run `program` with `args` exactly:
// each word in double quotes with inner quotes doubled and the backslashes
// before a quote doubled, every "%" turned into a form that expands to itself,
// and the whole in one more pair of quotes for cmd.exe to strip. Throws
// velk::Error for a word holding CR, LF or NUL, which cmd.exe cannot carry.
std::string cmd_command_line(const std::string& program, const std::vector<std::string>& args);

// One word of such a line, quoted and escaped the same way (without the outer
// pair of quotes around the whole line).
std::string cmd_quoted_word(const std::string& word);

// What follows "cmd.exe /C" to open a URL: `start`, an empty window title and
// the URL as one cmd_command_line word, so the browser receives it unchanged.
std::string start_command_line(const std::string& url);

// Opens the URL in the default browser and waits for the launcher (Windows:
// cmd.exe /C start "" <url>; elsewhere xdg-open <url>). Fails with "failed to
// launch the default browser" when it cannot start, and "browser launcher
// exited with {}" when it reports a failure.
void open_in_browser(const std::string& url);

}  // namespace velk::process
