/*
 * Runs a live process table in full screen. Each loop iteration takes a fresh process list, sorts
 * it into a ProcessDashboard, draws it, then waits for a key no longer than what is left of a 500
 * ms period. A key changes the dashboard's sort, order or selection, or asks to kill or leave.
 * draw_ps reports how many rows fit, and handle_ps_key uses that count from the previous frame to
 * allow a kill only on a visible row.
 */
#include "commands/ps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/palette.hpp"
#include "base/platform.hpp"
#include "ui/fullscreen.hpp"

namespace velk::commands {
namespace {

using namespace ui::tui;
using ui::Color;
using ui::Style;

// Nine levels of one cell, from empty to full in eighths; index k is k eighths filled.
constexpr const char* k_scale[9] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

const char* sort_label(ProcessSort s) {
    switch (s) {
        case ProcessSort::Pid: return "rune";
        case ProcessSort::Name: return "name";
        case ProcessSort::Memory: return "weight";
        case ProcessSort::Cpu: return "fury";
    }
    return "";
}

// Strictly above red is red, strictly above yellow is yellow, else green; with draw_ps's memory
// limits (2048, 512), 512 stays green and 513 turns yellow.
Style level(float value, float red, float yellow) {
    return ui::fg(value > red ? Color::red : value > yellow ? Color::yellow : Color::green);
}

}  // namespace

// Six cells of eight steps give 48 steps. For 0.5, n = 24: the first three cells take 8 each and
// the rest 0, giving three full blocks and three blanks. For 0.1, lround(4.8) = 5 fills only the
// first cell to ▅.
std::string gauge_text(double fraction) {
    if (std::isnan(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    long n = std::lround(fraction * 48);
    std::string out;
    for (int i = 0; i < 6; ++i) {
        long k = std::min(8L, n);
        out += k_scale[k];
        n -= k;
    }
    return out;
}

void refresh_dashboard(ProcessDashboard& dash, std::vector<process_service::ProcessInfo> processes) {
    using process_service::ProcessInfo;
    switch (dash.sort) {
        case ProcessSort::Pid:
            std::stable_sort(processes.begin(), processes.end(),
                             [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
            break;
        case ProcessSort::Name:
            std::stable_sort(processes.begin(), processes.end(),
                             [](const ProcessInfo& a, const ProcessInfo& b) { return a.name < b.name; });
            break;
        case ProcessSort::Memory:
            std::stable_sort(processes.begin(), processes.end(),
                             [](const ProcessInfo& a, const ProcessInfo& b) { return a.memory > b.memory; });
            break;
        case ProcessSort::Cpu:
            std::stable_sort(processes.begin(), processes.end(),
                             [](const ProcessInfo& a, const ProcessInfo& b) { return a.cpu > b.cpu; });
            break;
    }
    // Reversing after a stable sort also reverses the order of equal keys, not only the sort
    // direction.
    if (!dash.natural_order) std::reverse(processes.begin(), processes.end());
    dash.total = processes.size();
    dash.processes = std::move(processes);
    // A shrunken list pulls the selection onto its new last row; an empty list leaves selected as
    // it was.
    if (!dash.processes.empty() && dash.selected >= dash.processes.size()) dash.selected = dash.processes.size() - 1;
}

PsAction handle_ps_key(ProcessDashboard& dash, const ui::KeyEvent& event) {
    // Repeats and releases are ignored; only presses act.
    if (event.kind != ui::KeyKind::press) return PsAction::none;
    const ui::Key& k = event.key;
    switch (k.code) {
        case ui::KeyCode::up:
            if (dash.selected > 0) --dash.selected;
            return PsAction::none;
        case ui::KeyCode::down:
            // Written as selected + 1 so an empty list needs no size() - 1, which would wrap
            // around as unsigned.
            if (dash.selected + 1 < dash.processes.size()) ++dash.selected;
            return PsAction::none;
        case ui::KeyCode::escape: return PsAction::leave;
        case ui::KeyCode::character: break;
        default: return PsAction::none;
    }
    switch (k.ch) {
        case U'1': dash.sort = ProcessSort::Pid; break;
        case U'2': dash.sort = ProcessSort::Name; break;
        case U'3': dash.sort = ProcessSort::Memory; break;
        case U'4': dash.sort = ProcessSort::Cpu; break;
        case U'r': dash.natural_order = !dash.natural_order; break;
        case U'q': return PsAction::leave;
        case U'k':
        case U'K':
            // visible_rows comes from the last draw_ps, so a selection moved below the last drawn
            // row gives no kill.
            if (!dash.processes.empty() && dash.selected < dash.visible_rows) return PsAction::kill;
            break;
        default: break;
    }
    return PsAction::none;
}

std::size_t draw_ps(Buffer& buf, const ProcessDashboard& dash) {
    const Style gold = ui::fg(ui::palette::gold), muted = ui::fg(ui::palette::muted), sky = ui::fg(ui::palette::sky),
                violet = ui::fg(ui::palette::violet);
    auto bold = [](Style s) { return s.with_bold(); };
    auto italic = [](Style s) { return s.with_italic(); };
    std::vector<Rect> parts = split(inner(buf.area(), 1), Direction::vertical, {length(4), min(10), length(3)});

    Rect head = render(buf, parts[0], Block{Border::double_line, gold, {}});
    render(buf, head,
           Paragraph{{{span("ᛉ  HOST OF EINHERJAR", bold(gold)), span("  ·  warriors of the host", italic(muted))},
                      {span("warriors  ", muted), span(std::to_string(dash.total), bold(sky)),
                       span("    sort by  ", muted),
                       span(fmt::format("{} {}", sort_label(dash.sort), dash.natural_order ? "▼" : "▲"), bold(violet))}}});

    Rect body = render(buf, parts[1], Block{Border::rounded, muted, {span(" ⚔ warriors ", bold(gold))}});
    Table table;
    table.widths = {length(10), min(20), length(20), length(15)};
    table.header = {{span("rune")}, {span("name")}, {span("weight")}, {span("fury")}};
    table.header_style = bold(gold);
    // Gauges scale against the heaviest process but never below 64 MB, so a list of small
    // processes does not show full bars; 32 MB against 64 is half a gauge.
    float heaviest = 64;
    for (const auto& p : dash.processes) heaviest = std::max(heaviest, p.memory);
    // One line of the body's height goes to the header; a body of height 0 gives 0 rows, not a
    // negative count.
    std::size_t fits = static_cast<std::size_t>(std::max(0, body.height - 1));
    for (std::size_t i = 0; i < dash.processes.size() && i < fits; ++i) {
        const auto& p = dash.processes[i];
        table.rows.push_back(
            {{span(std::to_string(p.pid), muted)},
             {span(p.name, ui::fg(Color::white))},
             {span(fmt::format("{} {:>7.1f} MB", gauge_text(p.memory / heaviest), p.memory), level(p.memory, 2048, 512))},
             {span(fmt::format("{} {:>5.1f}%", gauge_text(p.cpu / 100.0), p.cpu), level(p.cpu, 50, 10))}});
    }
    table.highlighted = dash.selected;
    table.highlight = ui::bg(ui::Rgb{0, 40, 65}).with_bold();
    render(buf, body, table);

    Rect foot = render(buf, parts[2], Block{Border::rounded, muted, {}});
    render(buf, foot,
           Paragraph{{{span("[↑↓]", bold(sky)), span(" navigate  ·  ", muted), span("[K]", bold(ui::fg(Color::red))),
                       span(" fell  ·  ", muted), span("[1-4]", bold(violet)), span(" sort  ·  ", muted),
                       span("[R]", bold(violet)), span(" reverse  ·  ", muted), span("[Q]", bold(gold)),
                       span(" leave", muted)}},
                     Align::center});
    return table.rows.size();
}

void run_ps_command(CommandContext, cli::PsArgs) {
    using clock = std::chrono::steady_clock;
    static constexpr auto k_period = std::chrono::milliseconds(500);
    ui::run_full_screen([](ui::FullScreen& screen) {
        platform::ProcessTable table;
        ProcessDashboard dash;
        auto last_tick = clock::now();
        while (true) {
            refresh_dashboard(dash, process_service::list_processes(table));
            // Drawing records visible_rows, which the key handled later in this same iteration
            // relies on.
            screen.draw([&](Buffer& buf) { dash.visible_rows = draw_ps(buf, dash); });
            auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - last_tick);
            // Waits only the remainder of the current period: a key 200 ms after the tick leaves
            // 300 ms for the next read.
            auto wait = std::max(std::chrono::milliseconds(0), k_period - since);
            if (auto key = screen.read(static_cast<int>(wait.count()))) {
                PsAction action = handle_ps_key(dash, *key);
                if (action == PsAction::leave) return;
                if (action == PsAction::kill) {
                    try {
                        // dash.processes was refreshed just before the frame on which this key was
                        // pressed, so the pid is the one the highlighted row showed.
                        process_service::kill(dash.processes[dash.selected].pid);
                    } catch (const std::exception&) {  // the process simply stays in the list
                    }
                }
            }
            // last_tick moves only once a full period has passed, so key presses in between do not
            // stretch the refresh interval.
            if (clock::now() - last_tick >= k_period) last_tick = clock::now();
        }
    });
}

}  // namespace velk::commands
