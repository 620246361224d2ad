#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

// `velk logout`: forgets the platform connection; the upload choice and the
// local snapshots stay.
void run_logout_command(CommandContext ctx, cli::LogoutArgs args);

}  // namespace velk::commands
