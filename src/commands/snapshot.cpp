/*
 * Runs `velk snapshot`. The capture runs behind a spinner. The command then reads the vault
 * documents back to print a count table and the new snapshot's id. Last, decide_upload maps the
 * flags and platform settings to one of four outcomes, and only the upload outcome calls
 * upload_and_report, which turns any upload failure into a warning.
 */
#include "commands/snapshot.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "services/platform_service.hpp"
#include "services/snapshot_service.hpp"
#include "services/storage.hpp"
#include "ui/output.hpp"
#include "ui/progress.hpp"
#include "ui/style.hpp"
#include "ui/table.hpp"
#include "utils/fs.hpp"

namespace velk::commands {
namespace {

using ui::Color;

using ui::bold;

std::string command_hint(std::string_view command) { return ui::paint(command, ui::fg(Color::cyan)); }

std::string push_to_platform(const CommandContext& ctx) {
    // An empty optional from the platform push becomes an empty id, so the success line then shows
    // empty parentheses.
    return platform_service::push(ctx.config, ctx.velk_dir).value_or("");
}

}  // namespace

void upload_and_report(const std::function<std::string()>& push) {
    // Only std::exception is caught; the snapshot is already on disk, so a failed upload ends in a
    // warning and a retry hint rather than an error.
    try {
        const std::string id = push();
        ui::println(
            ui::success(fmt::format("pushed to platform ({})", ui::paint_data(id, ui::fg(Color::bright_yellow)))));
    } catch (const std::exception& e) {
        ui::println(ui::warning(fmt::format("platform upload failed: {}", ui::error_headline(e))));
        ui::println(ui::note(fmt::format("local snapshot is safe — run {} to retry", command_hint("velk push"))));
    }
    ui::println();
}

// An explicit --push wins over the settings. Otherwise auto-upload applies unless --no-push is
// given, and without a connection it stays silent. When nothing is uploaded, a disconnected user
// gets a login tip; a connected one gets no message. For example, upload_on_snapshot with
// --no-push while disconnected gives tip.
UploadDecision decide_upload(bool push, bool no_push, bool upload_on_snapshot, bool connected) {
    if (push) return connected ? UploadDecision::upload : UploadDecision::push_ignored;
    if (upload_on_snapshot && !no_push) return connected ? UploadDecision::upload : UploadDecision::nothing;
    return connected ? UploadDecision::nothing : UploadDecision::tip;
}

void run_snapshot_command(CommandContext ctx, cli::SnapshotArgs args) {
    const snapshot_service::SnapshotStore store{ctx.config.snapshot.keep_last, ctx.velk_dir};
    auto spinner = ui::ProgressBar::spinner("Vodar & Zezud survey the realm");
    MachineSnapshot machine;
    // If capture throws, the spinner is abandoned before rethrowing, so the error is not printed
    // over a running spinner.
    try {
        machine = snapshot_service::capture(store, args.tag, args.include_machine_env);
    } catch (...) {
        spinner.abandon();
        throw;
    }
    spinner.finish_and_clear();

    ui::println(ui::heading("ᛒ", "SNAPSHOT — realm sealed in the vault"));

    // The counts come from what is on disk now, not from the capture's result.
    const auto packages = storage::load_packages(ctx.velk_dir);
    const auto env = storage::load_env(ctx.velk_dir);
    const auto vscode = storage::load_vscode(ctx.velk_dir);
    const auto git = storage::load_git_config(ctx.velk_dir);
    auto table = ui::new_table({"Hoard", "Count"});
    table.add_row({"Packages", std::to_string(packages.packages.size())});
    table.add_row({"User env vars", std::to_string(env.user_variables.size())});
    table.add_row({"PATH entries", std::to_string(env.path_entries.size())});
    table.add_row({"VS Code extensions", std::to_string(vscode.extensions.size())});
    table.add_row({"Git config keys", std::to_string(git.entries.size())});
    ui::println(table.to_string());
    ui::println();

    ui::println(ui::success(fmt::format("rune {} sealed for realm {}",
                                        ui::paint_data(machine.snapshot_id.to_string(), ui::fg(Color::bright_yellow)),
                                        ui::paint_data(machine.hostname, bold(Color::cyan)))));
    // The tag line is printed only when --tag was given.
    if (args.tag) {
        ui::println(ui::note(fmt::format("tagged as {}", ui::paint_data(*args.tag, bold(Color::bright_yellow)))));
    }
    ui::println(ui::note(fmt::format("vault {}", ui::paint_data(fs::display(ctx.velk_dir), ui::dim()))));
    ui::println();

    const auto& platform = ctx.config.platform;
    switch (decide_upload(args.push, args.no_push, platform.upload_on_snapshot, platform.connected())) {
        case UploadDecision::upload:
            upload_and_report([&] { return push_to_platform(ctx); });
            break;
        case UploadDecision::push_ignored:
            ui::println(
                ui::warning(fmt::format("--push ignored: not connected. Run {} first.", command_hint("velk login"))));
            ui::println();
            break;
        case UploadDecision::tip:
            ui::println(ui::note(
                fmt::format("tip: {} to back up snapshots to the Velk Platform", command_hint("velk login"))));
            ui::println();
            break;
        case UploadDecision::nothing:
            break;
    }
}

}  // namespace velk::commands
