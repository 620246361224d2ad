#pragma once
// Changing a stored realm: its card, a menu of actions on a working copy,
// and a save only when something differs from what was loaded.

#include <filesystem>
#include <string>

#include "asgard/profile.hpp"
#include "commands/realm_prompts.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// Edits the profile in the folder `folder_name` and saves it back into that
// folder, its `name` field as read.
void edit_profile(ui::Prompter& prompter, const std::filesystem::path& velk_dir, const std::string& folder_name);
void edit_profile(const RealmIo& io, const std::filesystem::path& velk_dir, const std::string& folder_name);

// "{name} ({command})" of an app, "{label} ({url})" of a browser entry.
std::string format_name_with_detail(const asgard::StartupApp& app);
std::string format_name_with_detail(const asgard::BrowserEntry& entry);

// The card the editor shows of a profile, one line each.
std::string profile_card(const asgard::Profile& profile);

}  // namespace velk::commands
