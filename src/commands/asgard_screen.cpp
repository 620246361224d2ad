// The selector's frame: header with the world tree, the realm list, the
// recent bindings, the details of the highlighted realm ("wisdom scroll"), a
// footer of key hints and the help popup on top. Every frame is built afresh
// from the AsgardScreen.
#include <fmt/format.h>

#include "commands/asgard_selector.hpp"
#include "ui/palette.hpp"
#include "ui/width.hpp"
#include "utils/relative_time.hpp"

namespace velk::commands {
namespace {

using namespace ui::tui;
using ui::Color;
using ui::Style;
namespace palette = ui::palette;

// A fixed green used for bound realms, plus the background of the selected row.
constexpr ui::Rgb k_green{120, 220, 150};
constexpr ui::Rgb k_selected_ground{40, 40, 65};

Style gold() { return ui::fg(palette::gold); }
Style blue() { return ui::fg(palette::sky); }
Style green() { return ui::fg(k_green); }
Style grey() { return ui::fg(palette::muted); }
Style purple() { return ui::fg(palette::violet); }
Style white() { return ui::fg(Color::white); }
Style bold(Style s) { return s.with_bold(); }
Style italic(Style s) { return s.with_italic(); }
// Black bold text on a gold background, used for the titles of the double-bordered header and help
// boxes.
Style on_gold() {
    Style s = ui::fg(Color::black).with_bold();
    s.bg_rgb = palette::gold;
    return s;
}

// An empty title gives a Block whose title line has no spans, rather than a single empty span.
Block box(Border border, Style border_style, std::string title, Style title_style) {
    Line t;
    if (!title.empty()) t.push_back(span(std::move(title), title_style));
    return Block{border, border_style, std::move(t)};
}

// A realm counts as bound only when active is set and equals its name; with no active realm,
// nothing is bound.
bool is_bound(const AsgardScreen& s, const std::string& name) { return s.active && *s.active == name; }

Span hint_span(std::string_view key, std::string_view description) {
    return span(fmt::format("[{}] {}", key, description), bold(blue()));
}

void section_heading(std::vector<Line>& lines, std::string_view glyph, std::string_view title, std::size_t count) {
    lines.push_back({span(fmt::format(" {} ", glyph), bold(gold())), span(std::string(title), bold(gold())),
                     span(fmt::format("  ({})", count), grey())});
}

void none_line(std::vector<Line>& lines) { lines.push_back({span("    (none)", italic(grey()))}); }

// A plain preset always targets Monitor 1, and a targeted preset names its own monitor. Any other
// layout is drawn as bounds, e.g. x=10, y=20, 800×600 gives "Bounds 10,20 800×600".
std::string layout_text(const asgard::WindowLayout& layout) {
    if (const auto* preset = std::get_if<asgard::LayoutPreset>(&layout)) {
        return fmt::format("{} · Monitor 1", asgard::preset_label(*preset));
    }
    if (const auto* targeted = std::get_if<asgard::TargetedPreset>(&layout)) {
        return fmt::format("{} · Monitor {}", asgard::preset_label(targeted->preset), targeted->monitor);
    }
    const auto& b = std::get<asgard::LayoutBounds>(layout);
    return fmt::format("Bounds {},{} {}×{}", b.x, b.y, b.width, b.height);
}

void draw_header(Buffer& buf, Rect area, const AsgardScreen& s) {
    Rect in = render(buf, area, box(Border::double_line, gold(), " ᚨ ASGARD ", on_gold()));
    static constexpr std::string_view k_glyphs[] = {"◇", "◈", "◇", "·"};
    // Each glyph holds for three ticks: ticks 0–2 show "◇", 3–5 "◈", 6–8 "◇", 9–11 "·", and then
    // the cycle repeats.
    const std::string_view g = k_glyphs[(s.tick / 3) % 4];
    // Counts the profiles that loaded, which excludes names that failed to read.
    const std::string count = fmt::format("    realms in Asgard: {}", s.profiles.size());
    Line bound_line;
    if (s.active) {
        bound_line = {span("       ● bound realm  ", grey()), span(*s.active, bold(green())), span(count, italic(grey()))};
    } else {
        bound_line = {span("       ○ no realm bound", grey()), span(count, italic(grey()))};
    }
    render(buf, in,
           Paragraph{{{span(fmt::format("       {0}    ╲│╱    {0}    ╲│╱    {0}", g), bold(gold()))},
                      {span("        ╲│╱    │    ╲│╱", gold())},
                      {span("         │     │     │     ", gold()), span("ASGARD", bold(gold())),
                       span("  —  developer profile realm", italic(blue()))},
                      {span("       ═╧═════╧═════╧═       ", purple())},
                      {span("          ╲   │   ╱           Yggdrasil — the world tree", italic(grey()))},
                      std::move(bound_line)}});
}

void draw_realms(Buffer& buf, Rect area, const AsgardScreen& s) {
    Rect in = render(buf, area, box(Border::rounded, blue(), " ᛞ realms ", bold(gold())));
    List list;
    if (s.profiles.empty()) {
        // Three placeholder rows, the middle one empty, with a hint to press N.
        list.items = {{{span("no realms forged yet", ui::fg(Color::yellow))}, {}},
                      {{}, {}},
                      {{span("press [N] to forge your first one", italic(grey()))}, {}}};
        render(buf, in, list);
        return;
    }
    Style selected = white().with_bold();
    selected.bg_rgb = k_selected_ground;
    // Only the row at index s.selected gets the selected style; the others get a default Style.
    for (std::size_t i = 0; i < s.profiles.size(); ++i) {
        const asgard::Profile& p = s.profiles[i].profile;
        const bool bound = is_bound(s, p.name);
        Line line{bound ? span("● ", green()) : span("  ", grey()), span(p.name, bound ? bold(green()) : bold(blue()))};
        if (!p.description.empty()) {
            line.push_back(span("  — ", grey()));
            line.push_back(span(p.description, white()));
        }
        // E.g. two apps, one URL and a workspace give "  apps:2 · urls:1 · vscode".
        line.push_back(span(fmt::format("  apps:{} · urls:{}{}", p.startup_apps.size(), p.browser_urls.size(),
                                        p.vscode_workspace ? " · vscode" : ""),
                            grey()));
        // The row keeps its pieces' colours on the selection's ground.
        list.items.push_back({std::move(line), i == s.selected ? selected : Style{}});
    }
    render(buf, in, list);
}

void draw_recent(Buffer& buf, Rect area, const AsgardScreen& s, std::chrono::system_clock::time_point now) {
    Rect in = render(buf, area, box(Border::rounded, grey(), " ⌘ recent bindings ", bold(gold())));
    if (s.recent.empty()) {
        render(buf, in, Paragraph{{{span("no realm has been bound yet", italic(grey()))}}, Align::center});
        return;
    }
    std::vector<Line> lines;
    // Shows at most five entries, in the order they are stored.
    for (std::size_t i = 0; i < s.recent.size() && i < 5; ++i) {
        const asgard::RecentEntry& e = s.recent[i];
        const bool bound = is_bound(s, e.name);
        // Casts to system_clock's own duration so relative_time receives a time point of the same
        // type as now.
        const auto at = std::chrono::time_point_cast<std::chrono::system_clock::duration>(e.activated_at);
        lines.push_back({bound ? span("● ", green()) : span("· ", grey()),
                         span(e.name, bound ? bold(green()) : bold(blue())),
                         span("  " + relative_time(at, now), grey())});
    }
    render(buf, in, Paragraph{std::move(lines)});
}

// Builds four sections (env, startup apps, URLs, workspace), each with a heading that shows its
// count and "(none)" when empty. Values are truncated to fixed widths: 38 for env values, 30 for a
// command, 40 for URLs and 50 for the workspace.
std::vector<Line> scroll_lines(const AsgardScreen& s, const asgard::Profile& p) {
    std::vector<Line> lines;
    const bool bound = is_bound(s, p.name);
    Line title{bound ? span("● ", green()) : span("○ ", grey()), span(p.name, bold(gold()))};
    if (bound) title.push_back(span("  (bound)", green()));
    lines.push_back(std::move(title));
    if (!p.description.empty()) lines.push_back({span(p.description, italic(white()))});

    lines.emplace_back();
    section_heading(lines, "ᚱ", "runes (env vars)", p.env.size());
    for (const auto& [key, value] : p.env) {
        lines.push_back({span("  "), span(key, bold(blue())), span(" = ", grey()), span(truncate_to_width(value, 38), white())});
    }
    if (p.env.empty()) none_line(lines);

    lines.emplace_back();
    section_heading(lines, "⚒", "warriors (startup apps)", p.startup_apps.size());
    for (std::size_t i = 0; i < p.startup_apps.size(); ++i) {
        const asgard::StartupApp& app = p.startup_apps[i];
        std::string command = "  " + truncate_to_width(app.command, 30);
        // The arguments are appended after the command is truncated, so their length is not
        // limited.
        for (const auto& arg : app.args) command += " " + arg;
        // {:>2} right-aligns the number, so the first app shows " 1. " and the tenth "10. ",
        // keeping names in one column.
        Line line{span(fmt::format(" {:>2}. ", i + 1), grey()), span(app.name, bold(blue())), span(command, white())};
        if (app.window == asgard::WindowState::minimized) line.push_back(span("  [min]", grey()));
        if (app.window == asgard::WindowState::maximized) line.push_back(span("  [max]", grey()));
        lines.push_back(std::move(line));
        if (app.layout) {
            lines.push_back({span("       "), span("⊞ ", purple()), span(layout_text(*app.layout), italic(purple()))});
        }
    }
    if (p.startup_apps.empty()) none_line(lines);

    lines.emplace_back();
    section_heading(lines, "⌒", "ravens (browser urls)", p.browser_urls.size());
    for (std::size_t i = 0; i < p.browser_urls.size(); ++i) {
        const asgard::BrowserEntry& url = p.browser_urls[i];
        lines.push_back({span(fmt::format(" {:>2}. ", i + 1), grey()), span(url.name, bold(purple())),
                         span("  " + truncate_to_width(url.url, 40), grey())});
    }
    if (p.browser_urls.empty()) none_line(lines);

    lines.emplace_back();
    section_heading(lines, "◇", "VS Code workspace", p.vscode_workspace ? 1 : 0);
    if (p.vscode_workspace) {
        lines.push_back({span("  " + truncate_to_width(*p.vscode_workspace, 50), white())});
    } else {
        none_line(lines);
    }
    return lines;
}

void draw_scroll(Buffer& buf, Rect area, const AsgardScreen& s) {
    Rect in = render(buf, area, box(Border::rounded, purple(), " ◈ wisdom scroll ", bold(gold())));
    // Any selection outside the list, including every selection when the list is empty, shows the
    // blank-scroll message instead of indexing profiles.
    if (s.selected >= s.profiles.size()) {
        render(buf, in,
               Paragraph{{{span("the scroll lies blank — forge a realm to fill it", italic(grey()))}}, Align::center, Wrap::keep});
        return;
    }
    render(buf, in, Paragraph{scroll_lines(s, s.profiles[s.selected].profile), Align::left, Wrap::keep});
}

void draw_footer(Buffer& buf, Rect area, const AsgardScreen& s) {
    Rect in = render(buf, area, box(Border::rounded, grey(), "", {}));
    Line line;
    // The overlay decides the footer. Without an overlay, the status comes first, X appears only
    // while a realm is bound, and the hints are separated by two spaces.
    switch (s.overlay) {
        case AsgardOverlay::none: {
            if (s.status) {
                line.push_back(span(fmt::format(" {} ", *s.status), italic(gold())));
                line.push_back(span("  "));
            }
            std::vector<std::pair<std::string_view, std::string_view>> hints{
                {"↑↓", "navigate"}, {"Enter", "bind"}, {"N", "new"}, {"E", "edit"}, {"D", "delete"}};
            if (s.active) hints.emplace_back("X", "unbind");
            hints.emplace_back("?", "help");
            hints.emplace_back("Q", "leave");
            for (std::size_t i = 0; i < hints.size(); ++i) {
                if (i > 0) line.push_back(span("  "));
                line.push_back(hint_span(hints[i].first, hints[i].second));
            }
            break;
        }
        case AsgardOverlay::confirm_dissolve: {
            // An out-of-range selection shows an empty name rather than indexing past the list.
            const std::string name = s.selected < s.profiles.size() ? s.profiles[s.selected].profile.name : "";
            line = {span(fmt::format("dissolve realm `{}`?  ", name), bold(ui::fg(Color::yellow))), hint_span("Y", "confirm"),
                    span("  "), hint_span("N/Esc", "spare")};
            break;
        }
        case AsgardOverlay::help:
            line = {span("scroll of bindings — ", italic(gold())), hint_span("any key", "close")};
            break;
    }
    render(buf, in, Paragraph{{std::move(line)}, Align::center});
}

void draw_help(Buffer& buf, Rect area) {
    // The popup takes the middle 60% of the height and the middle 58% of the width. buf.clear then
    // erases what lies beneath it before the box is drawn.
    Rect middle = split(area, Direction::vertical, {percentage(20), percentage(60), percentage(20)})[1];
    Rect popup = split(middle, Direction::horizontal, {percentage(21), percentage(58), percentage(21)})[1];
    buf.clear(popup);
    Rect in = render(buf, popup, box(Border::double_line, gold(), " ◈ scroll of bindings ", on_gold()));
    std::vector<Line> lines{{span("ᚨ  Asgard — keybindings", bold(gold()))}, {}};
    palette::key_hint_line(lines, "↑↓  /  j k", "navigate realms");
    palette::key_hint_line(lines, "g  /  G", "first realm / last realm");
    palette::key_hint_line(lines, "Enter", "bind the highlighted realm");
    palette::key_hint_line(lines, "N", "forge a new realm (wizard)");
    palette::key_hint_line(lines, "E", "edit the highlighted realm");
    palette::key_hint_line(lines, "D", "dissolve the highlighted realm");
    palette::key_hint_line(lines, "X", "unbind the active realm");
    palette::key_hint_line(lines, "?  /  F1", "toggle this scroll");
    palette::key_hint_line(lines, "Q  /  Esc", "leave Asgard");
    lines.emplace_back();
    lines.push_back({span("press any key to close", italic(grey()))});
    render(buf, in, Paragraph{std::move(lines)});
}

}  // namespace

// If truncating to width gives back the whole text, the text is returned unchanged. Otherwise it
// is cut to width-1 and "…" is appended; a width of 0 is cut to 0 rather than wrapping below zero.
std::string truncate_to_width(std::string_view text, std::size_t width) {
    if (ui::truncate_chars(text, width).size() == text.size()) return std::string(text);
    return ui::truncate_chars(text, width == 0 ? 0 : width - 1) + "…";
}

void draw_asgard(Buffer& buf, Rect area, const AsgardScreen& screen, std::chrono::system_clock::time_point now) {
    // Fixed rows of 9 for the header and 3 for the footer, with a body of at least 10. The body is
    // split 40/60 into a left column (realms of at least 6 over recent bindings of 7) and the
    // scroll.
    std::vector<Rect> rows = split(area, Direction::vertical, {length(9), min(10), length(3)});
    std::vector<Rect> body = split(rows[1], Direction::horizontal, {percentage(40), percentage(60)});
    std::vector<Rect> left = split(body[0], Direction::vertical, {min(6), length(7)});
    draw_header(buf, rows[0], screen);
    draw_realms(buf, left[0], screen);
    draw_recent(buf, left[1], screen, now);
    draw_scroll(buf, body[1], screen);
    draw_footer(buf, rows[2], screen);
    // Help is drawn last so it covers the panels drawn before it.
    if (screen.overlay == AsgardOverlay::help) draw_help(buf, area);
}

}  // namespace velk::commands
