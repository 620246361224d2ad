// The stand-in desktop: no windows, and no monitor but the synthetic one.

#include "asgard/window_manager.hpp"
#include "base/error.hpp"

namespace velk::asgard {
namespace {

// The window list is empty and queries answer nothing, so the phase finds no window and reports
// each slot as not found.
class NoWindows final : public WindowSystem {
public:
    // Passes no monitors and a zero screen size, leaving the result to ordered_monitors.
    std::vector<MonitorInfo> monitors() override { return ordered_monitors({}, 0, 0); }
    std::vector<WindowInfo> windows() override { return {}; }
    void show(WindowHandle, ShowCommand) override {}
    std::optional<ScreenRect> outer_rect(WindowHandle) override { return std::nullopt; }
    std::optional<ScreenRect> visible_frame(WindowHandle) override { return std::nullopt; }
    // Always throws, which Phase::place records as a failed outcome.
    void set_position(WindowHandle, const Placement&) override { throw Error("failed to set window position"); }
    void set_dpi_awareness() override {}
};

}  // namespace

WindowSystem& system_windows() {
    static NoWindows windows;
    return windows;
}

}  // namespace velk::asgard
