#pragma once
#include "cli/commands.hpp"
#include "commands/context.hpp"

namespace velk::app {

// Runs exactly one command handler; its error reaches main unchanged.
void dispatch(CommandContext ctx, cli::Commands command);

}  // namespace velk::app
