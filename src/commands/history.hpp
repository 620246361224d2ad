#pragma once
#include <string>
#include <vector>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "model/vault.hpp"
#include "utils/time.hpp"

namespace velk::commands {

// The age shown beside an entry: minutes, hours and days ago, then the date.
std::string history_age(const std::string& timestamp, UtcTime now);

// The timeline as printed, for the entries newest first (coloured as
// standard output is).
std::string render_history(const std::vector<HistoryEntry>& entries, bool detailed, UtcTime now);

void run_history_command(CommandContext ctx, cli::HistoryArgs args);

}  // namespace velk::commands
