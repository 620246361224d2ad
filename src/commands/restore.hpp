#pragma once
#include "cli/args.hpp"
#include "commands/context.hpp"
#include "services/restore_plan.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// `velk restore`: plans a restore of the vault's documents, a history
// snapshot or a snapshot fetched from the platform, and with --apply
// carries it out, writes the report into `logs` and prints it.
void run_restore_command(CommandContext ctx, cli::RestoreArgs args);

// The same with the prompter and the terminal test given.
void run_restore(const CommandContext& ctx, const cli::RestoreArgs& args, ui::Prompter& prompter, bool interactive);

// The sections of a restore and the reasons of those left out, from --only,
// the configuration switches and --skip.
restore_service::RestoreOptions restore_options(const VelkConfig& config, const cli::RestoreArgs& args);

// The sections the configuration switches on (packages always), the others
// "disabled by config".
void select_configured_sections(const RestoreConfig& config, restore_service::RestoreOptions& options);

}  // namespace velk::commands
