#pragma once
// The realm commands: `profile`, `current` and `deactivate`.
#include "cli/args.hpp"
#include "commands/context.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

void run_profile_command(CommandContext ctx, cli::ProfileArgs args);
// With the prompter and the terminal test given, as tests need them.
void run_profile_command_with(const CommandContext& ctx, const cli::ProfileArgs& args, ui::Prompter& prompter,
                         bool interactive);

void run_current_command(CommandContext ctx, cli::CurrentArgs args);
void run_deactivate_command(CommandContext ctx, cli::DeactivateArgs args);

}  // namespace velk::commands
