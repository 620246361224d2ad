#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// `velk init` asking its PATH questions through `prompter`.
void init_flow(const CommandContext& ctx, const cli::InitArgs& args, ui::Prompter& prompter);

void run_init_command(CommandContext ctx, cli::InitArgs args);

}  // namespace velk::commands
