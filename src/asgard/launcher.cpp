/*
 * Decides how a startup app is started and starts it. launch_target sorts the command into one of
 * three plans: a detached direct start, an explorer.exe shell target, or a cmd.exe start line for
 * URLs and everything else. launch_app runs that plan with the profile's variables, and only a
 * direct start returns a process id. File-system checks go through a PathProbe, the real system by
 * default.
 */
#include "asgard/launcher.hpp"

#include <fmt/format.h>

#include "integrations/launch.hpp"
#include "base/platform.hpp"
#include "base/text.hpp"
#include "base/error.hpp"

namespace velk::asgard {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Read as Windows reads it, whatever system velk runs on: "C:\..." or a
// network share "\\server\...".
bool is_absolute_windows_path(std::string_view path) {
    // Drive form needs a letter, a colon and a separator: "C:\x" passes, "C:x" does not. Share
    // form needs two separators then a non-separator: "\\srv\x" passes, "\\\x" does not.
    const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && is_separator(path[2]);
    const bool share = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]);
    return drive || share;
}

launch::EnvOverrides overrides(const LaunchEnv& env) { return {env.begin(), env.end()}; }

}  // namespace

// Built once on first use; `exists` passes an error_code, so an unreadable path reads as missing.
const PathProbe& system_paths() {
    static const PathProbe probe{
        [](const std::string& path) {
            std::error_code ec;
            return std::filesystem::exists(platform::from_utf8(path), ec);
        },
        [](const std::string& name) -> std::optional<std::string> {
            auto found = platform::find_executable(name);
            if (!found) return std::nullopt;
            return platform::to_utf8(*found);
        }};
    return probe;
}

bool is_http_url(std::string_view command) {
    return text::starts_with_ignoring_ascii_case(command, "http://") || text::starts_with_ignoring_ascii_case(command, "https://");
}

bool is_shell_target(std::string_view command) {
    // The sixth byte must end a character: "shell" and a multi-byte letter
    // are no prefix match.
    if (command.size() < 6) return false;
    if (command.size() > 6 && (static_cast<unsigned char>(command[6]) & 0xC0) == 0x80) return false;
    return text::starts_with_ignoring_ascii_case(command, "shell:");
}

// Only the last component is searched: "C:\tools\app.EXE" has "exe", "C:\a.d\app" has no extension
// at all.
bool has_extension(std::string_view path, std::string_view extension) {
    const auto slash = path.find_last_of("\\/");
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = file.rfind('.');
    if (dot == std::string_view::npos) return false;
    return text::equals_ignoring_ascii_case(file.substr(dot + 1), extension);
}

// E.g. minimized, cwd "D:\w", command "notepad", args {"a.txt"} gives cmd.exe /C start "" /MIN /D
// D:\w notepad a.txt; an empty cwd adds no /D.
StartCommandPlan start_command_line(const StartupApp& app) {
    StartCommandPlan plan{"cmd.exe", {"/C", "start", ""}};
    if (app.window == WindowState::minimized) plan.args.push_back("/MIN");
    if (app.window == WindowState::maximized) plan.args.push_back("/MAX");
    if (app.cwd && !app.cwd->empty()) {
        plan.args.push_back("/D");
        plan.args.push_back(*app.cwd);
    }
    plan.args.push_back(app.command);
    plan.args.insert(plan.args.end(), app.args.begin(), app.args.end());
    return plan;
}

// Checked in order: URL, shell target, an existing absolute .exe, then a PATH lookup; .exe runs
// directly, .cmd or .bat through cmd.exe /C, and an unfound or other file falls back to start.
LaunchPlan launch_target(const StartupApp& app, const PathProbe& paths) {
    const std::string& command = app.command;
    if (is_http_url(command)) return start_command_line(app);
    if (is_shell_target(command)) return ShellTargetPlan{command};
    if (is_absolute_windows_path(command) && has_extension(command, "exe") && paths.exists(command)) {
        return DirectPlan{command, app.args};
    }
    const auto found = paths.find_on_path(command);
    if (!found) return start_command_line(app);
    if (has_extension(*found, "exe")) return DirectPlan{*found, app.args};
    if (has_extension(*found, "cmd") || has_extension(*found, "bat")) {
        DirectPlan plan{"cmd.exe", {"/C", *found}};
        plan.args.insert(plan.args.end(), app.args.begin(), app.args.end());
        return plan;
    }
    return start_command_line(app);
}

// Only a direct start gets the app's cwd as a working folder; a start plan carries it as /D in its
// arguments, and a shell target gets none.
std::optional<std::uint32_t> launch_app(const StartupApp& app, const LaunchEnv& env, const PathProbe& paths) {
    return with_context(fmt::format("failed to launch app `{}`", app.name), [&]() -> std::optional<std::uint32_t> {
        const LaunchPlan plan = launch_target(app, paths);
        if (const auto* shell = std::get_if<ShellTargetPlan>(&plan)) {
            launch::spawn_detached("explorer.exe", {shell->target}, std::nullopt, overrides(env));
            return std::nullopt;
        }
        if (const auto* start = std::get_if<StartCommandPlan>(&plan)) {
            launch::spawn_command(start->program, start->args, overrides(env));
            return std::nullopt;
        }
        const auto& direct = std::get<DirectPlan>(plan);
        return launch::spawn_detached(direct.program, direct.args, app.cwd, overrides(env));
    });
}

}  // namespace velk::asgard
