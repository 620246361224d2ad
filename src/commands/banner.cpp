/*
 * Builds the front page as one string and prints it. banner_facts gathers the machine's state: the
 * bound realm from the profile store and the platform settings from the config. render_banner
 * depends only on those facts and a color flag, so the same text can be produced without a
 * terminal; print_banner joins the two, with color decided for standard output. Every piece is
 * appended through the line helper, which adds a newline, in the order it appears on screen.
 */
#include "commands/banner.hpp"

#include <fmt/format.h>

#include "asgard/store.hpp"
#include "base/text.hpp"
#include "model/version.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"
#include "ui/width.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// Logo rows are printed verbatim, one per line, all in one bold yellow paint.
constexpr const char* k_logo[] = {
    "   ██╗   ██╗███████╗██╗     ██╗  ██╗",
    "   ██║   ██║██╔════╝██║     ██║ ██╔╝",
    "   ██║   ██║█████╗  ██║     █████╔╝ ",
    "   ╚██╗ ██╔╝██╔══╝  ██║     ██╔═██╗ ",
    "    ╚████╔╝ ███████╗███████╗██║  ██╗",
    "     ╚═══╝  ╚══════╝╚══════╝╚═╝  ╚═╝",
};

// One command row of the menu: rune glyph, command name and a short description.
struct MenuRow {
    const char* glyph;
    const char* command;
    const char* description;
};

// Shown in this order; each command name is left-padded to 10 columns in render_banner.
constexpr MenuRow k_menu[] = {
    {"ᚢ", "rud-eri", "Hliðskjálf — interactive overview"},
    {"ᚨ", "asgard", "Profile realm — selector + editor"},
    {"ᛒ", "snapshot", "Capture this realm into the vault"},
    {"ᛞ", "restore", "Bind this realm to the vault"},
    {"ᛯ", "sync", "Cross the Durazer — push to GitHub"},
    {"ᛗ", "update", "Renew Vedudoz — install updates"},
    {"ᛟ", "doctor", "Divine broken paths and tools"},
    {"ᛜ", "diff", "Compare realm to vault"},
    {"ᛇ", "ports", "List bound bindings"},
    {"ᚹ", "freeport", "Sever a binding (was `kill`)"},
    {"ᛉ", "ps", "Watch the host of processes"},
    {"ᛏ", "config", "Configure the Durazer (GitHub)"},
    {"ᚷ", "init", "Forge a fresh vault"},
};

}  // namespace

std::string render_banner(const BannerFacts& facts, bool color) {
    // With color off paint_if leaves the text without styling, so the uncolored banner is plain
    // text.
    auto paint = [color](std::string_view text, ui::Style style) { return ui::paint_if(color, text, style); };
    using ui::bold;
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\n"; };

    // The logo is gathered into a single string, starting with a blank line and ending in a
    // four-space indent, so one paint call styles all of it and line adds the final newline.
    std::string logo = "\n";
    for (const char* row : k_logo) logo += std::string(row) + "\n";
    logo += "    ";
    line(paint(logo, bold(Color::bright_yellow)));

    // The frame's width is fixed at 62; the two text rows inside rely on their literal space
    // padding to meet the right border, so changing their wording means re-padding.
    line(paint("╔" + ui::repeat("═", 62) + "╗", ui::fg(Color::bright_blue)));
    line("║ " + paint("  Keeper of the dev workstation — see, capture, restore   ", bold(Color::bright_white)) + " ║");
    // The version is formatted into the padded text, so a longer version string pushes the right
    // border out of line.
    line("║ " +
         paint(fmt::format("  v{}  ·  ᚱ from Hliðskjálf, all nine realms are seen.    ", k_version),
               ui::fg(Color::bright_green)) +
         " ║");
    line(paint("╚" + ui::repeat("═", 62) + "╝", ui::fg(Color::bright_blue)));

    if (facts.bound_realm) {
        // The realm name comes from the state file, so control characters are escaped before it
        // reaches the terminal.
        line(fmt::format("  {}  bound realm: {}", paint("●", bold(Color::bright_green)),
                         paint(text::escape_controls(*facts.bound_realm), bold(Color::bright_yellow))));
    } else {
        line(fmt::format("  {}  no realm bound — run {} to forge or bind one", paint("○", ui::dim()),
                         paint("velk asgard", bold(Color::cyan))));
    }
    if (facts.platform_connected) {
        line(fmt::format("  {}  platform: {} ({})", paint("●", bold(Color::bright_green)),
                         paint("connected", ui::fg(Color::bright_yellow)),
                         paint(facts.upload_on_snapshot ? "auto-upload on" : "manual push", ui::dim())));
    } else {
        line(fmt::format("  {}  platform: not connected — run {} to back up online", paint("○", ui::dim()),
                         paint("velk login", bold(Color::cyan))));
    }

    line("");
    line(paint("  ◈ Realms (commands)", bold(Color::bright_yellow)));
    line("");
    for (const auto& row : k_menu) {
        line(fmt::format("  {}  {} {}", paint(row.glyph, ui::fg(Color::bright_yellow)),
                         paint(fmt::format("{:<10}", row.command), bold(Color::cyan)),
                         paint(row.description, ui::fg(Color::white))));
    }

    line("");
    line(paint("  🜉 Get started", bold(Color::bright_yellow)));
    // Painted once and reused in each of the four hint lines.
    const std::string arrow = paint("→", ui::fg(Color::bright_green));
    line(fmt::format("    velk rud-eri        {} ascend to Hliðskjálf", arrow));
    line(fmt::format("    velk asgard         {} enter the profile realm", arrow));
    line(fmt::format("    velk snapshot       {} capture this realm", arrow));
    line(fmt::format("    velk --help         {} all runes", arrow));

    line("");
    line(paint("  ᚱ Lore: https://velk.dev", ui::fg(Color::bright_blue)));
    line("");
    return out;
}

BannerFacts banner_facts(const CommandContext& ctx) {
    BannerFacts facts;
    // Any exception from finding or loading the store is swallowed, leaving bound_realm empty, so
    // the banner still prints.
    try {
        facts.bound_realm = asgard::store::load_state(asgard::store::root_dir(ctx.velk_dir)).active_profile;
    } catch (...) {
        // An unreadable state file just means no realm is bound.
    }
    // Read from the already loaded config, outside the try.
    facts.platform_connected = ctx.config.platform.connected();
    facts.upload_on_snapshot = ctx.config.platform.upload_on_snapshot;
    return facts;
}

void print_banner(const CommandContext& ctx) {
    // Color is decided for the stdout target, where the banner is printed.
    ui::print(render_banner(banner_facts(ctx), ui::color_enabled(ui::Target::out)));
}

}  // namespace velk::commands
