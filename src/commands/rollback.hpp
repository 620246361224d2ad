#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// `velk rollback`: shows a history snapshot and what restoring it would do;
// with --apply restores every section the configuration allows.
void run_rollback_command(CommandContext ctx, cli::RollbackArgs args);
void run_rollback(const CommandContext& ctx, const cli::RollbackArgs& args, ui::Prompter& prompter);

}  // namespace velk::commands
