/*
 * Builds and shows the read-only vault overview. gather_all_eye loads the four vault documents and
 * turns the configuration into observer rows, and the resulting AllEyeState is the only input to
 * both outputs. On a terminal, run_all_eye_command loops over draw_all_eye and handle_all_eye_key,
 * with a tick counter driving the header animation and a shared help flag toggled by keys.
 * Otherwise all_eye_report renders the same state as one colored text block. The draw_* helpers
 * each fill one panel of the frame and read nothing but the state passed to them.
 */
#include "base/text.hpp"
#include "commands/rud_eri.hpp"

#include <fmt/format.h>

#include "base/platform.hpp"
#include "services/storage.hpp"
#include "ui/fullscreen.hpp"
#include "ui/output.hpp"
#include "ui/palette.hpp"
#include "ui/width.hpp"
#include "utils/fs.hpp"
#include "utils/time.hpp"

namespace velk::commands {
namespace {

using namespace ui::tui;
using ui::Color;
using ui::Style;
namespace palette = ui::palette;

// Turns a loader that throws into an empty optional, so one missing or broken document leaves only
// its own panel empty instead of ending the command. Only std::exception is caught; anything else
// thrown by the loader still propagates.
template <typename T>
std::optional<T> load_quietly(T (*load)(const std::filesystem::path&), const std::filesystem::path& dir) {
    try {
        return load(dir);
    } catch (const std::exception&) {  // an absent or unreadable document shows as absent
        return std::nullopt;
    }
}

// The three counters treat an absent document as zero items, which is what the bridge panel, the
// report's hoard section and the package observer row show.
std::size_t package_count(const AllEyeState& s) { return s.packages ? s.packages->packages.size() : 0; }
std::size_t extension_count(const AllEyeState& s) { return s.vscode ? s.vscode->extensions.size() : 0; }
std::size_t git_count(const AllEyeState& s) { return s.git ? s.git->entries.size() : 0; }

// The return after the switch covers a value outside the three enumerators, which the compiler
// cannot rule out for an enum class.
Color level_color(ObserverLevel level) {
    switch (level) {
        case ObserverLevel::Good: return Color::green;
        case ObserverLevel::Warn: return Color::yellow;
        case ObserverLevel::Bad: return Color::red;
    }
    return Color::white;
}

const char* level_glyph(ObserverLevel level) {
    switch (level) {
        case ObserverLevel::Good: return "✓";
        case ObserverLevel::Warn: return "!";
        case ObserverLevel::Bad: return "✗";
    }
    return "";
}


// Binary gibibytes, printed with one decimal and labelled GB: 17179869184 bytes gives 16.0.
double gib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0); }

Style gold() { return ui::fg(palette::gold); }
Style muted() { return ui::fg(palette::muted); }
Style sky() { return ui::fg(palette::sky); }
Style violet() { return ui::fg(palette::violet); }
Style bold(Style s) { return s.with_bold(); }
Style italic(Style s) { return s.with_italic(); }
Style white() { return ui::fg(Color::white); }
// Black bold text on a gold background, used for the titles set into the double borders of the
// header and the help popup.
Style on_gold() {
    Style s = ui::fg(Color::black).with_bold();
    s.bg_rgb = palette::gold;
    return s;
}

// An empty title gives a border with no title spans at all, which is how the footer panel is
// drawn.
Block panel(Style border, std::string title, Style title_style) {
    Line t;
    if (!title.empty()) t.push_back(span(std::move(title), title_style));
    return Block{Border::rounded, border, std::move(t)};
}

// The header is seven rows tall: two border rows and the five paragraph lines, the blank line
// included.
void draw_header(Buffer& buf, Rect area, std::uint64_t tick) {
    Rect in = render(buf, area, Block{Border::double_line, gold(), {span(" RUD-ERI ", on_gold())}});
    // The eye changes every 4 ticks through a 16-step cycle and shows the two other glyphs only on
    // the last two steps. For example, tick 57 gives 57/4 = 14, so phase 14; ticks 0 to 55 of each
    // 64 show the open eye.
    std::uint64_t phase = (tick / 4) % 16;
    const char* eye = phase == 14 ? "◔" : phase == 15 ? "◐" : "◉";
    // The side glyphs alternate every 6 ticks, out of step with the eye cycle.
    bool even = (tick / 6) % 2 == 0;
    render(buf, in,
           Paragraph{{{span(fmt::format("    {}  ", even ? "ᕈ" : "ᔓ"), muted()), span("ᚨ  ᛚ  ᛚ  —  ᛖ  ᛃ  ᛖ", bold(gold())),
                       span(fmt::format("  {}", even ? "ᕇ" : "ᔕ"), muted())},
                      {span("       ╭───╮  ", gold()), span(fmt::format(" {} ", eye), bold(gold())), span("  ╭───╮", gold())},
                      {span("       ╰───╯  ", gold()), span("the gaze of Velk", italic(sky())), span("  ╰───╯", gold())},
                      {},
                      {span("from Hliðskjálf, all nine realms are seen.", italic(muted()))}},
                     Align::center});
}

