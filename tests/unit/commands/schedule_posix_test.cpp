// `velk schedule` against the fake schtasks, which keeps the task in a state
// file the way the Task Scheduler keeps it.
#include "commands/schedule.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "support/error_chain.hpp"
#include "support/test_env.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using cli::ScheduleArgs;
using cli::ScheduleDisableArgs;
using cli::ScheduleEnableArgs;
using cli::ScheduleFrequency;
using cli::ScheduleStatusArgs;
using test::FakeBin;
using test::read_text;
using test::TempDir;

// Windows-style path with a space in it, so the task command has to quote it; run() resolves the
// executable to this path by default.
const std::filesystem::path k_exe = "C:\\Program Files\\Velk\\velk.exe";

// Each test gets a fake schtasks on PATH whose log and task state live in its own data folder. The
// language and exit overrides are cleared so that every test starts from an English fake that
// succeeds.
struct ScheduleRun : ::testing::Test {
    FakeBin bin;
    TempDir data;

    ScheduleRun() {
        bin.fake("schtasks");
        // The fake appends one line per invocation with every argument in brackets, which is the
        // text the tests compare.
        bin.env().set("VELK_FAKE_LOG", (data.path() / "log").string());
        // The state file stands for the registered task, so an enable, a status and a disable run
        // one after another see each other's effects.
        bin.env().set("VELK_FAKE_SCHTASKS_STATE", (data.path() / "task").string());
        // Cleared so that a value in the test process's own environment cannot switch the fake's
        // language or exit code.
        bin.env().set("VELK_FAKE_LANG", std::nullopt);
        bin.env().set("VELK_FAKE_EXIT", std::nullopt);
    }
    // Returns and then deletes the log, so each call sees only the invocations since the last
    // call. When no schtasks ran there is no file, and the result is "".
    std::string log() {
        const auto file = data.path() / "log";
        std::string text = std::filesystem::exists(file) ? read_text(file) : "";
        std::filesystem::remove(file);
        return text;
    }
    // Runs the command; its output, or "error: " and the error chain.
    std::string run(const ScheduleArgs& args, const std::function<std::filesystem::path()>& exe = [] { return k_exe; }) {
        ui::TestStreams io;
        // chain_text yields "(no error)" when the lambda returns, and otherwise the error chain
        // joined with " | ". Printed output is dropped on error, so a failure compares as the
        // error text alone.
        const std::string error = test::chain_text([&] { run_schedule_command_with(args, exe); });
        return error == "(no error)" ? io.out() : "error: " + error;
    }
};

TEST(ScheduleTaskCommand, QuotedExecutableThenSnapshot) {
    // The second argument appends --push; the path is always wrapped in double quotes, whatever it
    // contains.
    EXPECT_EQ(schedule_task_command(k_exe, false), "\"C:\\Program Files\\Velk\\velk.exe\" snapshot");
    EXPECT_EQ(schedule_task_command("/opt/velk", true), "\"/opt/velk\" snapshot --push");
    // Bytes that are not UTF-8 in the path are replaced, not passed on.
    EXPECT_EQ(schedule_task_command(std::string("/opt/caf\xe9/velk"), false), "\"/opt/caf\uFFFD/velk\" snapshot");
}

// Each case checks the printed lines and also the exact argument list that schtasks received.
TEST_F(ScheduleRun, EnableVariants) {
    struct Case {
        const char* name;
        ScheduleEnableArgs args;
        std::string schtasks;
        std::string line;
    };
    // With hourly, /MO 1 takes the place of /ST, so 22:30 never reaches schtasks. Every create
    // carries /F.
    const Case cases[] = {
        {"defaults",
         {ScheduleFrequency::daily, "09:00", false},
         "schtasks [/Create] [/TN] [VelkSnapshot] [/TR] [\"C:\\Program Files\\Velk\\velk.exe\" snapshot] [/SC] "
         "[DAILY] [/ST] [09:00] [/F]\n",
         "  ✓  Scheduled `velk snapshot` — daily at 09:00\n"},
        {"hourly ignores the time",
         {ScheduleFrequency::hourly, "22:30", false},
         "schtasks [/Create] [/TN] [VelkSnapshot] [/TR] [\"C:\\Program Files\\Velk\\velk.exe\" snapshot] [/SC] "
         "[HOURLY] [/MO] [1] [/F]\n",
         "  ✓  Scheduled `velk snapshot` — every hour\n"},
        {"push",
         {ScheduleFrequency::daily, "18:05", true},
         "schtasks [/Create] [/TN] [VelkSnapshot] [/TR] [\"C:\\Program Files\\Velk\\velk.exe\" snapshot --push] "
         "[/SC] [DAILY] [/ST] [18:05] [/F]\n",
         "  ✓  Scheduled `velk snapshot --push` — daily at 18:05\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run({c.args}), "\n" + c.line +
                                     "  ·  runs as the current user; disable with velk schedule disable\n\n")
            << c.name;
        // Reading the log after each run empties it, so each case is compared only with its own
        // invocation.
        EXPECT_EQ(log(), c.schtasks) << c.name;
    }
}

