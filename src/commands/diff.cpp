/*
 * Implements `velk diff`. It loads the vault's package, environment and VS Code snapshots,
 * captures the same three from the live machine, and passes both sets to compute_drift. The report
 * is printed as JSON or as a table of category, item, before and after.
 */
#include "commands/diff.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "integrations/package_managers.hpp"
#include "integrations/powershell.hpp"
#include "integrations/vscode.hpp"
#include "model/record_json.hpp"
#include "services/diff_service.hpp"
#include "services/storage.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"
#include "ui/table.hpp"

namespace velk::commands {

std::string display_or_empty(const std::optional<std::string>& value) {
    if (!value) return "—";
    if (value->empty()) return "(empty)";
    return *value;
}

void run_diff_command(CommandContext ctx, cli::DiffArgs args) {
    // Only its presence matters: without it the vault holds no snapshot.
    storage::load_machine(ctx.velk_dir);
    const PackageSnapshot vault_packages = storage::load_packages(ctx.velk_dir);
    const PackageSnapshot live_packages{package_managers::probe_all_packages()};
    const EnvironmentSnapshot vault_env = storage::load_env(ctx.velk_dir);
    const EnvironmentSnapshot live_env = powershell::capture_environment(false);
    const VsCodeExtensionsSnapshot vault_vscode = storage::load_vscode(ctx.velk_dir);
    const VsCodeExtensionsSnapshot live_vscode = vscode::capture_vscode();

    diff_service::DriftReport report{
        diff_service::compute_drift(vault_packages, vault_env, vault_vscode, live_packages, live_env, live_vscode)};

    if (args.json) {
        // JSON output is printed even when there is no drift.
        ui::print(record::to_json_pretty(report) + "\n");
        return;
    }
    ui::println(ui::heading("ᛜ", "DIFF — drift between realm and vault"));
    if (report.changes.empty()) {
        ui::println(ui::success("realm matches the vault — no drift"));
        ui::println();
        return;
    }
    auto table = ui::new_table({"Category", "Item", "Before", "After"});
    for (const auto& change : report.changes) {
        // Every cell is escaped because item names and values come from the machine and from the
        // vault files.
        table.add_row({text::escape_controls(change.category), text::escape_controls(change.item),
                       text::escape_controls(display_or_empty(change.before)),
                       text::escape_controls(display_or_empty(change.after))});
    }
    ui::println(table.to_string());
    ui::println();
    // The count is the number of table rows, one per change.
    const std::string count = ui::paint(std::to_string(report.changes.size()), ui::bold(ui::Color::bright_yellow));
    ui::println(ui::note(fmt::format("{} drift(s) — bind with `velk restore --apply`", count),
                         {.glyph = ui::fg(ui::Color::yellow)}));
    ui::println();
}

}  // namespace velk::commands
