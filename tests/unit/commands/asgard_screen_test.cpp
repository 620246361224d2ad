/*
 * Checks what draw_asgard paints into a ui::tui::Buffer for a given AsgardScreen, mostly by
 * comparing whole text frames and sometimes single rows or cell styles. sample builds a
 * two-profile screen whose apps cover each kind of layout. frame draws it against the fixed clock
 * k_now, so the "ago" labels in the recent list never shift. cell_of turns a text match in the
 * painted lines back into a cell, so style checks can read the colours at the start of that text.
 */
#include <gtest/gtest.h>

#include "commands/asgard_selector.hpp"
#include "support/test_support.hpp"
#include "utils/time.hpp"

namespace velk::commands {
namespace {

using namespace std::chrono_literals;

// Every recent entry is stamped relative to this fixed instant, and the same instant is passed to
// draw_asgard as "now", so the ages in the frames are exact.
const auto k_now = std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1));

// The time is cast to UtcTime::duration because that is what RecentEntry stores. An ago of 2h is
// later drawn as "2h ago".
asgard::RecentEntry recent(std::string name, std::chrono::system_clock::duration ago) {
    return {std::move(name), std::chrono::time_point_cast<UtcTime::duration>(k_now - ago)};
}

AsgardScreen sample() {
    asgard::Profile work;
    work.name = "work";
    work.description = "daily grind";
    // LONG is 39 characters and WHOLE is 38. The frames show WHOLE in full but cut LONG to 37
    // characters plus "…", so 38 characters is the most a value shows uncut.
    work.env = {{"EDITOR", "code"}, {"LONG", std::string(37, 'a') + "bc"}, {"WHOLE", std::string(38, 'w')}};
    // Each app uses a different layout kind. A targeted preset names its monitor ("Snap Left ·
    // Monitor 2"). A bare preset is drawn with Monitor 1. Bounds are drawn as "10,-5 800×600". A
    // maximized window is tagged [max], a minimized one [min], and a normal one gets no tag.
    asgard::StartupApp term{"Terminal", "wt.exe", {"-p", "dev"}, {}, asgard::WindowState::maximized,
                            asgard::TargetedPreset{asgard::LayoutPreset::snap_left, 2}};
    asgard::StartupApp notes{"Notes", "notepad.exe", {}, {}, asgard::WindowState::minimized, asgard::LayoutPreset::top_half};
    asgard::StartupApp paint{"Paint", "mspaint.exe", {}, {}, asgard::WindowState::normal, asgard::LayoutBounds{10, -5, 800, 600}};
    work.startup_apps = {term, notes, paint};
    work.browser_urls = {{"Docs", "https://docs.example.com/guide"}};
    work.vscode_workspace = "C:\\src\\work.code-workspace";
    asgard::Profile play;
    play.name = "play";
    AsgardScreen s;
    // The list order is the drawing order, so index 0 is play and index 1 is work. That is why
    // tests set selected = 1 to show work's scroll.
    s.profiles = {{"play", play}, {"work", work}};
    // Three days is drawn as "3d ago", so ages of a day or more are shown in days.
    s.recent = {recent("work", 2h), recent("play", 3 * 24h)};
    return s;
}

// Draws into a buffer that starts at the origin, so the returned text holds exactly rows lines of
// columns cells each.
std::string frame(const AsgardScreen& s, int columns = 100, int rows = 34) {
    ui::tui::Buffer buf({0, 0, columns, rows});
    draw_asgard(buf, buf.area(), s, k_now);
    return buf.text();
}

// Finds the nth line (0-based) whose text contains text. The post-decrement is only reached on
// lines that match, so non-matching lines never use up the count. Throws if no line matches.
const ui::tui::Cell& cell_of(const ui::tui::Buffer& buf, std::string_view text, int nth_line_hit = 0) {
    const auto lines = buf.lines();
    for (int y = 0; y < static_cast<int>(lines.size()); ++y) {
        const auto at = lines[static_cast<std::size_t>(y)].find(text);
        if (at == std::string::npos || nth_line_hit-- > 0) continue;
        // Columns, not bytes: count the cells before the hit.
        int x = 0;
        // Walks the cells from the left and strips each cell's symbol bytes off the text before
        // the hit. A three-byte glyph such as "│" therefore counts as one column. A cell with an
        // empty symbol strips nothing but still advances x. The loop stops once the prefix is used
        // up, leaving x on the cell where the match starts.
        for (std::string_view before = std::string_view(lines[static_cast<std::size_t>(y)]).substr(0, at); x < buf.area().width; ++x) {
            if (before.empty()) break;
            const std::string& sym = buf.at(x, y).symbol;
            before.remove_prefix(std::min(before.size(), sym.empty() ? 0 : sym.size()));
        }
        // Returns the cell where the match begins, so style checks see only the first character of
        // the searched text.
        return buf.at(x, y);
    }
    throw std::runtime_error("not on the frame: " + std::string(text));
}

