#pragma once
// `velk schedule`: one Windows scheduled task, "VelkSnapshot", that runs
// `velk snapshot` daily or hourly as the current user, kept through schtasks.
// velk keeps no record of its own: the Task Scheduler is the only state.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

inline constexpr const char* k_schedule_task_name = "VelkSnapshot";

// What the task runs: the executable in double quotes (so a path with blanks
// stays one word; what is not valid Unicode shows as U+FFFD) and " snapshot",
// with " --push" when asked.
std::string schedule_task_command(const std::filesystem::path& executable, bool push);

// The schtasks arguments that register (or replace) the task.
std::vector<std::string> schedule_create_args(const std::string& task_command, const cli::ScheduleEnableArgs& args);

void run_schedule_command(CommandContext ctx, cli::ScheduleArgs args);
// With the lookup of the running executable given, as tests need it; the
// lookup throws when the system cannot name the file.
void run_schedule_command_with(const cli::ScheduleArgs& args, const std::function<std::filesystem::path()>& executable);

}  // namespace velk::commands
