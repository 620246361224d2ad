#pragma once
#include <string_view>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "integrations/github.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// "github:" and the URL trimmed and ASCII-lower-cased.
std::string github_token_key(const std::string& url);

// `velk config` with its prompts and the GitHub API base given.
void config_flow(const CommandContext& ctx, const cli::ConfigArgs& args, ui::Prompter& prompter, bool interactive,
                 std::string_view github_api = github::k_api_base);

void run_config_command(CommandContext ctx, cli::ConfigArgs args);

}  // namespace velk::commands