// No realm is active, so the header shows "○ no realm bound" and the footer has no [X] unbind
// hint. With 40 rows the scroll has room for all four sections of work, including the VS Code
// workspace.
TEST(AsgardFrame, UnboundWithAppsOfEveryLayout) {
    AsgardScreen s = sample();
    s.selected = 1;
    EXPECT_EQ(frame(s, 100, 40),
        "╔ ᚨ ASGARD ════════════════════════════════════════════════════════════════════════════════════════╗\n"
        "║       ◇    ╲│╱    ◇    ╲│╱    ◇                                                                  ║\n"
        "║        ╲│╱    │    ╲│╱                                                                           ║\n"
        "║         │     │     │     ASGARD  —  developer profile realm                                     ║\n"
        "║       ═╧═════╧═════╧═                                                                            ║\n"
        "║          ╲   │   ╱           Yggdrasil — the world tree                                          ║\n"
        "║       ○ no realm bound    realms in Asgard: 2                                                    ║\n"
        "║                                                                                                  ║\n"
        "╚══════════════════════════════════════════════════════════════════════════════════════════════════╝\n"
        "╭ ᛞ realms ────────────────────────────╮╭ ◈ wisdom scroll ─────────────────────────────────────────╮\n"
        "│  play  apps:0 · urls:0               ││○ work                                                    │\n"
        "│  work  — daily grind  apps:3 · urls:1││daily grind                                               │\n"
        "│                                      ││                                                          │\n"
        "│                                      ││ ᚱ runes (env vars)  (3)                                  │\n"
        "│                                      ││  EDITOR = code                                           │\n"
        "│                                      ││  LONG = aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…           │\n"
        "│                                      ││  WHOLE = wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww          │\n"
        "│                                      ││                                                          │\n"
        "│                                      ││ ⚒ warriors (startup apps)  (3)                           │\n"
        "│                                      ││  1. Terminal  wt.exe -p dev  [max]                       │\n"
        "│                                      ││       ⊞ Snap Left · Monitor 2                            │\n"
        "│                                      ││  2. Notes  notepad.exe  [min]                            │\n"
        "│                                      ││       ⊞ Top Half · Monitor 1                             │\n"
        "│                                      ││  3. Paint  mspaint.exe                                   │\n"
        "│                                      ││       ⊞ Bounds 10,-5 800×600                             │\n"
        "│                                      ││                                                          │\n"
        "│                                      ││ ⌒ ravens (browser urls)  (1)                             │\n"
        "│                                      ││  1. Docs  https://docs.example.com/guide                 │\n"
        "│                                      ││                                                          │\n"
        "╰──────────────────────────────────────╯│ ◇ VS Code workspace  (1)                                 │\n"
        "╭ ⌘ recent bindings ───────────────────╮│  C:\\src\\work.code-workspace                              │\n"
        "│· work  2h ago                        ││                                                          │\n"
        "│· play  3d ago                        ││                                                          │\n"
        "│                                      ││                                                          │\n"
        "│                                      ││                                                          │\n"
        "│                                      ││                                                          │\n"
        "╰──────────────────────────────────────╯╰──────────────────────────────────────────────────────────╯\n"
        "╭──────────────────────────────────────────────────────────────────────────────────────────────────╮\n"
        "│         [↑↓] navigate  [Enter] bind  [N] new  [E] edit  [D] delete  [?] help  [Q] leave          │\n"
        "╰──────────────────────────────────────────────────────────────────────────────────────────────────╯\n");
}