void draw_high_seat(Buffer& buf, Rect area, const AllEyeState& s) {
    Rect in = render(buf, area, panel(sky(), " ◉ Hliðskjálf · the high seat ", bold(gold())));
    std::vector<Line> lines{{span("vault   ", muted()), span(s.vault, sky())}};
    // With no machine document the panel explains how to capture one instead of showing empty
    // fields.
    if (const auto& m = s.machine) {
        lines.push_back({span("realm   ", muted()), span(fmt::format("{} ({})", m->hostname, m->username), bold(white()))});
        lines.push_back({span("seen    ", muted()), span(time::format_rfc3339(m->captured_at, time::Offset::numeric), white())});
        lines.push_back({span("rune    ", muted()), span(m->snapshot_id.to_string(), violet())});
        lines.push_back({span("forge   ", muted()),
                         span(fmt::format("{} cores · {:.1f} GB · {}", m->cpu_count, gib(m->total_memory_bytes), m->os_name), white())});
    } else {
        lines.push_back({span("no snapshot — run `velk snapshot` to capture this realm", ui::fg(Color::yellow))});
    }
    // Wrap::trim keeps each long value, such as a deep vault path, inside the panel's width.
    render(buf, in, Paragraph{std::move(lines), Align::left, Wrap::trim});
}

void draw_durazer(Buffer& buf, Rect area, const AllEyeState& s) {
    Rect in = render(buf, area, panel(violet(), " ⌒ Durazer · the rainbow bridge ", bold(gold())));
    std::vector<Line> lines{
        {span("repo    ", muted()), s.repository_url ? span(*s.repository_url, violet()) : span("not configured", ui::fg(Color::yellow))},
        {span("branch  ", muted()), span(s.branch, white())},
        {span("hoard   ", muted()),
         span(fmt::format("{} pkg · {} ext · {} git", package_count(s), extension_count(s), git_count(s)), white())}};
    render(buf, in, Paragraph{std::move(lines), Align::left, Wrap::trim});
}

void draw_forges(Buffer& buf, Rect area, const AllEyeState& s) {
    Rect in = render(buf, area, panel(muted(), " ⚒ forges · package managers ", gold()));
    Table t;
    // Two fixed 12-cell columns and a version column of at least 8 cells that takes the rest.
    t.widths = {length(12), length(12), min(8)};
    t.header = {{span("forge")}, {span("state")}, {span("rune")}};
    t.header_style = bold(gold());
    // Without a machine document the table keeps only its header row.
    if (s.machine) {
        for (const auto& pm : s.machine->package_managers) {
            t.rows.push_back({{span(pm.name, white())},
                              {pm.installed ? span("✓ ready", ui::fg(Color::green)) : span("· dormant", ui::fg(Color::bright_black))},
                              {span(pm.version.value_or("—"), muted())}});
        }
    }
    render(buf, in, t);
}

void draw_ravens(Buffer& buf, Rect area, const AllEyeState& s) {
    Rect in = render(buf, area, panel(muted(), " ◈ ravens · developer tools ", gold()));
    Table t;
    t.widths = {length(18), min(10)};
    t.header = {{span("tool")}, {span("rune")}};
    t.header_style = bold(gold());
    if (s.machine) {
        // At most the first 20 tools are listed, whatever the panel's height.
        for (std::size_t i = 0; i < s.machine->developer_tools.size() && i < 20; ++i) {
            const auto& tool = s.machine->developer_tools[i];
            t.rows.push_back({{span(tool.name, white())}, {span(tool.version.value_or("—"), muted())}});
        }
    }
    render(buf, in, t);
}

