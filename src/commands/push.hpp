#pragma once
#include <string>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "services/platform_service.hpp"

namespace velk::commands {

// Uploads every history folder under a progress bar
// ("  {bar:30.yellow/dim} {pos}/{len} snapshots"), cleared at the end.
platform_service::HistoryUploadSummary upload_history_with_bar(const VelkConfig& config,
                                                               const std::filesystem::path& velk_dir);

// "uploaded {}/{} snapshots" and, when some failed, " ({} failed)" in red.
std::string uploaded_line(const platform_service::HistoryUploadSummary& summary);

// `velk push`: the vault root's snapshot, or with --all every history folder.
void run_push_command(CommandContext ctx, cli::PushArgs args);

}  // namespace velk::commands