// tick 4 gives glyph index (4 / 3) % 4 = 1, so the header shows "◈" instead of "◇". With work
// active, the header names it, both lists mark it with "●", and the footer gains [X] unbind.
TEST(AsgardFrame, BoundWithStatusAndOnlyFiveRecent) {
    AsgardScreen s = sample();
    s.active = "work";
    s.status = "realm spared";
    s.tick = 4;
    // This makes seven recent entries in all, but only five rows are drawn: work, play, old0,
    // old1, old2. A 10 minute age is drawn as "10m ago". selected stays 0, so the scroll shows
    // play's empty sections as "(none)".
    for (int i = 0; i < 5; ++i) s.recent.push_back(recent("old" + std::to_string(i), 10min));
    EXPECT_EQ(frame(s, 110, 28),
        "╔ ᚨ ASGARD ══════════════════════════════════════════════════════════════════════════════════════════════════╗\n"
        "║       ◈    ╲│╱    ◈    ╲│╱    ◈                                                                            ║\n"
        "║        ╲│╱    │    ╲│╱                                                                                     ║\n"
        "║         │     │     │     ASGARD  —  developer profile realm                                               ║\n"
        "║       ═╧═════╧═════╧═                                                                                      ║\n"
        "║          ╲   │   ╱           Yggdrasil — the world tree                                                    ║\n"
        "║       ● bound realm  work    realms in Asgard: 2                                                           ║\n"
        "║                                                                                                            ║\n"
        "╚════════════════════════════════════════════════════════════════════════════════════════════════════════════╝\n"
        "╭ ᛞ realms ────────────────────────────────╮╭ ◈ wisdom scroll ───────────────────────────────────────────────╮\n"
        "│  play  apps:0 · urls:0                   ││○ play                                                          │\n"
        "│● work  — daily grind  apps:3 · urls:1 · v││                                                                │\n"
        "│                                          ││ ᚱ runes (env vars)  (0)                                        │\n"
        "│                                          ││    (none)                                                      │\n"
        "│                                          ││                                                                │\n"
        "│                                          ││ ⚒ warriors (startup apps)  (0)                                 │\n"
        "│                                          ││    (none)                                                      │\n"
        "╰──────────────────────────────────────────╯│                                                                │\n"
        "╭ ⌘ recent bindings ───────────────────────╮│ ⌒ ravens (browser urls)  (0)                                   │\n"
        "│● work  2h ago                            ││    (none)                                                      │\n"
        "│· play  3d ago                            ││                                                                │\n"
        "│· old0  10m ago                           ││ ◇ VS Code workspace  (0)                                       │\n"
        "│· old1  10m ago                           ││    (none)                                                      │\n"
        "│· old2  10m ago                           ││                                                                │\n"
        "╰──────────────────────────────────────────╯╰────────────────────────────────────────────────────────────────╯\n"
        "╭────────────────────────────────────────────────────────────────────────────────────────────────────────────╮\n"
        "│ realm spared   [↑↓] navigate  [Enter] bind  [N] new  [E] edit  [D] delete  [X] unbind  [?] help  [Q] leave │\n"
        "╰────────────────────────────────────────────────────────────────────────────────────────────────────────────╯\n");
}

// The help popup is painted over the body and cuts through the panels beneath it. The footer is
// replaced by the close hint, and the bindings line is not shown.
TEST(AsgardFrame, HelpPopup) {
    AsgardScreen s = sample();
    s.overlay = AsgardOverlay::help;
    EXPECT_EQ(frame(s, 100, 34),
        "╔ ᚨ ASGARD ════════════════════════════════════════════════════════════════════════════════════════╗\n"
        "║       ◇    ╲│╱    ◇    ╲│╱    ◇                                                                  ║\n"
        "║        ╲│╱    │    ╲│╱                                                                           ║\n"
        "║         │     │     │     ASGARD  —  developer profile realm                                     ║\n"
        "║       ═╧═════╧═════╧═                                                                            ║\n"
        "║          ╲   │   ╱           Yggdrasil — the world tree                                          ║\n"
        "║       ○ no realm bo╔ ◈ scroll of bindings ══════════════════════════════════╗                    ║\n"
        "║                    ║ᚨ  Asgard — keybindings                                 ║                    ║\n"
        "╚════════════════════║                                                        ║════════════════════╝\n"
        "╭ ᛞ realms ──────────║      ↑↓  /  j k   navigate realms                      ║────────────────────╮\n"
        "│  play  apps:0 · url║         g  /  G   first realm / last realm             ║                    │\n"
        "│  work  — daily grin║           Enter   bind the highlighted realm           ║                    │\n"
        "│                    ║               N   forge a new realm (wizard)           ║                    │\n"
        "│                    ║               E   edit the highlighted realm           ║                    │\n"
        "│                    ║               D   dissolve the highlighted realm       ║                    │\n"
        "│                    ║               X   unbind the active realm              ║                    │\n"
        "│                    ║        ?  /  F1   toggle this scroll                   ║                    │\n"
        "│                    ║       Q  /  Esc   leave Asgard                         ║                    │\n"
        "│                    ║                                                        ║                    │\n"
        "│                    ║press any key to close                                  ║                    │\n"
        "│                    ║                                                        ║                    │\n"
        "│                    ║                                                        ║                    │\n"
        "│                    ║                                                        ║                    │\n"
        "╰────────────────────║                                                        ║                    │\n"
        "╭ ⌘ recent bindings ─║                                                        ║                    │\n"
        "│· work  2h ago      ╚════════════════════════════════════════════════════════╝                    │\n"
        "│· play  3d ago                        ││                                                          │\n"
        "│                                      ││                                                          │\n"
        "│                                      ││                                                          │\n"
        "│                                      ││                                                          │\n"
        "╰──────────────────────────────────────╯╰──────────────────────────────────────────────────────────╯\n"
        "╭──────────────────────────────────────────────────────────────────────────────────────────────────╮\n"
        "│                               scroll of bindings — [any key] close                               │\n"
        "╰──────────────────────────────────────────────────────────────────────────────────────────────────╯\n");
}

