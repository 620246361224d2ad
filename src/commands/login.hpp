#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"
#include "services/platform_service.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// `velk login` with its prompts and its login hooks given: the device-code
// login, then the automatic-upload and existing-snapshots questions.
void login_flow(const CommandContext& ctx, const cli::LoginArgs& args, ui::Prompter& prompter, bool interactive,
                platform_service::LoginHooks hooks);

// The hooks of a login on the terminal: the code and address on standard
// output, the browser opened, a spinner while waiting.
platform_service::LoginHooks terminal_login_hooks();

void run_login_command(CommandContext ctx, cli::LoginArgs args);

}  // namespace velk::commands
