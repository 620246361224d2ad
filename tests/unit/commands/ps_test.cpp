/*
 * Tests the process dashboard: the six-cell gauge text, sorting chosen by keys, keeping the
 * selection on the list, mapping key events to actions, and drawing a frame into an 80x20 buffer.
 * Keys are applied with handle_ps_key before refresh_dashboard, so the chosen sort is used when
 * the list is refreshed. draw_ps returns how many process rows it drew, and that count is checked
 * against the buffer height.
 */
#include "commands/ps.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velk::commands {
namespace {

using process_service::ProcessInfo;
using ui::KeyCode;
using ui::KeyEvent;
using ui::KeyKind;

// The memory field is taken in megabytes: 3072 * k_mb is drawn as "3072.0 MB".
constexpr float k_mb = 1;

// Six cells of eight steps each make 48 steps. For 0.2: 0.2 * 48 = 9.6, which rounds to 10, so one
// full block and "▂" (two eighths). Fractions above 1 fill every cell, and negatives and NaN leave
// all six cells blank.
TEST(GaugeText, Table) {
    struct Case {
        double fraction;
        std::string text;
    };
    const Case cases[] = {
        {0, "      "},         {0.5, "███   "},        {1, "██████"},        {2, "██████"},
        {-1, "      "},        {NAN, "      "},        {1.0 / 48, "▁     "}, {0.2, "█▂    "},  // 9.6 rounds to 10
        {1.0 / 96, "▁     "},  // 0.5 rounds away from zero
    };
    for (const Case& c : cases) EXPECT_EQ(gauge_text(c.fraction), c.text) << c.fraction;
}

// Each entry is name, pid, memory in MB and CPU percent.
std::vector<ProcessInfo> sample() {
    return {{"velk", 30, 100 * k_mb, 2}, {"code.exe", 10, 600 * k_mb, 150}, {"Code.exe", 20, 3072 * k_mb, 12},
            {"bash", 40, 100 * k_mb, 0}};
}

std::vector<std::uint32_t> pids(const ProcessDashboard& d) {
    std::vector<std::uint32_t> out;
    for (const auto& p : d.processes) out.push_back(p.pid);
    return out;
}

KeyEvent press(char32_t c) { return {ui::char_key(c), KeyKind::press}; }
KeyEvent press(KeyCode c) { return {ui::key(c), KeyKind::press}; }

// Default: memory, heaviest first (20, 10, then 30 and 40 tied at 100 MB). '1' sorts by pid, '2'
// by name byte-wise ("Code.exe" < "bash" < "code.exe" < "velk"), 'r' reverses that order, and '4'
// sorts by CPU, heaviest first (150, 12, 2, 0).
TEST(PsDashboard, SortColumnsAndReverse) {
    struct Case {
        std::vector<KeyEvent> keys;
        std::vector<std::uint32_t> order;
    };
    const Case cases[] = {
        {{}, {20, 10, 30, 40}},                      // memory, heaviest first; ties keep the table's order
        {{press('1')}, {10, 20, 30, 40}},
        {{press('2')}, {20, 40, 10, 30}},            // byte-wise: upper case first
        {{press('2'), press('r')}, {30, 10, 40, 20}},
        {{press('4')}, {10, 20, 30, 40}},
        {{press('R'), press('Q')}, {20, 10, 30, 40}},  // upper case R and Q do nothing
    };
    for (const Case& c : cases) {
        ProcessDashboard d;
        // Sorting keys never ask the caller to act, so each returns PsAction::none.
        for (const KeyEvent& k : c.keys) EXPECT_EQ(handle_ps_key(d, k), PsAction::none);
        refresh_dashboard(d, sample());
        EXPECT_EQ(pids(d), c.order);
        EXPECT_EQ(d.total, 4u);
    }
}

// The selection is clamped: up at 0 stays at 0, and five downs stop at the last index, 3.
TEST(PsDashboard, SelectionStaysOnTheList) {
    ProcessDashboard d;
    refresh_dashboard(d, sample());
    handle_ps_key(d, press(KeyCode::up));
    EXPECT_EQ(d.selected, 0u);
    for (int i = 0; i < 5; ++i) handle_ps_key(d, press(KeyCode::down));
    EXPECT_EQ(d.selected, 3u);
    // A shorter list pulls the selection back to its last row, index 1.
    refresh_dashboard(d, {{"a", 1, 1, 0}, {"b", 2, 1, 0}});
    EXPECT_EQ(d.selected, 1u);
    refresh_dashboard(d, {});
    EXPECT_EQ(d.selected, 1u);  // an empty list leaves it
}

TEST(PsDashboard, KillLeaveAndIgnoredKeys) {
    ProcessDashboard d;
    refresh_dashboard(d, sample());
    // All four processes fit in the drawn rows, so the selection may be killed.
    d.visible_rows = 4;
    // A press and the release the keyboard also reports: one kill.
    int kills = 0;
    // Only the press kind acts, so release and repeat events of the same key produce no second
    // kill.
    for (KeyEvent e : {press('k'), KeyEvent{ui::char_key('k'), KeyKind::release}, KeyEvent{ui::char_key('k'), KeyKind::repeat}}) {
        kills += handle_ps_key(d, e) == PsAction::kill;
    }
    EXPECT_EQ(kills, 1);
    // Upper case K also kills, unlike upper case R and Q for sorting and leaving.
    EXPECT_EQ(handle_ps_key(d, press('K')), PsAction::kill);
    EXPECT_EQ(handle_ps_key(d, press(KeyCode::interrupt)), PsAction::none);  // Ctrl+C leaves no view
    // A released 'q' is ignored; only the press leaves.
    EXPECT_EQ(handle_ps_key(d, {ui::char_key('q'), KeyKind::release}), PsAction::none);
    EXPECT_EQ(handle_ps_key(d, press('q')), PsAction::leave);
    EXPECT_EQ(handle_ps_key(d, press(KeyCode::escape)), PsAction::leave);

    // A selection below the drawn rows is never ended.
    d.selected = 3;
    d.visible_rows = 3;
    // A selection at or beyond visible_rows gives none, and so does an empty dashboard.
    EXPECT_EQ(handle_ps_key(d, press('k')), PsAction::none);
    ProcessDashboard empty;
    EXPECT_EQ(handle_ps_key(empty, press('k')), PsAction::none);
}

// Selection 1 highlights code.exe, the second row in memory order. Memory bars use the largest
// process as the full scale: 600/3072 * 48 ≈ 9.4, which rounds to 9, giving "█▁". CPU bars use
// 100% as the full scale: 12% gives 5.76, which rounds to 6, giving "▆", and 150% fills all six
// cells.
TEST(PsFrame, GoldenAndStyles) {
    ProcessDashboard d;
    refresh_dashboard(d, sample());
    d.selected = 1;
    ui::tui::Buffer buf({0, 0, 80, 20});
    EXPECT_EQ(draw_ps(buf, d), 4u);
    EXPECT_EQ(buf.text(),
              "                                                                                \n"
              " ╔════════════════════════════════════════════════════════════════════════════╗ \n"
              " ║ᛉ  HOST OF EINHERJAR  ·  warriors of the host                               ║ \n"
              " ║warriors  4    sort by  weight ▼                                            ║ \n"
              " ╚════════════════════════════════════════════════════════════════════════════╝ \n"
              " ╭ ⚔ warriors ────────────────────────────────────────────────────────────────╮ \n"
              " │rune       name                         weight               fury           │ \n"
              " │20         Code.exe                     ██████  3072.0 MB    ▆       12.0%  │ \n"
              " │10         code.exe                     █▁       600.0 MB    ██████ 150.0%  │ \n"
              " │30         velk                         ▂        100.0 MB    ▁        2.0%  │ \n"
              " │40         bash                         ▂        100.0 MB             0.0%  │ \n"
              " │                                                                            │ \n"
              " │                                                                            │ \n"
              " │                                                                            │ \n"
              " │                                                                            │ \n"
              " ╰────────────────────────────────────────────────────────────────────────────╯ \n"
              " ╭────────────────────────────────────────────────────────────────────────────╮ \n"
              " │  [↑↓] navigate  ·  [K] fell  ·  [1-4] sort  ·  [R] reverse  ·  [Q] leave   │ \n"
              " ╰────────────────────────────────────────────────────────────────────────────╯ \n"
              "                                                                                \n");
    // Column 42 lies in the memory gauge and column 63 in the CPU gauge, each coloured by its
    // value.
    auto fg_at = [&](int x, int y) { return buf.at(x, y).style.fg; };
    EXPECT_EQ(fg_at(42, 7), ui::Color::red);     // 3072 MB
    EXPECT_EQ(fg_at(42, 8), ui::Color::yellow);  // 600 MB
    EXPECT_EQ(fg_at(42, 9), ui::Color::green);   // 100 MB
    EXPECT_EQ(fg_at(63, 8), ui::Color::red);     // 150 %
    EXPECT_EQ(fg_at(63, 7), ui::Color::yellow);  // 12 %
    EXPECT_EQ(fg_at(63, 9), ui::Color::green);
    // The selected row gets a bold style with an RGB background, and the background spans the row
    // out to column 70.
    const auto& selected = buf.at(2, 8).style;
    ASSERT_TRUE(selected.bg_rgb.has_value());
    EXPECT_EQ(selected.bg_rgb->g, 40);
    EXPECT_EQ(selected.bg_rgb->b, 65);
    EXPECT_TRUE(selected.bold);
    EXPECT_TRUE(buf.at(70, 8).style.bg_rgb.has_value());
    EXPECT_FALSE(buf.at(2, 7).style.bg_rgb.has_value());
    // Unselected rows have no background, but their pid column still has an RGB foreground.
    EXPECT_TRUE(buf.at(2, 7).style.fg_rgb.has_value());  // the pid in muted

    // With every process under 64 MB the bars are measured against 64 MB.
    ProcessDashboard small;
    // 32 MB against the 64 MB floor is 0.5, so 24 of 48 steps: three full cells.
    refresh_dashboard(small, {{"tiny", 1, 32, 0}});
    ui::tui::Buffer b2({0, 0, 80, 20});
    draw_ps(b2, small);
    EXPECT_NE(b2.text().find("███       32.0 MB"), std::string::npos);
}

TEST(PsFrame, RowsThatDoNotFitAreLeftOut) {
    ProcessDashboard d;
    std::vector<ProcessInfo> many;
    // Thirty processes in a 20-row buffer: only the 8 rows between the table header and the box
    // border are drawn, and the rest are left out.
    for (std::uint32_t i = 1; i <= 30; ++i) many.push_back({"p", i, 1, 0});
    refresh_dashboard(d, many);
    ui::tui::Buffer buf({0, 0, 80, 20});
    EXPECT_EQ(draw_ps(buf, d), 8u);
}

}  // namespace
}  // namespace velk::commands
