#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"
#include "services/net_service.hpp"

namespace velk::commands {

// `velk net`: the connectivity checks and the proxy variables as a table or
// (with --json) one JSON document. Failed checks never fail the command.
void run_net_command(CommandContext ctx, cli::NetArgs args);

// What the command prints for these results.
void print_net_report(const net_service::Connectivity& result, bool json);

}  // namespace velk::commands
