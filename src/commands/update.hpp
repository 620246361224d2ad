#pragma once
#include <string_view>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "integrations/github.hpp"
#include "services/update_service.hpp"

namespace velk::commands {

// What `velk update` prints for an outcome, after the heading.
void print_update_outcome(const update_service::UpdateOutcome& outcome);

void update_flow(const cli::UpdateArgs& args, std::string_view github_api = github::k_api_base);

void run_update_command(CommandContext, cli::UpdateArgs args);

}  // namespace velk::commands
