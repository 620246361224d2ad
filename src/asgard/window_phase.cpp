/*
 * Matches each started app that needs a layout to one of its top-level windows and applies the
 * layout through the window system. run_window_phase builds one LayoutSlot per app from
 * layout_app_indices and match_names, then Phase::run polls. Each pass scores every unclaimed
 * window against every unplaced slot and gives each slot its best window, with no window going to
 * two slots. Strong matches are placed at once and weaker ones are remembered, to be placed after
 * ten seconds or when polling ends. The outcomes are then written into the report's applied and
 * failed lists.
 */
#include "asgard/window_phase.hpp"

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "utils/lowercase.hpp"
#include "base/utf8.hpp"

namespace velk::asgard {
namespace {

using namespace std::chrono_literals;

// Polling stops once this much time has passed since run started, by the host's clock, even when
// slots are still unplaced.
constexpr auto k_limit = 30s;
// Before this delay only scores of at least k_strong place a window, which leaves time for a
// direct or named window to appear. After it, remembered weaker matches are placed too.
constexpr auto k_weak_delay = 10s;
// Scores at or above this are placed in the same pass: the slot's own pid (100), a descendant (90)
// or a new window whose process name matches (70).
constexpr std::uint8_t k_strong = 70;
// Bounds the parent walk in descends_from, so a cycle in the parent table or a deep chain ends
// with false.
constexpr int k_max_parent_lookups = 10;

// not_tried stays when no window was ever placed for the slot; failed keeps the score and the
// exception text from the layout call.
struct Outcome {
    enum Kind { not_tried, placed, failed } kind = not_tried;
    std::uint8_t score = 0;
    std::string error;
};

// placed is set once a window has been given to the slot, whether the layout call worked or threw.
// weak holds the best window scored below k_strong so far, with its score.
struct LayoutSlot {
    std::size_t app_index = 0;
    std::vector<std::string> names;  // lower-cased
    std::optional<std::uint32_t> pid;
    bool placed = false;
    Outcome outcome;
    std::optional<std::pair<WindowHandle, std::uint8_t>> weak;
};

std::string lower(std::string_view text) { return text_case::to_lower_full(text); }

// Takes the text after the last slash or backslash, or the whole path when there is neither. For
// example C:\Tools\app.exe gives app.exe.
std::string file_name(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string file_stem(std::string_view path) {
    std::string name = file_name(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Walks up the parent map from pid and returns true when some parent within k_max_parent_lookups
// steps is ancestor; pid itself is never compared. A process missing from the map, or listed as
// its own parent, ends the walk with false. With parents 7→5 and 5→3, descends_from(7, 3) finds 5,
// then 3, and returns true.
bool descends_from(std::uint32_t pid, std::uint32_t ancestor,
                   const std::unordered_map<std::uint32_t, std::uint32_t>& parents) {
    std::uint32_t current = pid;
    for (int i = 0; i < k_max_parent_lookups; ++i) {
        auto it = parents.find(current);
        if (it == parents.end()) return false;
        if (it->second == ancestor) return true;
        if (it->second == current) return false;
        current = it->second;
    }
    return false;
}

class Phase {
public:
    Phase(WindowSystem& windows, PhaseHost& host, const std::vector<StartupApp>& apps,
          const std::set<WindowHandle>& before)
        : m_windows(windows), m_host(host), m_apps(apps), m_before(before) {}

    std::vector<LayoutSlot> slots;

    // Passes repeat until every slot is placed or k_limit has passed, waiting pass_pause(pass)
    // between them. With no slots, the first pass ends the loop. The final place_weak places
    // leftover weak matches even when the loop broke early.
    void run() {
        const std::uint32_t own = m_host.own_pid();
        const auto start = m_host.now();
        for (std::uint32_t pass = 0;; ++pass) {
            run_pass(own);
            if (m_host.now() - start >= k_weak_delay) place_weak();
            if (std::all_of(slots.begin(), slots.end(), [](const LayoutSlot& s) { return s.placed; })) break;
            if (m_host.now() - start >= k_limit) break;
            m_host.sleep(pass_pause(pass));
        }
        place_weak();
    }

private:
    // Marks the slot placed and claims the window even when the layout call throws. The slot is
    // then not retried and no other slot tries that window; the error text goes into the outcome.
    void place(LayoutSlot& slot, WindowHandle window, std::uint8_t score) {
        try {
            apply_window_layout(m_windows, m_apps[slot.app_index], window);
            slot.outcome = Outcome{Outcome::placed, score, {}};
        } catch (const std::exception& error) {
            slot.outcome = Outcome{Outcome::failed, score, report_text(error)};
        }
        m_claimed.insert(window);
        slot.placed = true;
    }

    // A remembered weak match whose window another slot claimed meanwhile is
    // dropped: one window never serves two apps.
    void place_weak() {
        for (auto& slot : slots) {
            if (slot.placed || !slot.weak) continue;
            if (m_claimed.count(slot.weak->first)) {
                slot.weak.reset();
                continue;
            }
            place(slot, slot.weak->first, slot.weak->second);
        }
    }

    void run_pass(std::uint32_t own) {
        std::unordered_map<std::uint32_t, const platform::ProcessEntry*> by_pid;
        std::unordered_map<std::uint32_t, std::uint32_t> parents;
        // by_pid points into this vector, so the maps are valid only for this pass.
        const auto processes = m_host.processes();
        for (const auto& p : processes) {
            by_pid[p.pid] = &p;
            // A parent pid of 0 is left out, so the walk in descends_from stops at such a process.
            if (p.parent_pid != 0) parents[p.pid] = p.parent_pid;
        }
        std::vector<WindowCandidate> candidates;
        for (const auto& window : m_windows.windows()) {
            // Windows of this process, and windows already placed for a slot, never become
            // candidates.
            if (window.pid == own || m_claimed.count(window.handle)) continue;
            std::string process_name, exe_stem;
            bool known = false;
            if (auto it = by_pid.find(window.pid); it != by_pid.end()) {
                known = true;
                process_name = lower(it->second->name);
                if (!it->second->executable.empty()) exe_stem = lower(file_stem(it->second->executable));
            }
            const std::string title = lower(window.title);
            // existed: the window was on screen before the apps were started.
            const bool existed = m_before.count(window.handle) > 0;
            for (std::size_t i = 0; i < slots.size(); ++i) {
                const auto& slot = slots[i];
                if (slot.placed) continue;
                const bool direct = slot.pid && *slot.pid == window.pid;
                const bool ancestor = slot.pid && !direct && descends_from(window.pid, *slot.pid, parents);
                const bool name_match =
                    known && std::any_of(slot.names.begin(), slot.names.end(), [&](const std::string& n) {
                        // A name matches the lower-cased process name as it is or with .exe
                        // appended, or the executable's stem, so notepad matches a process named
                        // notepad.exe.
                        return n == process_name || n + ".exe" == process_name || (!exe_stem.empty() && n == exe_stem);
                    });
                const bool title_match = !title.empty() && std::any_of(slot.names.begin(), slot.names.end(),
                                                                       [&](const std::string& n) {
                                                                           return title.find(n) != std::string::npos;
                                                                       });
                // The order sets the trust. The slot's pid scores 100 and a descendant of it 90. A
                // window that existed before start scores 30 on a name match and 0 even on a title
                // match. A new window scores 70 on a name match and 50 when its title contains a
                // name. A zero score makes no candidate.
                std::uint8_t score = 0;
                if (direct) {
                    score = 100;
                } else if (ancestor) {
                    score = 90;
                } else if (existed) {
                    score = name_match ? 30 : 0;
                } else if (name_match) {
                    score = 70;
                } else if (title_match) {
                    score = 50;
                }
                if (score != 0) candidates.push_back({window.handle, i, score});
            }
        }
        // The stable sort keeps windows of equal score in enumeration order, so the first listed
        // window wins a tie.
        std::stable_sort(candidates.begin(), candidates.end(), candidate_order);
        std::vector<std::optional<WindowCandidate>> got(slots.size());
        std::set<WindowHandle> taken;
        // Greedy from the highest score: each slot takes its first candidate, and each window goes
        // to at most one slot per pass. If window A scores 100 for slot 0 and 70 for slot 1, and
        // window B scores 70 for slot 1, then A goes to slot 0 and slot 1 skips A and takes B.
        for (const auto& c : candidates) {
            if (got[c.slot] || taken.count(c.window)) continue;
            got[c.slot] = c;
            taken.insert(c.window);
        }
        for (std::size_t i = 0; i < slots.size(); ++i) {
            auto& slot = slots[i];
            if (slot.placed || !got[i]) continue;
            if (got[i]->score >= k_strong) {
                place(slot, got[i]->window, got[i]->score);
            } else if (!slot.weak || slot.weak->second < got[i]->score) {
                slot.weak = std::pair{got[i]->window, got[i]->score};
            }
        }
    }

    WindowSystem& m_windows;
    PhaseHost& m_host;
    const std::vector<StartupApp>& m_apps;
    const std::set<WindowHandle>& m_before;
    // Windows already given to a slot; excluded from later scoring and checked again before a weak
    // placement.
    std::set<WindowHandle> m_claimed;
};

}  // namespace

// An app takes part when it has a layout, or when its state is not normal and its plan exists and
// is not a StartCommandPlan. An app beyond the end of plans takes part only with a layout.
std::vector<std::size_t> layout_app_indices(const std::vector<StartupApp>& apps, const std::vector<LaunchPlan>& plans) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const bool state = apps[i].window != WindowState::normal && i < plans.size() &&
                           !std::holds_alternative<StartCommandPlan>(plans[i]);
        if (apps[i].layout || state) out.push_back(i);
    }
    return out;
}

// Compares lower-cased forms but stores the first spelling as given.
void push_unique_ci(std::vector<std::string>& names, const std::string& text) {
    if (utf8::trim(text).empty()) return;
    const std::string key = lower(text);
    for (const auto& name : names) {
        if (lower(name) == key) return;
    }
    names.push_back(text);
}

// For a shell target, the names are the app's name and an id cut from the command: the text after
// the last backslash, up to the first underscore or exclamation mark, then after its last dot. For
// example Pub.Viewer_x1!Main gives Viewer. Otherwise the names are the file name, its stem and the
// app name, in that order.
std::vector<std::string> match_names(const StartupApp& app) {
    std::vector<std::string> names;
    if (is_shell_target(app.command)) {
        push_unique_ci(names, app.name);
        const auto slash = app.command.rfind('\\');
        std::string id = slash == std::string::npos ? app.command : app.command.substr(slash + 1);
        id = id.substr(0, id.find_first_of("_!"));
        const auto dot = id.rfind('.');
        push_unique_ci(names, dot == std::string::npos ? id : id.substr(dot + 1));
        return names;
    }
    push_unique_ci(names, file_name(app.command));
    push_unique_ci(names, file_stem(app.command));
    push_unique_ci(names, app.name);
    return names;
}

// Higher scores first; equal scores compare equal, which the stable sort relies on.
bool candidate_order(const WindowCandidate& a, const WindowCandidate& b) { return a.score > b.score; }

// Passes 0 to 7 pause 250 ms, passes 8 to 15 pause 500 ms, and later passes 1 s each.
std::chrono::milliseconds pass_pause(std::uint32_t pass) {
    if (pass < 8) return 250ms;
    if (pass < 16) return 500ms;
    return 1000ms;
}

void run_window_phase(WindowSystem& windows, PhaseHost& host, const std::vector<StartupApp>& apps,
                      const std::vector<LaunchPlan>& plans, const std::vector<std::optional<std::uint32_t>>& pids,
                      const std::set<WindowHandle>& before, ActivationReport& report) {
    host.show_progress("applying window layouts (waiting for apps to start)...");
    Phase phase(windows, host, apps, before);
    for (std::size_t index : layout_app_indices(apps, plans)) {
        LayoutSlot slot;
        slot.app_index = index;
        for (const auto& name : match_names(apps[index])) slot.names.push_back(lower(name));
        // A pid list shorter than the apps leaves the slot without a pid, so only a name or title
        // can match it, at 70 at most.
        slot.pid = index < pids.size() ? pids[index] : std::nullopt;
        phase.slots.push_back(std::move(slot));
    }
    phase.run();
    host.clear_progress();
    for (const auto& slot : phase.slots) {
        const std::string& name = apps[slot.app_index].name;
        switch (slot.outcome.kind) {
            case Outcome::not_tried: report.layout_failed.push_back({name, "window not found after 30s"}); break;
            case Outcome::failed: report.layout_failed.push_back({name, slot.outcome.error}); break;
            case Outcome::placed: {
                const auto s = slot.outcome.score;
                // The label follows the score: 90 or more marks a pid match, 70 to 89 gets no
                // label, and below 70, which covers weak matches, is marked heuristic.
                report.layout_applied.push_back(name + (s >= 90 ? " (pid)" : s >= 70 ? "" : " (heuristic)"));
                break;
            }
        }
    }
}

}  // namespace velk::asgard

namespace velk::asgard {

SystemPhaseHost::SystemPhaseHost(std::function<void(const std::string&)> show, std::function<void()> clear)
    : m_show(std::move(show)), m_clear(std::move(clear)) {}

// Refreshed on each call, so each pass sees processes started since the last one.
std::vector<platform::ProcessEntry> SystemPhaseHost::processes() { return m_table.refresh(); }
std::uint32_t SystemPhaseHost::own_pid() { return platform::current_process_id(); }
std::chrono::steady_clock::time_point SystemPhaseHost::now() { return std::chrono::steady_clock::now(); }
void SystemPhaseHost::sleep(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }
// A missing callback makes the progress calls do nothing.
void SystemPhaseHost::show_progress(const std::string& message) {
    if (m_show) m_show(message);
}
void SystemPhaseHost::clear_progress() {
    if (m_clear) m_clear();
}

}  // namespace velk::asgard
