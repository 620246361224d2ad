#pragma once
// A desktop for tests: monitors, windows that appear at given times, and a
// log of what placement did to them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "asgard/window_manager.hpp"
#include "base/error.hpp"

namespace velk::test {

class ScriptedWindows : public asgard::WindowSystem {
public:
    std::vector<asgard::MonitorInfo> monitor_list;
    bool monitors_fail = false;
    std::vector<asgard::WindowInfo> window_list;
    std::map<asgard::WindowHandle, asgard::ScreenRect> outer, frame;
    std::vector<asgard::WindowHandle> refuse_position;
    std::vector<std::string> log;

    std::vector<asgard::MonitorInfo> monitors() override {
        if (monitors_fail) throw Error("failed to enumerate display monitors");
        return asgard::ordered_monitors(monitor_list, 1920, 1080);
    }
    std::vector<asgard::WindowInfo> windows() override { return window_list; }
    void show(asgard::WindowHandle window, asgard::ShowCommand command) override {
        static const char* names[] = {"minimized", "maximized", "restore"};
        log.push_back("show " + std::to_string(window) + " " + names[static_cast<int>(command)]);
    }
    std::optional<asgard::ScreenRect> outer_rect(asgard::WindowHandle window) override { return find(outer, window); }
    std::optional<asgard::ScreenRect> visible_frame(asgard::WindowHandle window) override {
        return find(frame, window);
    }
    void set_position(asgard::WindowHandle window, const asgard::Placement& p) override {
        for (auto refused : refuse_position) {
            if (refused == window) throw Error("failed to set window position");
        }
        log.push_back("move " + std::to_string(window) + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
                      " " + std::to_string(p.width) + "x" + std::to_string(p.height));
    }
    void set_dpi_awareness() override { log.push_back("dpi"); }

private:
    static std::optional<asgard::ScreenRect> find(const std::map<asgard::WindowHandle, asgard::ScreenRect>& m,
                                                  asgard::WindowHandle window) {
        auto it = m.find(window);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace velk::test
