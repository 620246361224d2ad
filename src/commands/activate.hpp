#pragma once
// `velk activate NAME`: binds a realm and prints what happened.

#include <filesystem>
#include <string>

#include "asgard/activation.hpp"
#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

void run_activate_command(CommandContext ctx, cli::ActivateArgs args);

// Binds the realm under a spinner, then prints the report as text or JSON.
void activate_with_report(const std::filesystem::path& velk_dir, const std::string& name, bool json);

void render_activation_report(const asgard::ActivationReport& report);
// Sorted keys, two-space indent, final newline.
std::string activation_report_json(const asgard::ActivationReport& report);

}  // namespace velk::commands
