#pragma once
#include <optional>
#include <string>

#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

// A Before/After cell: "—" when absent, "(empty)" for the empty text.
std::string display_or_empty(const std::optional<std::string>& value);

// `velk diff`: the drift between the vault's snapshot and the live machine,
// as a table or (with --json) one JSON document. Drift is never an error.
void run_diff_command(CommandContext ctx, cli::DiffArgs args);

}  // namespace velk::commands
