/*
 * Runs `velk sync`: it captures a snapshot, then runs the platform upload and the GitHub push one
 * after the other and prints a summary with each leg's status. Each leg catches its own failure
 * and returns a LegStatus, so a failed upload still lets the GitHub push run, and a failure never
 * ends the command. Only a failed capture, raised before either leg, propagates.
 */
#include "commands/sync.hpp"

#include <fmt/format.h>

#include "services/platform_service.hpp"
#include "services/snapshot_service.hpp"
#include "services/sync_service.hpp"
#include "ui/output.hpp"
#include "ui/progress.hpp"
#include "ui/style.hpp"

namespace velk::commands {
namespace {

using ui::Color;

std::string command_hint(std::string_view command) { return ui::paint(command, ui::fg(Color::cyan)); }

// Skipped when the platform URL or token key is missing; the returned snapshot id is not used.
LegStatus platform_leg(const CommandContext& ctx) {
    if (!ctx.config.platform.connected()) {
        ui::println(ui::note(fmt::format("platform: not connected ({})", command_hint("velk login"))));
        return LegStatus::skipped;
    }
    try {
        platform_service::push(ctx.config, ctx.velk_dir);
        ui::println(ui::success("platform: uploaded"));
        return LegStatus::done;
    } catch (const std::exception& e) {
        ui::println(ui::warning("platform: upload failed — " + ui::error_headline(e)));
        return LegStatus::failed;
    }
}

}  // namespace

void print_sync_outcome(sync_service::SyncOutcome outcome, const std::string& branch) {
    ui::println();
    if (outcome == sync_service::SyncOutcome::nothing_to_send) {
        ui::println(ui::note("realm matches the vault — nothing to send across the Durazer"));
    } else {
        ui::println(ui::success(fmt::format("Durazer crossed — pushed to branch {}",
                                            ui::paint_data(branch, ui::bold(Color::bright_yellow)))));
    }
    ui::println();
}

namespace {

LegStatus github_leg(const CommandContext& ctx, const cli::SyncArgs& args, std::string_view github_api) {
    // "main" is the option's default, so it stands for "the configured branch".
    const std::string branch = args.branch == "main" ? ctx.config.sync.branch : args.branch;
    // The remote is taken from the option first, then the sync setting, then the GitHub repository
    // URL.
    std::optional<std::string> remote = args.remote;
    if (!remote) remote = ctx.config.sync.remote;
    if (!remote) remote = ctx.config.github.repository_url;
    // With no remote, the leg still runs when asked to create a private repository.
    if (!remote && !args.create_private_repo) {
        ui::println(ui::note(fmt::format("github: not configured ({})", command_hint("velk config github"))));
        return LegStatus::skipped;
    }
    sync_service::SyncOptions options;
    options.remote = remote;
    options.github_repo = args.github_repo;
    options.github_token = args.github_token;
    options.message = args.message;
    options.dir = ctx.velk_dir;
    options.branch = branch;
    options.create_private_repo = args.create_private_repo;
    options.github_api = std::string(github_api);
    try {
        print_sync_outcome(sync_service::sync(options), branch);
        return LegStatus::done;
    } catch (const std::exception& e) {
        ui::println(ui::warning("github: push failed — " + ui::error_headline(e)));
        return LegStatus::failed;
    }
}

}  // namespace

// The return after the switch covers done and any value outside the enumerators.
std::string status_cell(LegStatus status) {
    switch (status) {
        case LegStatus::failed: return ui::paint("✗", ui::bold(Color::red));
        case LegStatus::skipped: return ui::paint("skipped", ui::Style().with_dim());
        case LegStatus::done: break;
    }
    return ui::paint("✓", ui::bold(Color::green));
}

void sync_flow(const CommandContext& ctx, const cli::SyncArgs& args, std::string_view github_api) {
    ui::println(ui::heading("ᛯ", "SYNC — one command, every realm"));
    const snapshot_service::SnapshotStore store{ctx.config.snapshot.keep_last, ctx.velk_dir};
    auto spinner = ui::ProgressBar::spinner("capturing the realm");
    MachineSnapshot machine;
    try {
        // The sync message doubles as the snapshot's tag, and machine environment variables are
        // never included here.
        machine = snapshot_service::capture(store, args.message, false);
    } catch (...) {
        spinner.finish_and_clear();
        throw;
    }
    spinner.finish_and_clear();
    // Only the first 8 characters of the snapshot id are shown.
    ui::println(ui::success(fmt::format("snapshot {} captured",
                                        ui::paint(machine.snapshot_id.to_string().substr(0, 8),
                                                  ui::fg(Color::bright_yellow)))));

    // The platform leg always runs before the GitHub leg; neither result changes whether the other
    // runs.
    const LegStatus platform = platform_leg(ctx);
    const LegStatus github = github_leg(ctx, args, github_api);

    ui::println();
    ui::println(ui::status_line("ᛯ", ui::bold(Color::bright_yellow),
                                fmt::format("synced → platform {} · github {}", status_cell(platform),
                                            status_cell(github))));
    ui::println();
}

void run_sync_command(CommandContext ctx, cli::SyncArgs args) { sync_flow(ctx, args); }

}  // namespace velk::commands
