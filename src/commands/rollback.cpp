/*
 * `velk rollback`: resolves a snapshot id from history and prints that snapshot's entry, or its
 * JSON with changes. It then plans a restore of the snapshot using the configured sections and
 * managers, and carries it out with --apply. Unlike restore, no flags choose sections, there is no
 * picker or confirmation, and no report file is written.
 */
#include "commands/rollback.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "commands/restore.hpp"
#include "commands/restore_output.hpp"
#include "model/record_json.hpp"
#include "services/history.hpp"
#include "services/restore_service.hpp"
#include "ui/output.hpp"

namespace velk::commands {

using namespace restore_service;
using ui::Color;

// Errors from resolving the id propagate as they are. The not-found message uses the resolved id,
// not the text as typed.
void run_rollback(const CommandContext& ctx, const cli::RollbackArgs& args, ui::Prompter& prompter) {
    const std::string id = history::resolve_snapshot_id(ctx.velk_dir, args.snapshot_id);
    // Only the target's own entry is read (and, for --json, its comparison
    // with the next older snapshot), so a broken folder of another snapshot
    // never stands in the way; the target's folder is read by the restore.
    const auto not_found = [&] { return Error(fmt::format("Snapshot '{}' not found", id)); };
    // --json prints only the entry and returns before any plan is built.
    if (args.json) {
        const auto entry = history::history_entry_with_changes(ctx.velk_dir, id);
        if (!entry) throw not_found();
        ui::print(record::to_json_pretty(*entry) + "\n");
        return;
    }
    const auto found = history::find_history_entry(ctx.velk_dir, id);
    if (!found) throw not_found();
    const SnapshotMetadata& meta = *found;
    ui::println(ui::heading("ᛞ", "ROLLBACK — wind back the realm", ui::Rule::double60));
    ui::println(ui::note("rune     " + ui::paint_data(id, ui::bold(Color::bright_yellow))));
    if (meta.tag) ui::println(ui::note("tag      " + ui::paint_data(*meta.tag, ui::bold(Color::bright_cyan))));
    ui::println(ui::note("date     " + ui::paint_data(meta.timestamp, ui::fg(Color::cyan))));
    ui::println(ui::note("realm    " + ui::paint_data(meta.hostname, ui::fg(Color::cyan))));
    ui::println(ui::note("packages " + ui::paint(std::to_string(meta.total_packages), ui::bold(Color::cyan))));
    ui::println();
    // The preview hint comes before the warning. Its example repeats the id exactly as the user
    // typed it.
    if (!args.apply) {
        ui::println(ui::note(fmt::format("preview only — pass {} to actually wind back",
                                         ui::paint("--apply", ui::bold(Color::cyan))),
                             {.glyph = ui::fg(Color::bright_blue)}));
        ui::println("    example: " +
                    ui::paint_data(fmt::format("velk rollback {} --apply", args.snapshot_id), ui::bold(Color::cyan)));
        ui::println();
    }
    ui::println(ui::status_line("⚠", ui::bold(Color::yellow),
                                ui::paint("this will rebind your realm to the selected rune", ui::bold(Color::yellow))));
    ui::println("    • install packages from the historical snapshot");
    ui::println("    • restore VS Code extensions");
    ui::println("    • modify Git configuration");
    ui::println("    • restore environment variables and PATH entries");
    ui::println();

    // Sections come only from the configuration switches, with packages always included, and
    // managers from the configured list.
    RestoreOptions options;
    select_configured_sections(ctx.config.restore, options);
    options.managers = ctx.config.restore.package_managers;
    // The snapshot folder is read only here, after the header has been printed, so a broken folder
    // fails at this point.
    const LoadedSnapshot snapshot = load_history_snapshot(ctx.velk_dir, id);
    RestorePlan plan = build_plan(snapshot.parts(), options);
    if (!args.apply) {
        render_restore_plan(plan);
    } else {
        ConsoleApplyOutput output(prompter);
        const RestoreReport report = apply(std::move(plan), ctx.velk_dir, snapshot.parts(), options, id, output);
        ui::println();
        render_restore_report(report);
        // A failure throws after the report is shown, so the completion line below is skipped in
        // that case.
        if (report_has_failures(report)) throw Error("rollback completed with failures — see the report above");
    }
    ui::println();
    if (args.apply) {
        ui::println(ui::success("rollback complete — realm wound back to " +
                                ui::paint_data(id, ui::bold(Color::bright_yellow))));
    } else {
        ui::println(ui::note("preview complete — re-run with " + ui::paint("--apply", ui::bold(Color::cyan)) +
                             " to bind"));
    }
    ui::println();
}

void run_rollback_command(CommandContext ctx, cli::RollbackArgs args) {
    run_rollback(ctx, args, ui::terminal_prompter());
}

}  // namespace velk::commands
