#pragma once
#include <cstdint>
#include <string_view>

#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

// `velk ports`: every endpoint netstat lists with its owning process.
void run_ports_command(CommandContext ctx, cli::PortsArgs args);

// `velk freeport`: shows the process behind a port (1025 to 65535) or a
// process id (any other number); with --force ends it through taskkill.
void run_freeport_command(CommandContext ctx, cli::FreeportArgs args);

// The target as an unsigned 32-bit number, a leading "+" allowed; throws the
// reading error otherwise.
std::uint32_t parse_target(std::string_view text);

}  // namespace velk::commands
