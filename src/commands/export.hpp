#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

// `velk export`: writes restore.ps1, install.ps1 and bootstrap.ps1 from the
// snapshot in the velk directory (existing ones only with --force).
void run_export_command(CommandContext ctx, cli::ExportArgs args);

}  // namespace velk::commands
