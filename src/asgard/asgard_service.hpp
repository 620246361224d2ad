#pragma once
// The operations that change which profile is bound and which profiles exist.

#include <filesystem>
#include <optional>
#include <string>

namespace velk::asgard {

// Clears the binding (the recent list stays) and saves the state, also when
// nothing was bound. The name that was bound, or none.
std::optional<std::string> deactivate_profile(const std::filesystem::path& velk_dir);

// Removes the profile's folder, never following a link out of it, then drops
// the profile from the state. "profile `{}` not found" when it has no
// profile.yaml; a failed removal leaves the state unchanged.
void delete_profile(const std::filesystem::path& velk_dir, const std::string& name);

}  // namespace velk::asgard