TEST(AsgardFrame, DissolveQuestionAndEmptyStore) {
    AsgardScreen s = sample();
    s.selected = 1;
    s.overlay = AsgardOverlay::confirm_dissolve;
    s.status = "realm spared";  // the question takes the whole footer
    // A default buffer is used only to give lines its type. The inner block then draws the
    // dissolve question into a 100×24 buffer.
    auto lines = ui::tui::Buffer().lines();
    {
        ui::tui::Buffer buf({0, 0, 100, 24});
        draw_asgard(buf, buf.area(), s, k_now);
        lines = buf.lines();
    }
    // In a 24-row buffer the footer fills rows 21 to 23, so row 22 holds its text. The question
    // names the selected realm, work.
    EXPECT_EQ(lines[22], "│                        dissolve realm `work`?  [Y] confirm  [N/Esc] spare                        │");

    ui::tui::Buffer buf({0, 0, 100, 24});
    // A default AsgardScreen has no profiles and no recent entries. The header counts 0 realms,
    // and each panel shows its empty-state text instead of rows.
    draw_asgard(buf, buf.area(), AsgardScreen{}, k_now);
    lines = buf.lines();
    EXPECT_EQ(lines[6], "║       ○ no realm bound    realms in Asgard: 0                                                    ║");
    EXPECT_EQ(lines[10], "│no realms forged yet                  ││     the scroll lies blank — forge a realm to fill it     │");
    EXPECT_EQ(lines[11], "│                                      ││                                                          │");
    EXPECT_EQ(lines[12], "│press [N] to forge your first one     ││                                                          │");
    EXPECT_EQ(lines[16], "│     no realm has been bound yet      ││                                                          │");
    // The empty-list message is yellow. Since there is no row to select, it has no background
    // colour.
    EXPECT_EQ(cell_of(buf, "no realms").style.fg, ui::Color::yellow);
    EXPECT_FALSE(cell_of(buf, "no realms").style.bg_rgb);  // nothing to highlight
    EXPECT_TRUE(cell_of(buf, "press [N]").style.italic);
}

// The glyph comes from (tick / 3) % 4, so it changes every three ticks and repeats every twelve.
// For example, tick 7 gives index 2 ("◇") and tick 10 gives index 3 ("·"). Running 24 ticks covers
// two full cycles.
TEST(AsgardFrame, HeaderGlyphTurnsEveryThreeTicks) {
    const std::string glyphs[] = {"◇", "◈", "◇", "·"};
    for (std::uint64_t tick = 0; tick < 24; ++tick) {
        AsgardScreen s;
        s.tick = tick;
        ui::tui::Buffer buf({0, 0, 80, 24});
        draw_asgard(buf, buf.area(), s, k_now);
        const std::string& g = glyphs[(tick / 3) % 4];
        EXPECT_TRUE(buf.lines()[1].starts_with("║       " + g + "    ╲│╱    " + g + "    ╲│╱    " + g + " ")) << tick;
    }
}

