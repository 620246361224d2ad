/*
 * Works out where a startup app's window goes and moves it there through the WindowSystem
 * interface. Monitors are ordered by display number, then by work-area position. A preset becomes
 * a Placement by splitting a chosen monitor's work area, and explicit bounds are moved and sized
 * onto the monitor they overlap most. apply_window_layout runs the steps in order: DPI awareness,
 * monitor query, target rectangle, frame compensation, restore, then position.
 */
#include "asgard/window_manager.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velk::asgard {
namespace {

// The smallest width and height clamp_bounds returns.
constexpr std::int32_t min_side = 100;

MonitorInfo synthetic_primary(std::int32_t width, std::int32_t height) {
    // The empty device gives no display number, so this monitor would sort last.
    return MonitorInfo{"Primary display", "", ScreenRect{0, 0, width, height}, true};
}

const MonitorInfo* first_primary(const std::vector<MonitorInfo>& monitors) {
    auto it = std::find_if(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.primary; });
    return it == monitors.end() ? nullptr : &*it;
}

}  // namespace

std::uint32_t display_number(const MonitorInfo& monitor) {
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    // rfind uses the last "DISPLAY"; for "DISPLAY12" the rest is "12", giving 12.
    const auto at = monitor.device.rfind("DISPLAY");
    if (at == std::string::npos) return none;
    const std::string_view rest = std::string_view(monitor.device).substr(at + 7);
    if (rest.empty()) return none;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // A sign, trailing text such as "2x", or a value too large for 32 bits gives none.
    if (ec != std::errc{} || end != rest.data() + rest.size()) return none;
    return value;
}

bool monitor_order(const MonitorInfo& a, const MonitorInfo& b) {
    // Monitors with the same number, such as several with none, are ordered by left and then top.
    return std::tuple(display_number(a), a.work_area.left, a.work_area.top) <
           std::tuple(display_number(b), b.work_area.left, b.work_area.top);
}

std::vector<MonitorInfo> ordered_monitors(std::vector<MonitorInfo> monitors, std::int32_t screen_width,
                                          std::int32_t screen_height) {
    // The synthetic monitor is added before sorting, so a list passed in empty always leaves with
    // one entry.
    if (monitors.empty()) monitors.push_back(synthetic_primary(screen_width, screen_height));
    std::stable_sort(monitors.begin(), monitors.end(), monitor_order);
    return monitors;
}

MonitorInfo pick_monitor(const std::vector<MonitorInfo>& monitors, std::uint32_t number) {
    // Number 3 is index 2; number 0 is treated as 1; an index past the end falls back below.
    const std::size_t index = number == 0 ? 0 : number - 1;
    if (index < monitors.size()) return monitors[index];
    if (const auto* primary = first_primary(monitors)) return *primary;
    if (!monitors.empty()) return monitors.front();
    // Only for an empty list: a zero-size rectangle at the origin.
    return synthetic_primary(0, 0);
}

Placement snap_rect(LayoutPreset preset, const ScreenRect& area) {
    const std::int32_t w = area.right - area.left, h = area.bottom - area.top;
    // Integer halves give the left or top piece the floor and the other piece the rest: for w =
    // 1921, the left half is 960 wide and the right half starts at l + 960 and is 961 wide, so the
    // pieces tile exactly.
    const std::int32_t w2 = w / 2, h2 = h / 2;
    const std::int32_t l = area.left, t = area.top;
    switch (preset) {
        case LayoutPreset::snap_left: return {l, t, w2, h};
        case LayoutPreset::snap_right: return {l + w2, t, w - w2, h};
        case LayoutPreset::top_half: return {l, t, w, h2};
        case LayoutPreset::bottom_half: return {l, t + h2, w, h - h2};
        case LayoutPreset::quadrant1: return {l + w2, t, w - w2, h2};
        case LayoutPreset::quadrant2: return {l, t, w2, h2};
        case LayoutPreset::quadrant3: return {l, t + h2, w2, h - h2};
        case LayoutPreset::quadrant4: return {l + w2, t + h2, w - w2, h - h2};
    }
    // Reached only for a value outside the eight enumerators; the whole area is returned.
    return {l, t, w, h};
}

std::int64_t overlap_area(const Placement& bounds, const MonitorInfo& monitor) {
    // In 64 bits: x + width may pass the 32-bit range.
    const auto& a = monitor.work_area;
    const std::int64_t right = std::int64_t{bounds.x} + bounds.width;
    const std::int64_t bottom = std::int64_t{bounds.y} + bounds.height;
    // Negative when the two are disjoint, and clamped to 0 below. For x = -50, width 100 on an
    // area from 0 to 1920, the right edge is 50 and the overlap width is 50.
    const std::int64_t w = std::min<std::int64_t>(a.right, right) - std::max<std::int64_t>(bounds.x, a.left);
    const std::int64_t h = std::min<std::int64_t>(a.bottom, bottom) - std::max<std::int64_t>(bounds.y, a.top);
    return std::max<std::int64_t>(w, 0) * std::max<std::int64_t>(h, 0);
}

