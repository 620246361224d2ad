#pragma once
// `velk watch`: samples this process's environment, waits, samples again and
// reports the drift; with --follow it repeats until Ctrl-C and may snapshot
// and upload whenever drift is seen.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ctrl_c.hpp"
#include "cli/args.hpp"
#include "commands/context.hpp"
#include "services/watcher_service.hpp"

namespace velk::commands {

// The text unchanged when it has at most 64 characters, else its first 63
// and "…".
std::string truncate_cell(std::string_view text);

// The drift table (Kind, Change, Name, Detail), or the no-drift line when
// there are no events; with the final newline.
std::string drift_table_text(const std::vector<watcher_service::WatcherEvent>& events);
void render_drift_table(const std::vector<watcher_service::WatcherEvent>& events);

// Drift is snapshotted and uploaded only in follow mode, with automatic
// upload on and both the platform's URL and token key configured.
bool platform_sync_on(const cli::WatchArgs& args, const PlatformConfig& platform);

// What the command reaches outside itself, replaceable for tests.
struct WatchWorld {
    std::function<watcher_service::EnvState()> sample;
    std::function<void()> sync_snapshot;                // a snapshot tagged "watch"
    std::function<std::optional<std::string>()> push;  // the platform's id for it
    std::function<void()> install_ctrl_c;
    ctrl_c::Notification* ctrl_c = nullptr;
};

// This process's environment, the vault of `ctx`, the platform and the
// process's own Ctrl-C.
WatchWorld system_watch_world(const CommandContext& ctx);

void run_watch_command(CommandContext ctx, cli::WatchArgs args);
void run_watch_command_in(const cli::WatchArgs& args, const PlatformConfig& platform, const WatchWorld& world);

}  // namespace velk::commands
