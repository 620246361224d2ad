#pragma once
// Where a startup app's window goes: the monitors in their stable order, the
// rectangle a layout names on them, and the placement of one window through a
// small window-system interface, so that every decision is testable without
// a desktop.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asgard/profile.hpp"

namespace velk::asgard {

// Screen pixels; right and bottom exclusive.
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// A window's outer rectangle as placing it takes it.
struct Placement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

struct MonitorInfo {
    std::string name;
    std::string device;  // ends in DISPLAY and the display's number
    ScreenRect work_area;
    bool primary = false;
    friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

using WindowHandle = std::uintptr_t;

struct WindowInfo {
    std::string title;
    WindowHandle handle = 0;
    std::uint32_t pid = 0;
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

enum class ShowCommand { minimized, maximized, restore };

// The desktop as placement sees it. The Windows side is real; the stand-in
// elsewhere has no windows and one screen-sized monitor.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The monitors in order (ordered_monitors); throws
    // "failed to enumerate display monitors".
    virtual std::vector<MonitorInfo> monitors() = 0;
    // Visible, not cloaked top-level windows with a process id, in the
    // system's order; none when the enumeration fails.
    virtual std::vector<WindowInfo> windows() = 0;
    virtual void show(WindowHandle window, ShowCommand command) = 0;
    // None when the system cannot tell.
    virtual std::optional<ScreenRect> outer_rect(WindowHandle window) = 0;
    virtual std::optional<ScreenRect> visible_frame(WindowHandle window) = 0;
    // Throws "failed to set window position" with the system's error below.
    virtual void set_position(WindowHandle window, const Placement& where) = 0;
    // Per-monitor DPI awareness for the rest of the process; failure ignored.
    virtual void set_dpi_awareness() = 0;
};

// The real desktop of this system.
WindowSystem& system_windows();

// The number after the last "DISPLAY" of the device name; UINT32_MAX when
// there is none, so such monitors sort last.
std::uint32_t display_number(const MonitorInfo& monitor);
bool monitor_order(const MonitorInfo& a, const MonitorInfo& b);
// Sorted stably by monitor_order; the synthetic "Primary display" of the
// screen size when the system listed none.
std::vector<MonitorInfo> ordered_monitors(std::vector<MonitorInfo> monitors, std::int32_t screen_width,
                                          std::int32_t screen_height);

// Monitor `number` (1-based; 0 counts as 1), else the primary, else the first.
MonitorInfo pick_monitor(const std::vector<MonitorInfo>& monitors, std::uint32_t number);

Placement snap_rect(LayoutPreset preset, const ScreenRect& work_area);
std::int64_t overlap_area(const Placement& bounds, const MonitorInfo& monitor);

// Bounds moved onto the monitor they overlap most (the later one among equal
// overlaps; the primary when they overlap none), at least 100 pixels each
// way and kept inside its work area.
Placement clamp_bounds(const LayoutBounds& bounds, const std::vector<MonitorInfo>& monitors);

// The rectangle a layout names on the ordered monitors.
Placement layout_rect(const WindowLayout& layout, const std::vector<MonitorInfo>& monitors);

// Widens the target by the invisible borders between the outer rectangle and
// the visible frame, so that the frame lands on the target.
Placement compensate_frame(const Placement& target, const std::optional<ScreenRect>& outer,
                           const std::optional<ScreenRect>& frame);

// Places one window as the app's layout (or, without one, its window state)
// says. Throws "failed to enumerate display monitors" or
// "failed to set window position".
void apply_window_layout(WindowSystem& system, const StartupApp& app, WindowHandle window);

}  // namespace velk::asgard
