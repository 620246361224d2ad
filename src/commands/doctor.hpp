#pragma once
#include <vector>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "services/doctor_service.hpp"

namespace velk::commands {

// `velk doctor`: the workstation's findings as a table or (with --json) one
// JSON document. Findings never fail the command.
void run_doctor_command(CommandContext ctx, cli::DoctorArgs args);

// What the command prints for these findings.
void print_doctor_report(const std::vector<doctor_service::Finding>& findings, bool json);

}  // namespace velk::commands
