/*
 * Entry point of `velk plugin`, dispatching to its six subcommands.
 */
#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

void run_plugin_command(CommandContext ctx, cli::PluginArgs args);

}  // namespace velk::commands