// The state file carries the registration from one step to the next, so the second status sees the
// enable and the third sees the disable.
TEST_F(ScheduleRun, EnableStatusDisableStatusDisable) {
    const std::string absent = "\n  ·  No scheduled snapshot task — enable with velk schedule enable\n\n";
    EXPECT_EQ(run({ScheduleStatusArgs{}}), absent);
    EXPECT_NE(run({ScheduleEnableArgs{ScheduleFrequency::daily, "09:00", false}}).find("Scheduled"), std::string::npos);
    EXPECT_EQ(run({ScheduleStatusArgs{}}), "\n  ✓  A scheduled snapshot task is registered (VelkSnapshot)\n\n");
    EXPECT_EQ(run({ScheduleDisableArgs{}}), "\n  ✓  Removed the scheduled snapshot task\n\n");
    EXPECT_EQ(run({ScheduleStatusArgs{}}), absent);
    // Deleting a task that is no longer registered fails with schtasks' own standard-error line
    // after the context.
    EXPECT_EQ(run({ScheduleDisableArgs{}}),
              "error: schtasks failed to delete the task: ERROR: The system cannot find the file specified.");
    // Discards the invocations so far, so the check below sees only the two runs that follow.
    log();
    // The status asks for the task by name as a list; disable names it and forces.
    run({ScheduleStatusArgs{}});
    run({ScheduleDisableArgs{}});
    EXPECT_EQ(log(), "schtasks [/Query] [/TN] [VelkSnapshot] [/FO] [LIST]\nschtasks [/Delete] [/TN] [VelkSnapshot] [/F]\n");
}

TEST_F(ScheduleRun, SchtasksOwnWordsOnFailure) {
    // A time schtasks refuses, on standard error.
    EXPECT_EQ(run({ScheduleEnableArgs{ScheduleFrequency::daily, "25:00", false}}),
              "error: schtasks failed to create the task: ERROR: Invalid starttime value.");
    // A German Windows, in its code page.
    bin.env().set("VELK_FAKE_LANG", "de");
    // The fake answers in German, and the message shows that text unchanged after the English
    // context.
    EXPECT_EQ(run({ScheduleDisableArgs{}}),
              "error: schtasks failed to delete the task: FEHLER: Das System kann die angegebene Datei nicht finden.");
    // Success words with a failing exit: standard error is empty, so
    // standard output is what the message shows.
    bin.env().set("VELK_FAKE_LANG", std::nullopt);
    // Exit code 1 while the text says success: the command is judged failed by the exit code
    // alone.
    bin.env().set("VELK_FAKE_EXIT", "1");
    EXPECT_EQ(run({ScheduleEnableArgs{ScheduleFrequency::daily, "09:00", false}}),
              "error: schtasks failed to create the task: SUCCESS: The scheduled task \"VelkSnapshot\" has "
              "successfully been created.");
    EXPECT_EQ(run({ScheduleDisableArgs{}}),
              "error: schtasks failed to delete the task: SUCCESS: The scheduled task \"VelkSnapshot\" was "
              "successfully deleted.");
    // The status never fails on an exit code.
    EXPECT_EQ(run({ScheduleStatusArgs{}}),
              "\n  ·  No scheduled snapshot task — enable with velk schedule enable\n\n");
}

// Even with German replies, the enable, status and disable still count as successes, so their
// outcome does not depend on reading English words.
TEST_F(ScheduleRun, LocalisedSuccessCountsByExitCode) {
    bin.env().set("VELK_FAKE_LANG", "de");
    run({ScheduleEnableArgs{ScheduleFrequency::hourly, "09:00", false}});
    EXPECT_EQ(run({ScheduleStatusArgs{}}), "\n  ✓  A scheduled snapshot task is registered (VelkSnapshot)\n\n");
    EXPECT_EQ(run({ScheduleDisableArgs{}}), "\n  ✓  Removed the scheduled snapshot task\n\n");
}

// Without schtasks on PATH, enable, disable and status each fail at process start. When the
// executable resolver throws ENOENT, the message shows the context line, then " | ", then the
// system's text for ENOENT.
TEST_F(ScheduleRun, NoSchtasksOrNoExecutable) {
    bin.remove("schtasks");
    for (const ScheduleArgs& args : {ScheduleArgs{ScheduleEnableArgs{}}, ScheduleArgs{ScheduleDisableArgs{}},
                                     ScheduleArgs{ScheduleStatusArgs{}}}) {
        // The streamed run(args) is evaluated only when the check fails, so it runs the command
        // again just to show what it printed.
        EXPECT_TRUE(run(args).starts_with("error: failed to start `schtasks /")) << run(args);
    }
    // The system's own reason stands under the context line.
    EXPECT_EQ(run({ScheduleEnableArgs{}}, []() -> std::filesystem::path { throw_io(ENOENT); }),
              "error: could not resolve the Velk executable path | " + std::generic_category().message(ENOENT));
}

}  // namespace
}  // namespace velk::commands
