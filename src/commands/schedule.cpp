/*
 * Manages one scheduled task through the schtasks program. run_schedule_command_with dispatches
 * the parsed subcommand to enable, disable or status, and each one runs schtasks once. A nonzero
 * exit code becomes an Error that carries what schtasks printed. enable builds its command line
 * with schedule_task_command and schedule_create_args, which are kept pure so tests can check the
 * arguments without running anything.
 */
#include "commands/schedule.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/overloaded.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"

namespace velk::commands {
namespace {

using ui::Color;

std::string cyan(std::string_view text) { return ui::paint(text, ui::fg(Color::cyan)); }

// What schtasks said about a failure: its error stream, or its output when
// that is all it wrote.
std::string schtasks_said(const process::CommandOutput& output) {
    // When stderr is empty the stdout text is used, even if that is empty too.
    return output.stderr_text.empty() ? output.stdout_text : output.stderr_text;
}

void enable(const cli::ScheduleEnableArgs& args, const std::function<std::filesystem::path()>& executable) {
    // The executable lookup runs under with_context, so a failed lookup is reported with this
    // message.
    const auto exe = with_context("could not resolve the Velk executable path", executable);
    const auto output = process::run_command("schtasks", schedule_create_args(schedule_task_command(exe, args.push), args));
    if (output.code != 0) throw Error(fmt::format("schtasks failed to create the task: {}", schtasks_said(output)));
    // The time is echoed as typed, since schtasks already accepted it.
    const std::string when =
        args.interval == cli::ScheduleFrequency::hourly ? "every hour" : fmt::format("daily at {}", args.time);
    ui::println();
    ui::println(ui::success(
        fmt::format("Scheduled `velk snapshot{}` — {}", args.push ? " --push" : "", ui::paint_data(when, ui::fg(Color::cyan)))));
    ui::println(ui::note(fmt::format("runs as the current user; disable with {}", cyan("velk schedule disable"))));
    ui::println();
}

void disable() {
    // /F deletes without asking for confirmation; a task that does not exist makes schtasks exit
    // nonzero, which is raised as an error.
    const auto output = process::run_command("schtasks", {"/Delete", "/TN", k_schedule_task_name, "/F"});
    if (output.code != 0) throw Error(fmt::format("schtasks failed to delete the task: {}", schtasks_said(output)));
    ui::println();
    ui::println(ui::success("Removed the scheduled snapshot task"));
    ui::println();
}

void status() {
    // Only the exit code counts: the listing's words depend on the language.
    const auto output = process::run_command("schtasks", {"/Query", "/TN", k_schedule_task_name, "/FO", "LIST"});
    ui::println();
    if (output.code == 0) {
        ui::println(ui::success(fmt::format("A scheduled snapshot task is registered ({})", cyan(k_schedule_task_name))));
    } else {
        ui::println(ui::note(fmt::format("No scheduled snapshot task — enable with {}", cyan("velk schedule enable"))));
    }
    ui::println();
}

}  // namespace

// For example, a path C:\Tools\velk.exe with push set gives "C:\Tools\velk.exe" snapshot --push.
std::string schedule_task_command(const std::filesystem::path& executable, bool push) {
    return fmt::format("\"{}\" snapshot{}", platform::to_utf8_lossy(executable), push ? " --push" : "");
}

// The task command goes as a single argument after /TR.
std::vector<std::string> schedule_create_args(const std::string& task_command, const cli::ScheduleEnableArgs& args) {
    std::vector<std::string> out{"/Create", "/TN", k_schedule_task_name, "/TR", task_command, "/SC"};
    if (args.interval == cli::ScheduleFrequency::hourly) {
        // Hourly gives /SC HOURLY /MO 1, that is, once every hour.
        out.insert(out.end(), {"HOURLY", "/MO", "1"});
    } else {
        // The time goes as given: schtasks judges it.
        out.insert(out.end(), {"DAILY", "/ST", args.time});
    }
    // /F makes enabling again replace the existing task instead of failing.
    out.emplace_back("/F");
    return out;
}

void run_schedule_command_with(const cli::ScheduleArgs& args, const std::function<std::filesystem::path()>& executable) {
    std::visit(Overloaded{
                   [&](const cli::ScheduleEnableArgs& sub) { enable(sub, executable); },
                   [](const cli::ScheduleDisableArgs&) { disable(); },
                   [](const cli::ScheduleStatusArgs&) { status(); },
               },
               args.command);
}

// The context is not used: the task scheduler is the only state this command touches.
void run_schedule_command(CommandContext, cli::ScheduleArgs args) {
    run_schedule_command_with(args, platform::current_executable);
}

}  // namespace velk::commands
