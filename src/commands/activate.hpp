#pragma once
// `velk activate` and `velk asgard`: bind a realm by name, or choose what to
// do in the full-screen selector.

#include <filesystem>
#include <functional>
#include <string>

#include "asgard/activation.hpp"
#include "cli/args.hpp"
#include "commands/asgard_selector.hpp"
#include "commands/context.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

void run_activate_command(CommandContext ctx, cli::ActivateArgs args);

// What the selector's way through the command takes from outside, so that
// tests can stand in for the terminal.
struct SelectorSeams {
    ui::Prompter& prompter;
    bool interactive = false;
    std::function<AsgardAction(AsgardScreen)> run_selector;
};
void run_activate_command_with(const CommandContext& ctx, const cli::ActivateArgs& args, const SelectorSeams& seams);

// Binds the realm under a spinner, then prints the report as text or JSON.
void activate_with_report(const std::filesystem::path& velk_dir, const std::string& name, bool json);

void render_activation_report(const asgard::ActivationReport& report);
// Sorted keys, two-space indent, final newline.
std::string activation_report_json(const asgard::ActivationReport& report);

}  // namespace velk::commands
