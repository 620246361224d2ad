/*
 * Declares the handler that runs `velk archive` with its parsed arguments.
 */
#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

void run_archive_command(CommandContext ctx, cli::ArchiveArgs args);

}  // namespace velk::commands
