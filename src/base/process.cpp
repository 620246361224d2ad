#include "base/process.hpp"

#include <fmt/format.h>

#include <atomic>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process_spawn.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velk::process {
namespace stdfs = std::filesystem;
namespace {

// Set at start-up; atomic so that a later change (tests) is never torn.
std::atomic<FallbackLookup> g_fallback_lookup = nullptr;

bool is_batch_file(const stdfs::path& program) {
    const std::string ext = platform::to_utf8(program.extension());
    return text::equals_ignoring_ascii_case(ext, ".cmd") || text::equals_ignoring_ascii_case(ext, ".bat");
}

// Which file to start for the program as the caller named it.
detail::Launch resolve(const std::string& program) {
    detail::Launch launch;
    stdfs::path given = platform::from_utf8(program);
    if (given.is_absolute() || program.find_first_of("\\/") != std::string::npos) {
        launch.program = given;
        launch.search = !platform::target_exists(given);
        return launch;
    }
    if (auto found = platform::find_executable(program)) {
        launch.program = *found;
        return launch;
    }
    if (FallbackLookup lookup = g_fallback_lookup.load()) {
        for (const auto& candidate : lookup(program)) {
            if (platform::target_exists(candidate)) {
                launch.program = candidate;
                return launch;
            }
        }
    }
    launch.program = given;
    launch.search = true;
    return launch;
}

CommandOutput decoded(const detail::RawOutput& raw) {
    return {std::string(utf8::trim(utf8::decode_lossy(raw.out))), std::string(utf8::trim(utf8::decode_lossy(raw.err))),
            raw.code};
}

}  // namespace

void set_fallback_lookup(FallbackLookup lookup) { g_fallback_lookup = lookup; }

std::string cmd_command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string out = "\"" + detail::cmd_word(program);
    for (const auto& arg : args) out += " " + detail::cmd_word(arg);
    return out + "\"";
}

std::string cmd_quoted_word(const std::string& word) { return detail::cmd_word(word); }

std::string start_command_line(const std::string& url) { return "start \"\" " + detail::cmd_word(url); }

void open_in_browser(const std::string& url) {
    const detail::RawOutput result = with_context("failed to launch the default browser", [&] {
        return detail::spawn_and_collect(detail::browser_launch(url));
    });
    if (result.code != 0) throw Error(fmt::format("browser launcher exited with {}", result.code));
}

namespace detail {

std::array<int, 3> standard_handle_copies(const std::array<std::uintptr_t, 3>& handles) {
    std::array<int, 3> sources{-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        const std::uintptr_t handle = handles[i];
        if (handle == 0 || handle == ~std::uintptr_t{0}) continue;
        sources[i] = i;
        for (int j = 0; j < i; ++j) {
            if (handles[j] == handle) {
                sources[i] = j;
                break;
            }
        }
    }
    return sources;
}

std::string cmd_word(const std::string& word) {
    if (word.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw Error("a batch file argument holds a line break or NUL, which cmd.exe cannot pass on");
    }
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '"') {
            // Doubled backslashes keep the quote a quote for the program's
            // own argument splitting; a doubled quote stays inside cmd.exe's
            // quoted text, where no character is special.
            out.append(backslashes, '\\');
            out += "\"\"";
        } else if (c == '%') {
            // "%cd:~,%" is an empty substring of the current folder, so the
            // sign survives while no "%name%" pair can form across it.
            out += "%%cd:~,%";
        } else {
            out += c;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    out.append(backslashes, '\\');
    out += '"';
    return out;
}

std::string quote_windows_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

void route_arguments(Launch& launch, const std::vector<std::string>& args) {
    if (!is_batch_file(launch.program)) {
        launch.args = args;
        return;
    }
    // /D skips AutoRun commands that would print into the output, /E:ON keeps
    // the "%cd:~,%" form working and /V:OFF keeps "!" literal.
    launch.verbatim_tail = cmd_command_line(platform::to_utf8(launch.program), args);
    launch.program = command_interpreter();
    launch.search = !launch.program.is_absolute();
    launch.args = {"/D", "/E:ON", "/V:OFF", "/C"};
}

}  // namespace detail

std::string command_text(const std::string& program, const std::vector<std::string>& args) {
    std::string out = program;
    for (const auto& arg : args) {
        out += ' ';
        out += arg;
    }
    return out;
}

CommandOutput run_command(const std::string& program, const std::vector<std::string>& args) {
    return with_context(fmt::format("failed to start `{}`", command_text(program, args)), [&] {
        detail::Launch launch = resolve(program);
        detail::route_arguments(launch, args);
        return decoded(detail::spawn_and_collect(launch));
    });
}

void start_detached(const std::string& program, const std::vector<std::string>& args) {
    detail::Launch launch = resolve(program);
    launch.args = args;
    detail::spawn_detached(launch);
}

CommandOutput run_checked(const std::string& program, const std::vector<std::string>& args) {
    CommandOutput output = run_command(program, args);
    if (output.code != 0) {
        // Unlike the start error, the command always has the blank after the
        // program, even without arguments.
        std::string command = args.empty() ? program + " " : command_text(program, args);
        throw CommandFailed(std::move(command), output.code, std::move(output.stderr_text));
    }
    return output;
}

}  // namespace velk::process
