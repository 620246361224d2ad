// The real desktop under Wine: a started window program is found among the
// top-level windows by its process id and placed. Wine shows one monitor and
// answers no DWM frame bounds, so monitor order and frame compensation are
// covered by the table tests instead.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "asgard/window_manager.hpp"
#include "asgard/window_phase.hpp"
#include "integrations/launch.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velk::asgard {
namespace {

// Polls the top-level window list up to 200 times, 50 ms apart (about ten seconds), since the
// started program needs time to open its window. It returns the first window whose pid matches, or
// nullopt.
std::optional<WindowInfo> window_of(std::uint32_t pid) {
    for (int i = 0; i < 200; ++i) {
        for (const auto& w : system_windows().windows()) {
            if (w.pid == pid) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

TEST(WindowsOnWine, StartedWindowIsFoundAndPlaced) {
    // The child gets the title as its argument, and the title is checked on the window that is
    // found.
    const std::uint32_t pid = launch::spawn_detached(VELK_WINDOW_CHILD, {"velk placement"}, std::nullopt, {});
    const auto window = window_of(pid);
    ASSERT_TRUE(window) << "no window of the started program";
    EXPECT_EQ(window->title, "velk placement");
    const auto monitors = system_windows().monitors();
    ASSERT_FALSE(monitors.empty());
    // The expected rectangles are placed relative to the first monitor's work area, so they lie on
    // the shown screen.
    const auto area = monitors.front().work_area;

    StartupApp app{.name = "child", .command = VELK_WINDOW_CHILD};
    app.layout = LayoutBounds{area.left + 10, area.top + 20, 300, 200};
    apply_window_layout(system_windows(), app, window->handle);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(reinterpret_cast<HWND>(window->handle), &r));
    EXPECT_EQ(r.left, area.left + 10);
    EXPECT_EQ(r.top, area.top + 20);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);

    // The preset is checked against snap_rect over the same work area, and only its left edge and
    // width are compared.
    app.layout = LayoutPreset::snap_left;
    apply_window_layout(system_windows(), app, window->handle);
    const Placement left = snap_rect(LayoutPreset::snap_left, area);
    ASSERT_TRUE(GetWindowRect(reinterpret_cast<HWND>(window->handle), &r));
    EXPECT_EQ(r.left, left.x);
    EXPECT_EQ(r.right - r.left, left.width);

    // With the layout cleared, only the window state applies. The WM_CLOSE at the end asks the
    // child to exit.
    app.layout.reset();
    app.window = WindowState::minimized;
    apply_window_layout(system_windows(), app, window->handle);
    EXPECT_TRUE(IsIconic(reinterpret_cast<HWND>(window->handle)));
    app.window = WindowState::maximized;
    apply_window_layout(system_windows(), app, window->handle);
    EXPECT_TRUE(IsZoomed(reinterpret_cast<HWND>(window->handle)));
    PostMessageW(reinterpret_cast<HWND>(window->handle), WM_CLOSE, 0, 0);
}

}  // namespace
}  // namespace velk::asgard

namespace velk::asgard {
namespace {

// The .cmd starts the window program, so the window belongs to a child of cmd.exe, not to the pid
// that was spawned. run_window_phase must still tie the window to the app, and the report names it
// with a pid match.
TEST(WindowsOnWine, WindowOfAScriptsChildIsMatchedByAncestry) {
    const auto script = std::filesystem::temp_directory_path() / "velk-window-child.cmd";
    {
        std::ofstream out(script, std::ios::binary);
        out << "@\"" << VELK_WINDOW_CHILD << "\" \"velk ancestry\"\r\n";
    }
    StartupApp app{.name = "scripted", .command = platform::to_utf8(script)};
    app.layout = LayoutBounds{0, 0, 320, 240};
    const std::vector<StartupApp> apps{app};
    // Started as the plan of a .cmd found on PATH starts it.
    const std::vector<LaunchPlan> plans{DirectPlan{"cmd.exe", {"/C", platform::to_utf8(script)}}};
    const std::uint32_t pid = launch::spawn_detached("cmd.exe", {"/C", platform::to_utf8(script)}, std::nullopt, {});
    // Both host callbacks do nothing, so the outcome is read only from report.
    SystemPhaseHost host([](const std::string&) {}, [] {});
    ActivationReport report;
    run_window_phase(system_windows(), host, apps, plans, {pid}, {}, report);
    EXPECT_EQ(report.layout_applied, std::vector<std::string>{"scripted (pid)"});
    EXPECT_TRUE(report.layout_failed.empty());
    // The window is closed by its title, since its pid is not the one that spawn_detached
    // returned. The script file is removed after that.
    for (const auto& w : system_windows().windows()) {
        if (w.title == "velk ancestry") PostMessageW(reinterpret_cast<HWND>(w.handle), WM_CLOSE, 0, 0);
    }
    std::filesystem::remove(script);
}

}  // namespace
}  // namespace velk::asgard