void draw_observers(Buffer& buf, Rect area, const AllEyeState& s) {
    Rect in = render(buf, area, panel(muted(), " ◐ Vodar & Zezud · observers ", gold()));
    List list;
    // Each row shows its glyph and value in the level's color, with the label padded to 18 cells
    // so the values line up.
    for (const ObserverRow& row : s.observers) {
        Style c = ui::fg(level_color(row.level));
        list.items.push_back({{span(std::string(level_glyph(row.level)) + " ", bold(c)), span(ui::pad_right(row.label, 18), white()),
                               span(row.value, c)},
                              {}});
    }
    render(buf, in, list);
}

void draw_mead_hall(Buffer& buf, Rect area, const AllEyeState& s) {
    Rect in = render(buf, area, panel(muted(), " ◯ mead-hall · forges ready ", gold()));
    Gauge g;
    g.style = violet();
    g.style.bg = Color::black;
    // The empty check keeps the division below from dividing by zero. For example, 3 installed of
    // 4 gives 3*100/4 = 75 percent; integer division rounds down, so 2 of 3 gives 66.
    if (s.machine && !s.machine->package_managers.empty()) {
        std::size_t total = s.machine->package_managers.size(), lit = 0;
        for (const auto& pm : s.machine->package_managers) lit += pm.installed;
        g.percent = static_cast<int>(lit * 100 / total);
        g.label = fmt::format("{}/{} forges lit", lit, total);
    } else {
        g.label = "no realm in vault";
    }
    render(buf, in, g);
}

// The popup is the middle 50% of the height and 56% of the width. It is cleared first so the
// panels drawn under it do not show through.
void draw_help(Buffer& buf) {
    Rect middle = split(buf.area(), Direction::vertical, {percentage(25), percentage(50), percentage(25)})[1];
    Rect popup = split(middle, Direction::horizontal, {percentage(22), percentage(56), percentage(22)})[1];
    buf.clear(popup);
    Rect in = render(buf, popup, Block{Border::double_line, gold(), {span(" ◈ scroll of bindings ", on_gold())}});
    std::vector<Line> lines{{span("ᚢ  Rud-Eri — keybindings", bold(gold()))}, {}};
    palette::key_hint_line(lines, "?  /  F1", "toggle this scroll");
    palette::key_hint_line(lines, "Q  /  Esc", "leave the high seat");
    lines.push_back({});
    lines.push_back({span("  the Rud-Eri is a read-only view; the realm itself is", muted())});
    lines.push_back({span("  shaped by `velk snapshot`, `velk restore`, and `velk sync`.", muted())});
    lines.push_back({});
    lines.push_back({span("press any key to close", italic(muted()))});
    render(buf, in, Paragraph{std::move(lines)});
}

}  // namespace

// Observer rows are appended in a fixed order: snapshot, GitHub repository, platform, the optional
// token row, and package inventory. Each row takes its level, then its value, then its label,
// matching ObserverRow's field order.
AllEyeState gather_all_eye(const CommandContext& ctx, const TokenCheck& token_sealed) {
    AllEyeState s;
    // The vault, branch and repository URL come straight from the context and configuration, so
    // they show even when no document loads.
    s.vault = platform::to_utf8(ctx.velk_dir);
    s.branch = ctx.config.sync.branch;
    s.repository_url = ctx.config.github.repository_url;
    s.machine = load_quietly(storage::load_machine, ctx.velk_dir);
    s.packages = load_quietly(storage::load_packages, ctx.velk_dir);
    s.vscode = load_quietly(storage::load_vscode, ctx.velk_dir);
    s.git = load_quietly(storage::load_git_config, ctx.velk_dir);

    using enum ObserverLevel;
    s.observers.push_back(s.machine ? ObserverRow{Good, "captured", "Snapshot of the realm"}
                                    : ObserverRow{Warn, "none — run `velk snapshot`", "Snapshot of the realm"});
    s.observers.push_back(s.repository_url ? ObserverRow{Good, "configured", "Durazer (GitHub)"}
                                           : ObserverRow{Warn, "not configured", "Durazer (GitHub)"});
    const PlatformConfig& p = ctx.config.platform;
    // The platform counts as connected only when both its URL and its token key are set; the
    // upload_on_snapshot setting only picks the wording.
    if (p.url && p.token_key) {
        s.observers.push_back({Good, p.upload_on_snapshot ? "connected · auto-upload" : "connected · manual push", "Velk Platform"});
    } else {
        s.observers.push_back({Warn, "not connected — run `velk login`", "Velk Platform"});
    }
    // The token row appears only when a GitHub token key is configured and a check function was
    // passed; run_all_eye_command passes none.
    if (const auto& key = ctx.config.github.token_key; key && token_sealed) {
        // Starting from false means a check that throws reports the token as missing (a Bad row)
        // rather than ending the command.
        bool sealed = false;
        try {
            sealed = token_sealed(*key);
        } catch (const std::exception&) {  // an unreadable store is a missing token
        }
        s.observers.push_back(sealed ? ObserverRow{Good, "token sealed in vault", "Rune of authority"}
                                     : ObserverRow{Bad, "token missing", "Rune of authority"});
    }
    std::size_t packages = package_count(s);
    // Zero packages, or no package document at all, gives a Warn row.
    s.observers.push_back(packages > 0 ? ObserverRow{Good, fmt::format("{} package(s)", packages), "Package inventory"}
                                       : ObserverRow{Warn, "empty", "Package inventory"});
    return s;
}

