/*
 * Implements the watch command. It samples the environment through a WatchWorld, waits the
 * interval, samples again and diffs the two with watcher_service::diff_env_states. It appends the
 * events to the optional record file and shows them as a table or, in one-shot JSON mode, as a
 * JSON document. In follow mode each round's sample becomes the next baseline, so every report
 * shows only what changed since the previous round. When platform sync is on, drift triggers a
 * snapshot and then an upload. Every outside effect goes through WatchWorld's function members, so
 * tests can replace them.
 */
#include "commands/watch.hpp"

#include <fmt/format.h>

#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "services/platform_service.hpp"
#include "services/snapshot_service.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"
#include "ui/table.hpp"
#include "ui/width.hpp"
#include "utils/fs.hpp"
#include "utils/time.hpp"

namespace velk::commands {
namespace {

using ui::Color;
using watcher_service::WatchChangeType;
using watcher_service::WatcherEvent;

// The width cap used by truncate_cell for every variable value shown in the table.
constexpr std::size_t k_cell_chars = 64;

std::string change_word(WatchChangeType type) {
    switch (type) {
        case WatchChangeType::created: return "added";
        case WatchChangeType::modified: return "modified";
        case WatchChangeType::deleted: return "removed";
        case WatchChangeType::renamed: return "renamed";
    }
    // Reached only for a value outside the four enumerators; the cell is then empty.
    return {};
}

// A missing old value means added, even when the new value is missing too; only a present old
// value with a missing new one counts as removed.
std::string env_change(const watcher_service::EnvVarEvent& e) {
    if (!e.old_value) return "added";
    if (!e.new_value) return "removed";
    return "modified";
}

std::string env_detail(const watcher_service::EnvVarEvent& e) {
    // Each side is truncated on its own, so "a" then "b" gives "a -> b", and the detail can reach
    // 64 + 4 + 64 = 132 characters.
    if (e.old_value && e.new_value) return truncate_cell(*e.old_value) + " -> " + truncate_cell(*e.new_value);
    if (e.old_value) return truncate_cell(*e.old_value);
    if (e.new_value) return truncate_cell(*e.new_value);
    return {};
}

// Any action string other than "install" or "remove" is shown as modified.
std::string package_change(const std::string& action) {
    if (action == "install") return "added";
    if (action == "remove") return "removed";
    return "modified";
}

std::vector<ui::Cell> drift_row(const WatcherEvent& event) {
    const auto row = std::visit(
        Overloaded{
            [](const watcher_service::EnvVarEvent& e) {
                return std::vector<std::string>{"env", env_change(e), e.name, env_detail(e)};
            },
            [](const watcher_service::PathEvent& e) {
                return std::vector<std::string>{"path", change_word(e.change_type), e.directory, ""};
            },
            [](const watcher_service::FileEvent& e) {
                return std::vector<std::string>{"file", change_word(e.change_type), e.path, ""};
            },
            [](const watcher_service::PackageEvent& e) {
                return std::vector<std::string>{"pkg", package_change(e.action),
                                                fmt::format("{} ({})", e.package_name, e.manager), e.version};
            },
        },
        event);
    std::vector<ui::Cell> cells;
    // Every cell, including names and values read from the environment, goes through
    // text::escape_controls before it reaches the table.
    for (const auto& text : row) cells.emplace_back(text::escape_controls(text));
    return cells;
}

std::string now_text() { return time::format_rfc3339(time::now(), time::Offset::numeric); }

void print_start(const cli::WatchArgs& args, bool sync) {
    ui::println(ui::heading("ᛒ", "WATCH — Vodar & Zezud patrol the realm"));
    const ui::StatusLook blue{ui::fg(Color::bright_blue)};
    ui::println(ui::note(fmt::format("sampling every {}s{}", ui::paint(std::to_string(args.interval), ui::bold(Color::cyan)),
                                     args.follow ? "  (Ctrl-C to recall)" : "  (one-shot)"),
                         blue));
    if (args.record) {
        ui::println(ui::note(
            fmt::format("ravens scribe to {}", ui::paint_data(fs::display(*args.record), ui::fg(Color::cyan)))));
    }
    if (sync) ui::println(ui::note("platform sync on — drift is snapshotted and uploaded", blue));
}

// Snapshots and uploads after drift; what fails is shown and the watch goes on.
void sync_drift(const WatchWorld& world) {
    // The snapshot and the push have separate try blocks: a failed snapshot returns before
    // anything is pushed, while a failed push is reported on its own. A push that returns no id
    // prints empty parentheses.
    try {
        world.sync_snapshot();
    } catch (const std::exception& e) {
        ui::println(ui::warning(fmt::format("sync snapshot failed: {}", ui::error_headline(e))));
        return;
    }
    try {
        const auto id = world.push().value_or("");
        ui::println(ui::success(
            fmt::format("synced to platform ({})", ui::paint_data(id, ui::fg(Color::bright_yellow)))));
    } catch (const std::exception& e) {
        ui::println(ui::warning(fmt::format("platform sync failed: {}", ui::error_headline(e))));
    }
}

// baseline is taken by value and replaced after each round.
void follow(const cli::WatchArgs& args, bool sync, const WatchWorld& world, watcher_service::EnvState baseline) {
    // The handler is installed before the first wait, so a Ctrl-C during that wait is already
    // seen.
    world.install_ctrl_c();
    for (;;) {
        // A true result ends the loop; the rest of the round is skipped.
        if (watcher_service::wait_interval(args.interval, world.ctrl_c)) {
            ui::println();
            ui::println(ui::success("ravens recalled"));
            return;
        }
        auto sample = world.sample();
        const auto events = watcher_service::diff_env_states(baseline, sample);
        // Events are recorded before rendering or sync, so a failed upload does not lose them from
        // the record file.
        watcher_service::append_events(args.record, events);
        if (events.empty()) {
            ui::println(ui::note(fmt::format("no drift ({})", ui::paint(now_text(), ui::dim()))));
        } else {
            render_drift_table(events);
            if (sync) sync_drift(world);
        }
        // Moving the sample in makes the next diff compare against this round, not against the
        // start.
        baseline = std::move(sample);
    }
}

}  // namespace

std::string truncate_cell(std::string_view text) {
    // If truncating to 64 keeps every character, the text is returned unchanged. Otherwise 63
    // characters plus "…" are kept; for example, 70 characters become 64.
    if (ui::truncate_chars(text, k_cell_chars).size() == text.size()) return std::string(text);
    return ui::truncate_chars(text, k_cell_chars - 1) + "…";
}

std::string drift_table_text(const std::vector<WatcherEvent>& events) {
    if (events.empty()) return ui::note("no drift detected") + "\n";
    auto table = ui::new_table({"Kind", "Change", "Name", "Detail"});
    for (const auto& event : events) table.add_row(drift_row(event));
    return table.to_string() + "\n";
}

void render_drift_table(const std::vector<WatcherEvent>& events) { ui::print(drift_table_text(events)); }

bool platform_sync_on(const cli::WatchArgs& args, const PlatformConfig& platform) {
    // All four conditions must hold. A one-shot run never syncs, whatever the platform settings.
    return args.follow && platform.upload_on_snapshot && platform.url && platform.token_key;
}

// The lambdas capture ctx by copy, so the returned world stays usable after the caller's reference
// is gone.
WatchWorld system_watch_world(const CommandContext& ctx) {
    return WatchWorld{
        watcher_service::capture_env_state,
        [ctx] {
            snapshot_service::capture({ctx.config.snapshot.keep_last, ctx.velk_dir}, "watch", false);
        },
        [ctx] { return platform_service::push(ctx.config, ctx.velk_dir); },
        ctrl_c::install_handler,
        &ctrl_c::process(),
    };
}

void run_watch_command_in(const cli::WatchArgs& args, const PlatformConfig& platform, const WatchWorld& world) {
    const bool sync = platform_sync_on(args, platform);
    // One-shot JSON is one document on standard output and nothing else.
    const bool json_only = args.json && !args.follow;
    // In one-shot JSON mode, the banner and progress lines are skipped so that standard output
    // holds only the JSON.
    if (!json_only) print_start(args, sync);
    auto baseline = world.sample();
    if (!json_only) ui::println(ui::success("initial state captured"));
    // follow loops until Ctrl-C, so the one-shot steps below run only without --follow.
    if (args.follow) return follow(args, sync, world, std::move(baseline));

    // No notification is passed to this wait, and no handler is installed on this path.
    watcher_service::wait_interval(args.interval);
    const auto events = watcher_service::diff_env_states(baseline, world.sample());
    watcher_service::append_events(args.record, events);
    // In follow mode json_only is false, so --json with --follow still renders tables.
    if (json_only) {
        ui::print(watcher_service::events_json_pretty(events) + "\n");
    } else {
        render_drift_table(events);
    }
}

void run_watch_command(CommandContext ctx, cli::WatchArgs args) {
    run_watch_command_in(args, ctx.config.platform, system_watch_world(ctx));
}

}  // namespace velk::commands
