#pragma once
// After an activation has started its apps: find each app's window among the
// top-level windows as they appear, by process ancestry, names and title, and
// place it. Polls for up to 30 seconds; every decision is made over the
// small interfaces below, so a scripted desktop and clock can drive it.

#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "asgard/activation.hpp"
#include "asgard/launcher.hpp"
#include "asgard/window_manager.hpp"
#include "base/platform.hpp"

namespace velk::asgard {

// Everything the phase asks of the machine besides the windows.
class PhaseHost {
public:
    virtual ~PhaseHost() = default;
    virtual std::vector<platform::ProcessEntry> processes() = 0;
    virtual std::uint32_t own_pid() = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds pause) = 0;
    // The spinner while the phase runs; cleared at its end.
    virtual void show_progress(const std::string& message) = 0;
    virtual void clear_progress() = 0;
};

// The apps that take part: those with a layout, and minimised or maximised
// ones whose plan is not a start command (start passes /MIN or /MAX itself).
std::vector<std::size_t> layout_app_indices(const std::vector<StartupApp>& apps, const std::vector<LaunchPlan>& plans);

// Appends the text unless it is blank or already present ignoring case.
void push_unique_ci(std::vector<std::string>& names, const std::string& text);
std::vector<std::string> match_names(const StartupApp& app);

struct WindowCandidate {
    WindowHandle window = 0;
    std::size_t slot = 0;
    std::uint8_t score = 0;
};
bool candidate_order(const WindowCandidate& a, const WindowCandidate& b);

// The pause after pass `pass` (0-based).
std::chrono::milliseconds pass_pause(std::uint32_t pass);

// Runs the phase and appends to the report's layout lists. Never fails.
void run_window_phase(WindowSystem& windows, PhaseHost& host, const std::vector<StartupApp>& apps,
                      const std::vector<LaunchPlan>& plans, const std::vector<std::optional<std::uint32_t>>& pids,
                      const std::set<WindowHandle>& before, ActivationReport& report);

}  // namespace velk::asgard

namespace velk::asgard {

// The machine's processes, clock and sleeps; the spinner is the caller's,
// since this layer prints nothing itself.
class SystemPhaseHost final : public PhaseHost {
public:
    SystemPhaseHost(std::function<void(const std::string&)> show, std::function<void()> clear);
    std::vector<platform::ProcessEntry> processes() override;
    std::uint32_t own_pid() override;
    std::chrono::steady_clock::time_point now() override;
    void sleep(std::chrono::milliseconds pause) override;
    void show_progress(const std::string& message) override;
    void clear_progress() override;

private:
    platform::ProcessTable m_table;
    std::function<void(const std::string&)> m_show;
    std::function<void()> m_clear;
};

}  // namespace velk::asgard
