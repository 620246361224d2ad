/*
 * Checks the window manager's layout helpers, then apply_window_layout. The helpers are monitor
 * ordering and choice, snapping a preset into a work area, clamping free bounds, and widening a
 * placement for invisible frame borders. ScreenRect values are left, top, right and bottom edges,
 * while Placement and LayoutBounds are x, y, width and height, and the expected numbers below are
 * derived that way. The helpers take plain values, so their cases are table rows. Only the last
 * test needs the ScriptedWindows double, whose monitor list, frame rects and failure switch are
 * set before each call and whose log records each call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/window_manager.hpp"
#include "support/error_chain.hpp"
#include "support/scripted_windows.hpp"

namespace velk::asgard {
namespace {

using ::testing::ElementsAre;

// The braced list is evaluated left to right, so the name is built from device before device is
// moved into the second member.
MonitorInfo monitor(std::string device, ScreenRect area, bool primary = false) {
    return MonitorInfo{"Monitor " + device, std::move(device), area, primary};
}

// Labels each monitor as device@left, so two monitors with one device name still show in which
// order they were sorted.
std::vector<std::string> devices(const std::vector<MonitorInfo>& monitors) {
    std::vector<std::string> out;
    for (const auto& m : monitors) out.push_back(m.device + "@" + std::to_string(m.work_area.left));
    return out;
}

// Numbered devices come first in numeric order (2 before 10), and a tie on the number falls to the
// left edge (100 before 500). Devices with no digits after DISPLAY, such as DISPLAYx and Generic,
// follow by left edge (-500 before -100). The trailing zeros are the screen size, which the next
// test shows filling in for an empty list.
TEST(MonitorOrder, NumbersThenLeftThenTop) {
    const auto sorted = ordered_monitors({monitor("\\\\.\\DISPLAY10", {0, 0, 10, 10}),
                                          monitor("Generic", {-100, 0, 0, 10}),
                                          monitor("\\\\.\\DISPLAY2", {500, 0, 600, 10}),
                                          monitor("\\\\.\\DISPLAY2", {100, 0, 200, 10}),
                                          monitor("\\\\.\\DISPLAYx", {-500, 0, 0, 10})},
                                         0, 0);
    EXPECT_THAT(devices(sorted), ElementsAre("\\\\.\\DISPLAY2@100", "\\\\.\\DISPLAY2@500", "\\\\.\\DISPLAY10@0",
                                             "\\\\.\\DISPLAYx@-500", "Generic@-100"));
    // The number is read after the last DISPLAY in the string, giving 7 here; a value too big for
    // 32 bits saturates at 4294967295 instead of wrapping.
    EXPECT_EQ(display_number(monitor("A\\DISPLAY1\\DISPLAY7", {})), 7u);
    EXPECT_EQ(display_number(monitor("DISPLAY99999999999", {})), 4294967295u);
}

// With no monitors, a single primary entry named Primary display, with an empty device, covers 0,0
// to the given width and height.
TEST(MonitorOrder, NoneListedGivesTheScreen) {
    EXPECT_THAT(ordered_monitors({}, 1920, 1080),
                ElementsAre(MonitorInfo{"Primary display", "", {0, 0, 1920, 1080}, true}));
}

// Numbers 0 and 1 both give DISPLAY1 and 2 gives DISPLAY2. Number 3 is past the list and falls
// back to the primary, DISPLAY2, while a list with no primary falls back to its first entry.
TEST(PickMonitor, FallsBackToPrimaryThenFirst) {
    const std::vector<MonitorInfo> two{monitor("DISPLAY1", {0, 0, 100, 100}),
                                       monitor("DISPLAY2", {100, 0, 200, 100}, true)};
    struct Case {
        std::vector<MonitorInfo> monitors;
        std::uint32_t number;
        std::string device;
    };
    const std::vector<MonitorInfo> no_primary{monitor("DISPLAY1", {}), monitor("DISPLAY2", {})};
    for (const auto& c : {Case{two, 0, "DISPLAY1"}, Case{two, 1, "DISPLAY1"}, Case{two, 2, "DISPLAY2"},
                          Case{two, 3, "DISPLAY2"}, Case{no_primary, 9, "DISPLAY1"}}) {
        EXPECT_EQ(pick_monitor(c.monitors, c.number).device, c.device) << c.number;
    }
    // An empty list gives the same synthesized primary, but with an empty area since no screen
    // size is passed.
    EXPECT_EQ(pick_monitor({}, 1), (MonitorInfo{"Primary display", "", {}, true}));
}

TEST(SnapRect, OddSizesGiveTheRemainderToTheRightAndBottom) {
    // A work area of odd size, 1921 by 1081, whose left and top are 10 and 20.
    const ScreenRect area{10, 20, 10 + 1921, 20 + 1081};
    struct Case {
        LayoutPreset preset;
        Placement want;
    };
    // Halving 1921 gives 960 for the left part and 961 for the right part, which starts at
    // 10+960=970. Halving 1081 gives 540 on top and 541 below, starting at 20+540=560. Quadrant 1
    // is top right, then 2 top left, 3 bottom left and 4 bottom right.
    for (const auto& c : {Case{LayoutPreset::snap_left, {10, 20, 960, 1081}},
                          Case{LayoutPreset::snap_right, {970, 20, 961, 1081}},
                          Case{LayoutPreset::top_half, {10, 20, 1921, 540}},
                          Case{LayoutPreset::bottom_half, {10, 560, 1921, 541}},
                          Case{LayoutPreset::quadrant1, {970, 20, 961, 540}},
                          Case{LayoutPreset::quadrant2, {10, 20, 960, 540}},
                          Case{LayoutPreset::quadrant3, {10, 560, 960, 541}},
                          Case{LayoutPreset::quadrant4, {970, 560, 961, 541}}}) {
        EXPECT_EQ(snap_rect(c.preset, area), c.want) << static_cast<int>(c.preset);
    }
}

TEST(ClampBounds, ChoosesAMonitorAndKeepsInside) {
    // DISPLAY1 spans x 0 to 1000 and DISPLAY2, the primary, spans 1000 to 2000; both are 800 high.
    const std::vector<MonitorInfo> monitors{monitor("DISPLAY1", {0, 0, 1000, 800}),
                                            monitor("DISPLAY2", {1000, 0, 2000, 800}, true)};
    struct Case {
        LayoutBounds bounds;
        Placement want;
    };
    // Bounds under 100 by 100 grow to it. A 5000-wide span overlaps both monitors by 1000, takes
    // the later one and shrinks to its 1000 width. 900..1100 overlaps each by 100 and is pushed to
    // x 1000. Bounds off every monitor go to the primary at 2000-300=1700 and 800-300=500.
    // Coordinates whose x plus width passes the int range still give the primary's whole area.
    for (const auto& c : {
             Case{{10, 10, 50, 30}, {10, 10, 100, 100}},         // too small
             Case{{-50, 5, 5000, 300}, {1000, 5, 1000, 300}},    // wider than the area
             Case{{900, 0, 200, 100}, {1000, 0, 200, 100}},      // equal overlap: the later monitor
             Case{{5000, 5000, 300, 300}, {1700, 500, 300, 300}},  // outside: the primary
             Case{{2147483600, 2147483600, 2147483647, 2147483647}, {1000, 0, 1000, 800}},
         }) {
        EXPECT_EQ(clamp_bounds(c.bounds, monitors), c.want) << c.bounds.x;
    }
}

TEST(CompensateFrame, WidensByTheInvisibleBorders) {
    const Placement target{100, 0, 800, 600};
    // The outer rect extends 7 past the visible frame on the left, right and bottom and 0 on top.
    // So the target moves left by 7 to 93, widens by 7+7 to 814 and grows 7 taller to 607.
    const ScreenRect outer{93, 0, 907, 607}, frame{100, 0, 900, 600};
    EXPECT_EQ(compensate_frame(target, outer, frame), (Placement{93, 0, 814, 607}));
    // Without either rect the target comes back unchanged.
    EXPECT_EQ(compensate_frame(target, std::nullopt, frame), target);
    EXPECT_EQ(compensate_frame(target, outer, std::nullopt), target);
}

TEST(ApplyWindowLayout, StateOnlyOrPlacement) {
    test::ScriptedWindows desk;
    desk.monitor_list = {monitor("DISPLAY1", {0, 0, 1921, 1000}, true), monitor("DISPLAY2", {1921, 0, 3841, 1000})};
    StartupApp app{.name = "a", .command = "a"};
    app.window = WindowState::maximized;
    // A maximized app without a layout is only shown maximized, and a normal one without a layout
    // leaves no trace, so the log holds a single line.
    apply_window_layout(desk, app, 5);
    app.window = WindowState::normal;
    apply_window_layout(desk, app, 6);
    EXPECT_THAT(desk.log, ElementsAre("show 5 maximized"));

    desk.log.clear();
    app.window = WindowState::maximized;  // ignored once there is a layout
    // Monitor 2 is DISPLAY2, 1920 wide from x 1921, so its right half is 960 wide at
    // 1921+960=2881. Window 7's 7-pixel invisible borders then turn that into 2874 and 974 by
    // 1007.
    app.layout = TargetedPreset{LayoutPreset::snap_right, 2};
    desk.outer[7] = {0, 0, 107, 107};
    desk.frame[7] = {7, 0, 100, 100};
    apply_window_layout(desk, app, 7);
    // DPI handling comes first, and a window with a layout is restored before it is moved even
    // though the app asks for maximized.
    EXPECT_THAT(desk.log, ElementsAre("dpi", "show 7 restore", "move 7 2874,0 974x1007"));

    desk.monitors_fail = true;
    desk.log.clear();
    EXPECT_THAT(test::chain_of([&] { apply_window_layout(desk, app, 7); }),
                ElementsAre("failed to enumerate display monitors"));
    // Only the dpi call ran before enumeration failed, so nothing was shown or moved and the chain
    // holds only the enumeration message.
    EXPECT_THAT(desk.log, ElementsAre("dpi"));
}

}  // namespace
}  // namespace velk::asgard
