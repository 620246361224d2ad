#pragma once
#include <string_view>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "integrations/github.hpp"
#include "services/sync_service.hpp"

namespace velk::commands {

enum class LegStatus { failed = 0, done = 1, skipped = 2 };

// "✗" bold red, "✓" bold green or "skipped" dimmed.
std::string status_cell(LegStatus status);

// The backup's outcome lines, framed by empty lines.
void print_sync_outcome(sync_service::SyncOutcome outcome, const std::string& branch);

// `velk sync` with the GitHub API at `github_api`: capture, then the
// platform and GitHub legs, each reporting its own result.
void sync_flow(const CommandContext& ctx, const cli::SyncArgs& args, std::string_view github_api = github::k_api_base);

void run_sync_command(CommandContext ctx, cli::SyncArgs args);

}  // namespace velk::commands
