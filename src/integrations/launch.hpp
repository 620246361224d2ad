#pragma once
// Starting a program that runs on its own and is never waited for.
// launch_posix.cpp and launch_win.cpp implement it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.hpp"

namespace velk::launch {

// Variables to set on top of the inherited environment, in this order.
using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

// The inherited block with the overrides applied: a variable replaces the
// inherited one of the same name (on Windows also one whose name differs only
// in ASCII case) where it stood; new ones follow in order.
std::vector<platform::EnvironmentEntry> merged_environment(std::vector<platform::EnvironmentEntry> inherited,
                                                           const EnvOverrides& overrides, bool ignore_case);

// Starts the program in a console and process group of its own, every
// stream on the null device, in `cwd` when given and not empty. Returns its
// process id. Throws "failed to spawn `{}`" over the system's error.
std::uint32_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& cwd, const EnvOverrides& env);

// As spawn_detached, but in this console and folder, without a process id.
void spawn_command(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env);

// What cmd.exe runs for a plan's arguments after its "/C": a "start" line
// keeps "start", the empty title and its switches bare (a quoted "start" is
// not the built-in) and quotes the rest; anything else is quoted word by
// word. The whole is in one more pair of quotes for cmd.exe to strip.
std::string cmd_plan_line(const std::vector<std::string>& after_c);

}  // namespace velk::launch
