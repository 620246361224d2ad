#pragma once
// Installing missing package managers before their packages: one command per
// manager that can be bootstrapped, hints for the others, and the phase that
// asks (or is told by --bootstrap-managers), runs the installer and judges
// success only by finding the manager afterwards.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/restore_plan.hpp"

namespace velk::manager_bootstrap {

struct BootstrapCommand {
    std::string display;
    std::vector<std::string> args;
    std::string program;
    std::optional<std::string> note;
    std::optional<std::string> requires_program;
};

// Where scoop's installer script is published.
inline constexpr std::string_view k_scoop_installer_url = "https://get.scoop.sh";

std::optional<BootstrapCommand> bootstrap_command(PackageManagerKind kind, bool elevated);

// The display of the (non-elevated) bootstrap command, else a fixed hint.
std::optional<std::string> bootstrap_hint(PackageManagerKind kind);

// "net session" exits with 0 only in an elevated shell.
bool is_elevated();

// Changes the plan in place (bootstrapped managers' packages become
// will_install) and returns the bootstrapped list. Throws only when a prompt
// fails.
std::vector<std::string> bootstrap_missing(restore_service::RestorePlan& plan,
                                           const restore_service::RestoreOptions& options, bool can_prompt,
                                           restore_service::ApplyOutput& output);

}  // namespace velk::manager_bootstrap