// The list shows the first rows no matter which row is selected. realm0 to realm3 are drawn, while
// realm4 and the selected realm11 are not. The scroll panel still describes realm11.
TEST(AsgardFrame, RowsBeyondTheListAreNotShownEvenWhenSelected) {
    AsgardScreen s;
    for (int i = 0; i < 12; ++i) {
        asgard::Profile p;
        p.name = "realm" + std::to_string(i);
        s.profiles.push_back({p.name, p});
    }
    s.selected = 11;
    ui::tui::Buffer buf({0, 0, 100, 24});  // the list shows four rows
    draw_asgard(buf, buf.area(), s, k_now);
    const std::string text = buf.text();
    // The two leading spaces mark an unselected, unbound row, which is how the list rows are
    // matched here.
    EXPECT_NE(text.find("│  realm3  apps:0"), std::string::npos);
    EXPECT_EQ(text.find("│  realm4  apps:0"), std::string::npos);
    EXPECT_EQ(text.find("realm11  apps"), std::string::npos);
    EXPECT_NE(text.find("○ realm11"), std::string::npos);  // its scroll is shown
}

TEST(AsgardFrame, Styles) {
    AsgardScreen s = sample();
    s.active = "work";
    s.selected = 1;
    s.status = "realm spared";
    // At 120 columns the scroll is wide enough to show the "(bound)" tag after work's name, which
    // the 100-column frames never reach.
    ui::tui::Buffer buf({0, 0, 120, 40});
    draw_asgard(buf, buf.area(), s, k_now);
    const ui::Rgb green{120, 220, 150}, blue{120, 175, 255}, grey{110, 110, 130}, gold{255, 196, 87},
        purple{176, 137, 255}, ground{40, 40, 65};
    // Compares the RGB foreground component by component. A style with no RGB foreground never
    // matches.
    auto rgb = [](const ui::Style& st, ui::Rgb c) {
        return st.fg_rgb && st.fg_rgb->r == c.r && st.fg_rgb->g == c.g && st.fg_rgb->b == c.b;
    };
    // Same comparison for the RGB background. This is how the selection ground is detected.
    auto on = [](const ui::Style& st, ui::Rgb c) {
        return st.bg_rgb && st.bg_rgb->r == c.r && st.bg_rgb->g == c.g && st.bg_rgb->b == c.b;
    };
    // The selected, bound row keeps its colours, bold, on the selection's ground.
    const auto& bound_name = cell_of(buf, "work  — daily").style;
    EXPECT_TRUE(rgb(bound_name, green) && bound_name.bold && on(bound_name, ground));
    // This text is found on the list row, so its first cell is the description on the selection
    // ground.
    const auto& description = cell_of(buf, "daily grind  apps").style;
    EXPECT_TRUE(description.fg == ui::Color::white && description.bold && on(description, ground));
    const auto& counts = cell_of(buf, "apps:3").style;
    EXPECT_TRUE(rgb(counts, grey) && on(counts, ground));
    // play is neither selected nor bound. It is blue and bold, with no background colour at all.
    const auto& other = cell_of(buf, "play  apps").style;
    EXPECT_TRUE(rgb(other, blue) && other.bold && !other.bg_rgb);
    // Header: the bound name, the title on gold.
    EXPECT_TRUE(rgb(cell_of(buf, "work    realms").style, green));
    // The title cell is the first one after the "ᚨ" rune in the top border, drawn black on gold.
    const auto& title = cell_of(buf, "ASGARD ═").style;
    EXPECT_TRUE(title.fg == ui::Color::black && on(title, gold) && title.bold);
    // Scroll: the name in gold, a value in white, the layout in purple italic.
    const auto& scroll_name = cell_of(buf, "work  (bound)").style;
    EXPECT_TRUE(rgb(scroll_name, gold) && scroll_name.bold);
    EXPECT_TRUE(rgb(cell_of(buf, "(bound)").style, green));
    // The first line containing "aaaa" is LONG's value in the scroll, since no earlier row has
    // four a's in a row.
    EXPECT_EQ(cell_of(buf, "aaaa").style.fg, ui::Color::white);
    const auto& layout = cell_of(buf, "Snap Left").style;
    EXPECT_TRUE(rgb(layout, purple) && layout.italic);
    // The leading spaces pick out the [max] tag after Terminal's command. Its first cell is a
    // space, which still carries the grey colour.
    EXPECT_TRUE(rgb(cell_of(buf, "  [max]").style, grey));
    // Footer: the status in gold italic, a hint in blue bold.
    const auto& status = cell_of(buf, "realm spared").style;
    EXPECT_TRUE(rgb(status, gold) && status.italic);
    // The hint's first cell is "[", so this checks that the key brackets share the hint's blue
    // bold style.
    const auto& hint = cell_of(buf, "[X] unbind").style;
    EXPECT_TRUE(rgb(hint, blue) && hint.bold);
}
}  // namespace
}  // namespace velk::commands