void draw_all_eye(Buffer& buf, const AllEyeState& state, std::uint64_t tick, bool help) {
    // The frame is split into rows of 7, 8, at least 12, and 3 lines: header, the two top panels,
    // the three-column middle, and the key-hint footer. A terminal shorter than the fixed rows
    // squeezes them in whatever way split decides.
    std::vector<Rect> rows = split(buf.area(), Direction::vertical, {length(7), length(8), min(12), length(3)});
    draw_header(buf, rows[0], tick);
    std::vector<Rect> upper = split(rows[1], Direction::horizontal, {percentage(55), percentage(45)});
    draw_high_seat(buf, upper[0], state);
    draw_durazer(buf, upper[1], state);
    std::vector<Rect> lower = split(rows[2], Direction::horizontal, {percentage(35), percentage(35), percentage(30)});
    draw_forges(buf, lower[0], state);
    draw_ravens(buf, lower[1], state);
    // The right column gives the observer list whatever height remains (at least 4) and keeps 3
    // rows for the gauge.
    std::vector<Rect> right = split(lower[2], Direction::vertical, {min(4), length(3)});
    draw_observers(buf, right[0], state);
    draw_mead_hall(buf, right[1], state);
    Rect foot = render(buf, rows[3], panel(muted(), "", {}));
    render(buf, foot,
           Paragraph{{{span("q / Esc", bold(gold())), span("  leave high seat   ·   ", muted()), span("?", bold(gold())),
                       span("  scroll   ·   ", muted()), span("velk snapshot", sky()), span(" capture   ·   ", muted()),
                       span("velk sync", violet()), span(" cross Durazer", muted())}},
                     Align::center});
    // Help is drawn last, over the finished frame.
    if (help) draw_help(buf);
}

AllEyeAction handle_all_eye_key(bool& help, const ui::KeyEvent& event) {
    // Releases and repeats are ignored, so one keystroke toggles help only once.
    if (event.kind != ui::KeyKind::press) return AllEyeAction::none;
    const ui::Key& k = event.key;
    if (k.code == ui::KeyCode::f1 || k == ui::char_key('?')) {
        help = !help;
    } else if (k.code == ui::KeyCode::escape || k == ui::char_key('q')) {
        return AllEyeAction::leave;
    } else {
        // Any other pressed key only closes the help, so it never toggles help open.
        help = false;
    }
    return AllEyeAction::none;
}

