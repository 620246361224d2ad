/*
 * Drives run_window_phase against the World double. In World, windows and processes appear at
 * scripted times and the clock moves only when the phase sleeps, so a 30-second wait ends at once
 * and its pauses can be checked exactly. The run helper gives every app a direct plan and passes
 * the known launch pids and the windows that already existed. Afterwards it trims the log's move
 * lines to their handles. The tests cover how a window is matched to an app (launch pid, its
 * descendants, executable name or title), when weak matches are placed, contention between slots,
 * and failures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/window_phase.hpp"
#include "support/scripted_windows.hpp"

namespace velk::asgard {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Windows that appear at given times, a process tree, and a clock that only
// moves when the phase sleeps.
class World : public test::ScriptedWindows, public PhaseHost {
public:
    // A window that becomes visible once the clock reaches at.
    struct Timed {
        std::chrono::milliseconds at;
        WindowInfo window;
    };
    std::vector<Timed> timed;
    // Process entries paired with the time they appear, read the same way as timed.
    std::vector<std::pair<std::chrono::milliseconds, platform::ProcessEntry>> table;
    // Milliseconds since the steady clock's epoch, changed only by sleep.
    std::chrono::milliseconds clock{0};
    // Every pause the phase asked for, in order, so the back-off steps can be compared.
    std::vector<std::chrono::milliseconds> pauses;
    // Progress messages, with clear_progress recorded as the word cleared.
    std::vector<std::string> progress;

    // Returns the windows whose time has come, in the order they were scripted.
    std::vector<WindowInfo> windows() override {
        std::vector<WindowInfo> out;
        for (const auto& t : timed) {
            if (t.at <= clock) out.push_back(t.window);
        }
        return out;
    }
    std::vector<platform::ProcessEntry> processes() override {
        std::vector<platform::ProcessEntry> out;
        for (const auto& [at, entry] : table) {
            if (at <= clock) out.push_back(entry);
        }
        return out;
    }
    // Pid 1 stands for this program, so the velk window of pid 1 in the first test is never
    // placed.
    std::uint32_t own_pid() override { return 1; }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(clock); }
    // Sleeping only advances the fake clock, so later windows() and processes() calls see whatever
    // has appeared by then.
    void sleep(std::chrono::milliseconds pause) override {
        pauses.push_back(pause);
        clock += pause;
    }
    void show_progress(const std::string& message) override { progress.push_back(message); }
    void clear_progress() override { progress.push_back("cleared"); }

    // With at left at zero, a process is in the table from the first pass.
    void process(std::uint32_t pid, std::uint32_t parent, std::string name, std::string exe = "",
                 std::chrono::milliseconds at = {}) {
        table.push_back({at, {pid, parent, std::move(name), std::move(exe)}});
    }
    void window(std::chrono::milliseconds at, WindowHandle handle, std::uint32_t pid, std::string title = "") {
        timed.push_back({at, {std::move(title), handle, pid}});
    }
};

// A snap_left layout means the app needs its window found and moved.
StartupApp placed_app(std::string name, std::string command) {
    StartupApp app{.name = std::move(name), .command = std::move(command)};
    app.layout = LayoutPreset::snap_left;
    return app;
}

struct PhaseRun {
    ActivationReport report;
    std::vector<std::string> moves;
};

// Each app gets the same direct plan. pids holds the launch pid per app where one is known, and
// before lists the windows that existed before launch.
PhaseRun run(World& world, const std::vector<StartupApp>& apps, std::vector<std::optional<std::uint32_t>> pids,
        std::set<WindowHandle> before = {}) {
    std::vector<LaunchPlan> plans(apps.size(), DirectPlan{"x.exe", {}});
    ActivationReport report;
    run_window_phase(world, world, apps, plans, pids, before, report);
    std::vector<std::string> moves;
    for (const auto& line : world.log) {
        // rfind at position 0 is a prefix test. Cutting at the first space after index 5 keeps
        // move and the handle and drops the coordinates.
        if (line.rfind("move ", 0) == 0) moves.push_back(line.substr(0, line.find(' ', 5)));
    }
    return {report, moves};
}

TEST(WindowPhase, ScoresByAncestryNameAndTitle) {
    World world;
    world.process(1, 0, "velk.exe");
    world.process(10, 0, "editor.exe", "C:\\Apps\\editor.exe");
    world.process(20, 0, "cmd.exe");
    world.process(21, 20, "node.exe");
    world.process(22, 21, "tool.exe");
    world.process(30, 0, "ApplicationFrameHost.exe", "C:\\Windows\\System32\\Calculator.exe");
    world.process(40, 0, "browser.exe");
    world.window(0ms, 100, 1, "velk editor");         // our own: never placed
    world.window(0ms, 101, 10, "Editor");             // direct
    world.window(500ms, 102, 22, "Tool");             // grandchild of the cmd.exe launch
    world.window(750ms, 103, 30, "Calculator");       // name by executable stem
    world.window(1000ms, 104, 40, "Notes - browser");  // title only
    const std::vector<StartupApp> apps{placed_app("editor", "C:\\Apps\\editor.exe"),
                                       placed_app("tool", "tool.cmd"),
                                       placed_app("Calculator", "shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"),
                                       placed_app("Notes", "shell:AppsFolder\\notes")};
    // Editor matches its launch pid 10 directly. Tool's window comes from pid 22, a grandchild of
    // its launch pid 20 through 21. The shell-target app matches the executable stem of pid 30,
    // and Notes matches only the window title.
    const PhaseRun r = run(world, apps, {10, 20, std::nullopt, std::nullopt});
    // Pid matches are marked (pid), the name match carries no mark and the title-only match is
    // marked (heuristic).
    EXPECT_THAT(r.report.layout_applied, ElementsAre("editor (pid)", "tool (pid)", "Calculator", "Notes (heuristic)"));
    EXPECT_THAT(r.report.layout_failed, IsEmpty());
    // The title match is weak: placed only after 10 s have passed.
    EXPECT_THAT(r.moves, ElementsAre("move 101", "move 102", "move 103", "move 104"));
    EXPECT_GE(world.clock, 10s);
    // The waiting message is shown once and cleared once at the end.
    EXPECT_THAT(world.progress, ElementsAre("applying window layouts (waiting for apps to start)...", "cleared"));
}

TEST(WindowPhase, NothingAppearsGivesFortyOnePassesAndTheExactPauses) {
    World world;
    const PhaseRun r = run(world, {placed_app("ghost", "ghost.exe")}, {std::nullopt});
    // Forty pauses fall between the forty-one passes: eight of 250 ms (2 s), eight of 500 ms (4 s)
    // and twenty-four of 1 s (24 s), adding up to exactly 30 s.
    ASSERT_EQ(world.pauses.size(), 40u);
    for (std::size_t i = 0; i < world.pauses.size(); ++i) {
        EXPECT_EQ(world.pauses[i], i < 8 ? 250ms : i < 16 ? 500ms : 1000ms) << i;
    }
    EXPECT_EQ(world.clock, 30s);
    EXPECT_THAT(r.report.layout_failed, ElementsAre(ActivationFailure{"ghost", "window not found after 30s"}));
}

TEST(WindowPhase, PreexistingWindowWaitsTenSeconds) {
    World world;
    world.process(50, 0, "Code.exe");
    world.window(0ms, 200, 50, "old");
    // Window 200 is in the before set. So although process 50's name matches the command's
    // executable, it counts as a heuristic match and is placed only when the clock reaches 10 s.
    const PhaseRun r = run(world, {placed_app("vscode", "C:\\Code\\Code.exe")}, {std::nullopt}, {200});
    EXPECT_THAT(r.report.layout_applied, ElementsAre("vscode (heuristic)"));
    EXPECT_EQ(world.clock, 10s);
}

TEST(WindowPhase, OneWindowWantedByTwoSlots) {
    World world;
    world.process(60, 0, "term.exe");
    world.window(0ms, 300, 60, "term");
    world.window(2s, 301, 60, "term");
    // Equal scores: the earlier slot wins; the other waits for a free window.
    const PhaseRun r = run(world, {placed_app("term", "term.exe"), placed_app("term2", "term.exe")},
                      {std::nullopt, std::nullopt});
    // Term takes window 300 at once and term2 gets 301 when it appears at 2 s. Both are name
    // matches, so neither carries a mark.
    EXPECT_THAT(r.moves, ElementsAre("move 300", "move 301"));
    EXPECT_THAT(r.report.layout_applied, ElementsAre("term", "term2"));

    // A higher score wins the window over an earlier slot.
    World second;
    second.process(61, 0, "term.exe");
    second.window(0ms, 400, 61, "term");
    // App b's launch pid 61 owns window 400, which outranks a's name match. App a finds no other
    // window and fails after the full 30 s.
    const PhaseRun s = run(second, {placed_app("a", "term.exe"), placed_app("b", "other.exe")}, {std::nullopt, 61});
    EXPECT_THAT(s.report.layout_applied, ElementsAre("b (pid)"));
    EXPECT_THAT(s.report.layout_failed, ElementsAre(ActivationFailure{"a", "window not found after 30s"}));
}

TEST(WindowPhase, ClaimedWeakMatchIsDropped) {
    // "report" remembers the window by its title (50) at once; at 3 s its
    // process shows up as a child of "viewer"'s launch, which claims it (90).
    World world;
    world.window(0ms, 500, 72, "report viewer");
    world.process(72, 70, "helper.exe", "", 3s);
    const PhaseRun r = run(world, {placed_app("report", "shell:AppsFolder\\report"), placed_app("viewer", "viewer.exe")},
                      {std::nullopt, 70});
    // Window 500 is moved only once, for viewer. Report's earlier weak hold is dropped instead of
    // placed, and report ends as not found.
    EXPECT_THAT(r.moves, ElementsAre("move 500"));
    EXPECT_THAT(r.report.layout_applied, ElementsAre("viewer (pid)"));
    EXPECT_THAT(r.report.layout_failed, ElementsAre(ActivationFailure{"report", "window not found after 30s"}));
}

TEST(WindowPhase, FailedPlacementIsReportedOnce) {
    World world;
    world.process(80, 0, "x.exe");
    world.window(0ms, 600, 80, "x");
    // refuse_position makes the move of window 600 fail.
    world.refuse_position = {600};
    const PhaseRun r = run(world, {placed_app("x", "x.exe")}, {80});
    EXPECT_THAT(r.report.layout_failed, ElementsAre(ActivationFailure{"x", "failed to set window position"}));
    // The direct pid match settles the only slot on the first pass, so the failure is recorded
    // without any sleep or retry.
    EXPECT_TRUE(world.pauses.empty());
}

TEST(MatchNames, ShellTargetsAndFiles) {
    struct Case {
        StartupApp app;
        std::vector<std::string> names;
    };
    // For a shell target, the names are the app name and a part taken from the target. For a file
    // path, they are the file name, its stem and the app name. Repeated names are kept once and a
    // blank app name is left out.
    const std::vector<Case> cases{
        {{.name = "Calc", .command = "shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"},
         {"Calc", "WindowsCalculator"}},
        {{.name = "VS Code", .command = "C:\\Code\\Code.exe"}, {"Code.exe", "Code", "VS Code"}},
        {{.name = "notepad", .command = "notepad"}, {"notepad"}},
        {{.name = " ", .command = "CODE"}, {"CODE"}},
    };
    for (const auto& c : cases) EXPECT_EQ(match_names(c.app), c.names) << c.app.command;
}

TEST(LayoutAppIndices, StateOnlyAppsNeedAPlanThatIsNotStart) {
    StartupApp maxed{.name = "m", .command = "m"};
    maxed.window = WindowState::maximized;
    StartupApp plain{.name = "p", .command = "p"};
    const std::vector<StartupApp> apps{maxed, maxed, plain, placed_app("l", "l")};
    const std::vector<LaunchPlan> plans{DirectPlan{"m.exe", {}}, StartCommandPlan{"cmd.exe", {}},
                                        DirectPlan{"p.exe", {}}, StartCommandPlan{"cmd.exe", {}}};
    // App 0 is maximized with a direct plan and is kept. App 1 has the same state but a
    // start-command plan and is dropped. App 2 has neither state nor layout. App 3 has a layout
    // and is kept despite its start-command plan.
    EXPECT_THAT(layout_app_indices(apps, plans), ElementsAre(0u, 3u));
}

}  // namespace
}  // namespace velk::asgard