Placement clamp_bounds(const LayoutBounds& bounds, const std::vector<MonitorInfo>& monitors) {
    const Placement wanted{bounds.x, bounds.y, bounds.width, bounds.height};
    const MonitorInfo* best = nullptr;
    std::int64_t best_area = 0;
    for (const auto& monitor : monitors) {
        const std::int64_t area = overlap_area(wanted, monitor);
        // `best == nullptr` takes the first monitor, and >= lets a later monitor with equal
        // overlap replace it, including when every overlap is 0.
        if (best == nullptr || area >= best_area) {
            best = &monitor;
            best_area = area;
        }
    }
    // Monitor 1 is the fallback when nothing overlaps and there is no primary.
    MonitorInfo chosen = pick_monitor(monitors, 1);
    if (best != nullptr && best_area > 0) {
        chosen = *best;
    } else if (const auto* primary = first_primary(monitors)) {
        chosen = *primary;
    }
    const auto& a = chosen.work_area;
    const std::int64_t area_w = std::int64_t{a.right} - a.left, area_h = std::int64_t{a.bottom} - a.top;
    // For a 1920-wide area, a width of 5000 becomes 1920 and a width of 40 becomes 100.
    const std::int64_t width = std::max<std::int64_t>(min_side, std::min<std::int64_t>(bounds.width, area_w));
    const std::int64_t height = std::max<std::int64_t>(min_side, std::min<std::int64_t>(bounds.height, area_h));
    // Taking the max with left keeps max_x at least left, so clamp's range stays ordered even when
    // the 100-pixel minimum is wider than the area.
    const std::int64_t max_x = std::max<std::int64_t>(a.left, a.right - width);
    const std::int64_t max_y = std::max<std::int64_t>(a.top, a.bottom - height);
    // For an area from 0 to 1920 with width 800, x = 1500 gives max_x 1120, so x becomes 1120.
    const std::int64_t x = std::clamp<std::int64_t>(bounds.x, a.left, max_x);
    const std::int64_t y = std::clamp<std::int64_t>(bounds.y, a.top, max_y);
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(width),
            static_cast<std::int32_t>(height)};
}

Placement layout_rect(const WindowLayout& layout, const std::vector<MonitorInfo>& monitors) {
    if (const auto* preset = std::get_if<LayoutPreset>(&layout)) {
        // A bare preset always uses the first monitor in order.
        return snap_rect(*preset, pick_monitor(monitors, 1).work_area);
    }
    if (const auto* targeted = std::get_if<TargetedPreset>(&layout)) {
        return snap_rect(targeted->preset, pick_monitor(monitors, targeted->monitor).work_area);
    }
    return clamp_bounds(std::get<LayoutBounds>(layout), monitors);
}

Placement compensate_frame(const Placement& target, const std::optional<ScreenRect>& outer,
                           const std::optional<ScreenRect>& frame) {
    // Without both rectangles the target is used as it is.
    if (!outer || !frame) return target;
    const auto& r = *outer;
    const auto& f = *frame;
    Placement out = target;
    // For an outer left of 100 and a frame left of 107, x moves 7 pixels left; width grows by both
    // side borders and height by the top and bottom ones.
    out.x -= f.left - r.left;
    out.y -= f.top - r.top;
    out.width += (f.left - r.left) + (r.right - f.right);
    out.height += (f.top - r.top) + (r.bottom - f.bottom);
    return out;
}

void apply_window_layout(WindowSystem& system, const StartupApp& app, WindowHandle window) {
    if (!app.layout) {
        // With no layout, a normal state leaves the window as it was launched.
        if (app.window == WindowState::minimized) system.show(window, ShowCommand::minimized);
        if (app.window == WindowState::maximized) system.show(window, ShowCommand::maximized);
        return;
    }
    // Set before monitors and rectangles are read, so that all of them are taken under the same
    // DPI awareness that set_position then uses.
    system.set_dpi_awareness();
    const auto monitors = system.monitors();
    const Placement target = layout_rect(*app.layout, monitors);
    const Placement outer = compensate_frame(target, system.outer_rect(window), system.visible_frame(window));
    // With a layout, app.window is not applied: the window is restored and then positioned.
    system.show(window, ShowCommand::restore);
    system.set_position(window, outer);
}

}  // namespace velk::asgard
