#pragma once
#include <string>
#include <string_view>

#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

void run_batmode_command(CommandContext ctx, cli::BatmodeArgs args);

// The name an entry is shown by: the last component of its path, "\" and "/"
// both separating, without its extension; the whole path when there is none.
std::string entry_label(std::string_view path);

}  // namespace velk::commands
