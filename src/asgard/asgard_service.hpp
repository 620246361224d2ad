#pragma once
// The operations that bind, unbind and remove profiles.

#include <filesystem>
#include <optional>
#include <string>

#include "asgard/activation.hpp"
#include "asgard/window_manager.hpp"
#include "asgard/window_phase.hpp"

namespace velk::asgard {

// Binds the profile and saves the state before anything starts, then opens
// its VS Code workspace, starts its apps with its variables, opens its URLs
// and places the apps' windows. Throws only when the profile or the state
// cannot be read or the state cannot be written; launch and window failures
// go into the report.
ActivationReport activate_profile(const std::filesystem::path& velk_dir, const std::string& name,
                                  WindowSystem& windows, PhaseHost& host);

// Clears the binding (the recent list stays) and saves the state, also when
// nothing was bound. The name that was bound, or none.
std::optional<std::string> deactivate_profile(const std::filesystem::path& velk_dir);

// Removes the profile's folder, never following a link out of it, then drops
// the profile from the state. "profile `{}` not found" when it has no
// profile.yaml; a failed removal leaves the state unchanged.
void delete_profile(const std::filesystem::path& velk_dir, const std::string& name);

}  // namespace velk::asgard
