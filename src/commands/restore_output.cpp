/*
 * Draws a restore on the console. For a plan it shows a sections table, a per-manager package
 * table and attention lists. For a report it shows a per-manager outcome table, a section summary
 * line, a manual-install table and totals. ConsoleApplyOutput is the ApplyOutput that apply calls
 * while it runs. It paints each line's spans by tone, asks questions through the prompter, and
 * drives one progress bar from progress_start to progress_end. While that bar exists, lines are
 * printed inside the standard-error progress canvas's suspend.
 */
#include "commands/restore_output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "base/text.hpp"
#include "integrations/package_managers.hpp"
#include "services/restore_service.hpp"
#include "ui/output.hpp"
#include "ui/table.hpp"

namespace velk::commands {
namespace {

using namespace restore_service;
using ui::Color;

// Used for zero counts and for columns that are never emphasised.
const ui::Style k_grey = ui::fg(Color::bright_black);

// The plain tone falls through to a default-constructed style.
ui::Style tone_style(Tone tone) {
    switch (tone) {
        case Tone::cyan: return ui::fg(Color::cyan);
        case Tone::cyan_bold: return ui::bold(Color::cyan);
        case Tone::dim: return ui::dim();
        case Tone::plain: break;
    }
    return {};
}

// Each span is painted on its own for the given target and then concatenated.
std::string spans_text(const std::vector<Span>& spans, ui::Target target) {
    std::string text;
    for (const auto& span : spans) text += ui::paint_data(span.text, tone_style(span.tone), target);
    return text;
}

// A bold yellow "!" status line with a two-space gap. It prints to standard output unless a target
// is given.
std::string attention(std::string_view text, ui::Target target = ui::Target::out) {
    return ui::status_line("!", ui::bold(Color::yellow), text, ui::GlyphGap::two, target);
}

// A count cell: `style` when above zero, dark grey otherwise.
ui::Cell count_cell(std::uint64_t count, const ui::Style& style) {
    return {std::to_string(count), count > 0 ? style : k_grey};
}

// Rows are keyed by manager display name in a std::map, so they come out sorted by name. Each row
// is sized to `columns`, and `column` returns the index of the counter to bump, or none. For
// example, two will_install items and one manager_missing item from one manager give [2, 0, 0, 1,
// 0]. The resize is repeated for every item but has no effect once the row has that size.
template <class Item, class Column>
std::map<std::string, std::vector<std::uint64_t>> counts_by_manager(const std::vector<Item>& items,
                                                                    std::size_t columns, Column column) {
    std::map<std::string, std::vector<std::uint64_t>> rows;
    for (const auto& item : items) {
        auto& row = rows[std::string(package_managers::manager_name(item.source))];
        row.resize(columns);
        if (auto index = column(item)) ++row[*index];
    }
    return rows;
}

}  // namespace

void render_restore_plan(const RestorePlan& plan) {
    auto sections = ui::new_table({"SECTION", "STATUS", "ITEMS"});
    for (const auto& row : plan.sections) {
        // The skip reason passes through escape_controls before it reaches the terminal.
        sections.add_row({std::string(section_name(row.section)),
                          row.enabled ? ui::Cell("restore", ui::fg(Color::green))
                                      : ui::Cell(text::escape_controls("skip (" + row.reason + ")"), k_grey),
                          std::to_string(row.item_count)});
    }
    ui::println(sections.to_string());
    if (!plan.packages.empty()) {
        auto table = ui::new_table({"MANAGER", "INSTALL", "PRESENT", "SKIPPED", "MISSING", "NO CMD"});
        // The five indices match the five count columns. disabled_by_config and excluded_by_user
        // both count as SKIPPED.
        const auto rows = counts_by_manager(plan.packages, 5, [](const PlanItem& item) -> std::optional<std::size_t> {
            switch (item.action) {
                case PlanAction::will_install: return 0;
                case PlanAction::already_installed: return 1;
                case PlanAction::disabled_by_config:
                case PlanAction::excluded_by_user: return 2;
                case PlanAction::manager_missing: return 3;
                case PlanAction::no_install_command: return 4;
            }
            return std::nullopt;
        });
        for (const auto& [name, c] : rows) {
            // PRESENT and SKIPPED are always grey. INSTALL turns green, and MISSING and NO CMD
            // turn yellow, only when their count is above zero.
            table.add_row({name, count_cell(c[0], ui::fg(Color::green)), ui::Cell(std::to_string(c[1]), k_grey),
                           ui::Cell(std::to_string(c[2]), k_grey), count_cell(c[3], ui::fg(Color::yellow)),
                           count_cell(c[4], ui::fg(Color::yellow))});
        }
        ui::println(table.to_string());
    }
    // These pointers point into plan.packages and stay valid only while `plan` does.
    std::vector<const PlanItem*> needs;
    for (const auto& item : plan.packages) {
        if (item.action == PlanAction::no_install_command || item.action == PlanAction::manager_missing) {
            needs.push_back(&item);
        }
    }
    if (!needs.empty()) {
        ui::println(attention(fmt::format("{} package(s) will need attention:",
                                          ui::paint(std::to_string(needs.size()), ui::bold(Color::yellow)))));
        // At most 15 items are listed. With 20 items, 15 lines print and then "… and 5 more".
        for (std::size_t i = 0; i < needs.size() && i < 15; ++i) {
            const PlanItem& item = *needs[i];
            const std::string reason =
                item.action == PlanAction::manager_missing
                    ? fmt::format("{} not installed", package_managers::manager_name(item.source))
                    : "no install command";
            ui::println(fmt::format("     {} {} ({})", ui::paint("·", ui::dim()),
                                    ui::paint_data(item.id, ui::fg(Color::cyan)), ui::paint(reason, ui::dim())));
        }
        if (needs.size() > 15) {
            ui::println(fmt::format("     {} … and {} more", ui::paint("·", ui::dim()), needs.size() - 15));
        }
    }
    // Missing managers are joined with ", " and followed by a hint about --bootstrap-managers.
    if (!plan.missing_managers.empty()) {
        std::string names;
        for (const auto kind : plan.missing_managers) {
            names += (names.empty() ? "" : ", ") + std::string(package_managers::manager_name(kind));
        }
        ui::println(attention(fmt::format("missing manager(s): {} — {} can install them",
                                          ui::paint(names, ui::fg(Color::cyan)),
                                          ui::paint("--bootstrap-managers", ui::fg(Color::cyan)))));
    }
}

void render_restore_report(const RestoreReport& report) {
    if (!report.packages.empty()) {
        auto table = ui::new_table({"MANAGER", "INSTALLED", "PRESENT", "SKIPPED", "FAILED", "UNAVAILABLE", "MANUAL"});
        const auto rows =
            counts_by_manager(report.packages, 6, [](const PackageOutcome& o) -> std::optional<std::size_t> {
                switch (o.outcome) {
                    case OutcomeKind::installed: return 0;
                    case OutcomeKind::already_installed: return 1;
                    case OutcomeKind::skipped: return 2;
                    case OutcomeKind::failed: return 3;
                    case OutcomeKind::unavailable_in_manager: return 4;
                    case OutcomeKind::manager_missing:
                    case OutcomeKind::no_install_command: return 5;
                }
                return std::nullopt;
            });
        for (const auto& [name, c] : rows) {
            table.add_row({name, count_cell(c[0], ui::fg(Color::green)), ui::Cell(std::to_string(c[1]), k_grey),
                           ui::Cell(std::to_string(c[2]), k_grey), count_cell(c[3], ui::fg(Color::red)),
                           count_cell(c[4], ui::fg(Color::yellow)), count_cell(c[5], ui::fg(Color::yellow))});
        }
        ui::println(table.to_string());
    }
    // The fixed order of the summary line. Packages are left out because the table above covers
    // them.
    const std::pair<const char*, const SectionOutcome*> sections[] = {
        {"extensions", &report.extensions}, {"git", &report.git},           {"env", &report.environment},
        {"PATH", &report.path},             {"terminal", &report.terminal}, {"ps-profile", &report.ps_profile},
        {"vscode-settings", &report.vscode_settings}};
    std::string summary;
    for (const auto& [name, s] : sections) {
        if (!summary.empty()) summary += " · ";
        // A section with nothing attempted shows "name —". Otherwise it shows succeeded/attempted,
        // adding the failed count when there is one, e.g. "git 2/3 (1 failed)".
        if (s->attempted == 0) {
            summary += fmt::format("{} —", name);
        } else if (s->failed > 0) {
            summary += fmt::format("{} {}/{} ({} failed)", name, s->succeeded, s->attempted, s->failed);
        } else {
            summary += fmt::format("{} {}/{}", name, s->succeeded, s->attempted);
        }
    }
    ui::println(ui::note(ui::paint(summary, ui::dim())));
    if (!report.bootstrapped_managers.empty()) {
        std::string names;
        for (const auto& name : report.bootstrapped_managers) names += (names.empty() ? "" : ", ") + name;
        ui::println(ui::success("bootstrapped: " + ui::paint_data(names, ui::fg(Color::cyan))));
    }
    if (!report.manual.empty()) {
        ui::println();
        ui::println("  " + ui::paint(fmt::format("──────── MANUAL INSTALL REQUIRED ({}) ────────", report.manual.size()),
                                     ui::bold(Color::yellow)));
        auto table = ui::new_table({"PACKAGE", "VERSION", "SOURCE", "REASON", "HINT"});
        // A missing version prints "—", and a missing hint becomes an unstyled "—" cell.
        for (const auto& m : report.manual) {
            table.add_row({text::escape_controls(m.name), text::escape_controls(m.version.value_or("—")),
                           std::string(package_managers::manager_name(m.source)),
                           ui::Cell(text::escape_controls(m.reason), ui::fg(Color::yellow)),
                           m.hint ? ui::Cell(text::escape_controls(*m.hint), ui::fg(Color::cyan)) : ui::Cell("—")});
        }
        ui::println(table.to_string());
    }
    ui::println("  " + ui::paint(ui::horizontal_rule(), ui::dim()));
    // Failed and installed counts come from the package outcomes, and the manual count from
    // report.manual. For example, 1 failed, none manual and 4 installed print "✗ 1 failed · ✓ 4
    // installed".
    const auto failed = std::count_if(report.packages.begin(), report.packages.end(),
                                      [](const PackageOutcome& o) { return o.outcome == OutcomeKind::failed; });
    const auto installed = std::count_if(report.packages.begin(), report.packages.end(),
                                         [](const PackageOutcome& o) { return o.outcome == OutcomeKind::installed; });
    std::string totals;
    if (failed > 0) totals += fmt::format("{} {} failed · ", ui::paint("✗", ui::bold(Color::red)), failed);
    if (!report.manual.empty()) {
        totals += fmt::format("{} {} manual · ", ui::paint("!", ui::bold(Color::yellow)), report.manual.size());
    }
    totals += fmt::format("{} {} installed", ui::paint("✓", ui::bold(Color::green)), installed);
    ui::println("  " + totals);
}

void ConsoleApplyOutput::line(Glyph glyph, const std::vector<Span>& spans, bool to_stderr) {
    const ui::Target target = to_stderr ? ui::Target::err : ui::Target::out;
    const std::string text = spans_text(spans, target);
    std::string line;
    switch (glyph) {
        case Glyph::hint: line = ui::hint(text, {.glyph = ui::bold(Color::bright_blue)}, target); break;
        case Glyph::success: line = ui::success(text, {}, target); break;
        case Glyph::note: line = ui::note(text, {}, target); break;
        case Glyph::green_note: line = ui::note(text, {.glyph = ui::fg(Color::green)}, target); break;
        case Glyph::attention: line = attention(text, target); break;
        case Glyph::failure: line = ui::failure(text, {}, target); break;
    }
    // While a bar exists, the line is printed inside the canvas's suspend so it does not collide
    // with the bar on standard error.
    auto print = [&] { ui::println(line, target); };
    if (m_bar) {
        ui::ProgressCanvas::standard_error().suspend(print);
    } else {
        print();
    }
}

bool ConsoleApplyOutput::confirm(const std::string& question, bool default_yes) {
    return m_prompter.confirm(question, default_yes);
}

// emplace replaces any bar that is already active.
void ConsoleApplyOutput::progress_start(std::uint64_t length) {
    m_bar.emplace(ui::ProgressBar::bar(
        length, "  {spinner:.yellow} [{elapsed_precise}] [{bar:32.yellow/blue}] {pos}/{len} {msg}"));
}

// Messages are escaped for control characters. Without a bar, this call and progress_advance do
// nothing.
void ConsoleApplyOutput::progress_message(const std::string& message) {
    if (m_bar) m_bar->set_message(text::escape_controls(message));
}

void ConsoleApplyOutput::progress_advance() {
    if (m_bar) m_bar->inc();
}

// After reset, later lines print directly. Calling this without a bar is harmless.
void ConsoleApplyOutput::progress_end() {
    if (m_bar) m_bar->finish_and_clear();
    m_bar.reset();
}

}  // namespace velk::commands
