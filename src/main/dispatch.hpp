#pragma once
#include "cli/commands.hpp"
#include "commands/context.hpp"

namespace velk::app {

// `velk asgard` is `velk activate asgard` with the same two flags.
cli::ActivateArgs asgard_as_activate(const cli::AsgardArgs& args);

// Runs exactly one command handler; its error reaches main unchanged.
void dispatch(CommandContext ctx, cli::Commands command);

}  // namespace velk::app