std::string all_eye_report(const AllEyeState& s) {
    using ui::paint;
    // Each heading starts with a blank line, which spaces the sections.
    auto heading = [](std::string_view text) { return "\n  " + paint(text, ui::bold(Color::bright_blue)) + "\n"; };
    std::string out = "\n  " + paint("ᚢ", ui::bold(Color::bright_yellow)) + "  " +
                      paint("RUD-ERI — the gaze of Velk", ui::bold(Color::bright_white)) + "\n";
    out += "  " + paint(ui::repeat("═", 54), ui::fg(Color::bright_blue)) + "\n";
    out += "  " + paint("vault", ui::dim()) + "  " + ui::paint_data(s.vault, ui::fg(Color::cyan)) + "\n";
    if (const auto& m = s.machine) {
        out += heading("── Hliðskjálf · The High Seat ──");
        out += "    id        " + paint(m->snapshot_id.to_string(), ui::fg(Color::cyan)) + "\n";
        out += "    captured  " + time::format_rfc3339(m->captured_at, time::Offset::numeric) + "\n";
        out += "    host      " + ui::paint_data(m->hostname, ui::fg(Color::cyan)) + " (" +
               ui::paint_data(m->username, ui::dim()) + ")\n";
        // Host-supplied text such as the OS name, CPU brand and manager names goes through
        // escape_controls before it reaches the output.
        out += "    os        " + text::escape_controls(m->os_name) + " " + text::escape_controls(m->os_version) + "\n";
        out += "    cpu       " + text::escape_controls(m->cpu_brand) + "\n";
        out += fmt::format("    memory    {:.1f} GB\n", gib(m->total_memory_bytes));
        out += heading("── Forges (package managers) ──");
        // Forges appear only inside the machine branch; without a snapshot the report shows the
        // hint instead.
        for (const auto& pm : m->package_managers) {
            out += "    " + paint(ui::pad_right(text::escape_controls(pm.name), 8), ui::bold()) + " " +
                   (pm.installed ? paint(ui::pad_right("✓ ready", 10), ui::fg(Color::green))
                                 : paint(ui::pad_right("· dormant", 10), ui::fg(Color::yellow))) +
                   " " + ui::paint_data(pm.version.value_or("-"), ui::dim()) + "\n";
        }
    } else {
        out += "\n  " + paint("no snapshot in the vault — run `velk snapshot` to capture this realm", ui::fg(Color::yellow)) + "\n";
    }
    out += heading("── Vodar & Zezud (observers) ──");
    // Labels are padded to 24 cells here, wider than the 18 used in the full-screen list.
    for (const ObserverRow& row : s.observers) {
        out += "    " + paint(level_glyph(row.level), ui::fg(level_color(row.level))) + "  " + ui::pad_right(row.label, 24) + " " +
               paint(row.value, ui::fg(level_color(row.level))) + "\n";
    }
    out += heading("── Hoard (snapshot contents) ──");
    out += "    packages          " + paint(std::to_string(package_count(s)), ui::fg(Color::cyan)) + "\n";
    out += "    vscode extensions " + paint(std::to_string(extension_count(s)), ui::fg(Color::cyan)) + "\n";
    out += "    git config        " + paint(std::to_string(git_count(s)), ui::fg(Color::cyan)) + "\n";
    out += heading("── Runes of summoning ──");
    const std::string arrow = paint("→", ui::fg(Color::bright_green));
    // The command texts are padded to the same width by hand, so every arrow falls in the same
    // column.
    for (auto [command, what] : {std::pair{"velk snapshot        ", "capture this realm"},
                                 {"velk doctor          ", "divine broken paths"},
                                 {"velk diff            ", "compare realm to vault"},
                                 {"velk restore         ", "dry-run restore plan"},
                                 {"velk restore --apply ", "bind realm to vault"},
                                 {"velk sync            ", "cross the Durazer"},
                                 {"velk asgard          ", "enter the profile realm"}}) {
        out += std::string("    ") + command + " " + arrow + " " + what + "\n";
    }
    return out + "\n";
}

// The arguments are unused; the command has no options that change what it shows.
void run_all_eye_command(CommandContext ctx, cli::AllEyeArgs) {
    // The credential store is not part of this build yet: no token row.
    AllEyeState state = gather_all_eye(ctx, nullptr);
    // Output that is not interactive gets the plain report and never enters full-screen mode.
    if (!fs::is_interactive()) {
        ui::print(all_eye_report(state));
        return;
    }
    ui::run_full_screen([&](ui::FullScreen& screen) {
        bool help = false;
        // The tick counts loop passes, not time: a key press ends a wait early and advances the
        // animation sooner.
        for (std::uint64_t tick = 0;; ++tick) {
            screen.draw([&](Buffer& buf) { draw_all_eye(buf, state, tick, help); });
            // read(250) bounds each wait, so the frame is redrawn and the tick advances even with
            // no input.
            if (auto key = screen.read(250)) {
                if (handle_all_eye_key(help, *key) == AllEyeAction::leave) return;
            }
        }
    });
}

}  // namespace velk::commands
