#pragma once
// How a startup app is started: the launch plan its command calls for, and
// the launch itself, never waited for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "asgard/profile.hpp"

namespace velk::asgard {

// The program itself, detached; yields a process id. A .cmd or .bat script
// runs as cmd.exe /C script args.
struct DirectPlan {
    std::string program;
    std::vector<std::string> args;
    friend bool operator==(const DirectPlan&, const DirectPlan&) = default;
};
// explorer.exe opens the whole command (a "shell:" target).
struct ShellTargetPlan {
    std::string target;
    friend bool operator==(const ShellTargetPlan&, const ShellTargetPlan&) = default;
};
// cmd.exe /C start ...: URLs, documents and whatever else start can open.
struct StartCommandPlan {
    std::string program;
    std::vector<std::string> args;
    friend bool operator==(const StartCommandPlan&, const StartCommandPlan&) = default;
};
using LaunchPlan = std::variant<DirectPlan, ShellTargetPlan, StartCommandPlan>;

// The two file-system questions a plan depends on; the system's by default.
struct PathProbe {
    std::function<bool(const std::string& path)> exists;
    std::function<std::optional<std::string>(const std::string& name)> find_on_path;  // full path
};
const PathProbe& system_paths();

bool is_http_url(std::string_view command);
bool is_shell_target(std::string_view command);
// The text after the last "." of the last path component, against a
// three-letter extension, ignoring ASCII case.
bool has_extension(std::string_view path, std::string_view extension);

StartCommandPlan start_command_line(const StartupApp& app);
LaunchPlan launch_target(const StartupApp& app, const PathProbe& paths = system_paths());

// Variables set on top of the inherited environment, in key order.
using LaunchEnv = EnvMap;

// Starts the app by its plan: the process id of a direct start, none
// otherwise. Throws "failed to launch app `{}`" over the spawn error.
std::optional<std::uint32_t> launch_app(const StartupApp& app, const LaunchEnv& env,
                                        const PathProbe& paths = system_paths());

}  // namespace velk::asgard
