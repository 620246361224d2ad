#pragma once
// Forging a new realm: asks section by section for what a profile holds,
// saves it and prints a summary.

#include <filesystem>
#include <optional>
#include <string>

#include "asgard/profile.hpp"
#include "commands/realm_prompts.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// With a preset name nothing asks for the name; a rejected or taken preset
// ends the wizard. Names are trimmed before they are judged and stored.
// Nothing is written before every question is answered.
asgard::Profile create_profile_wizard(ui::Prompter& prompter, const std::filesystem::path& velk_dir,
                                      std::optional<std::string> preset_name);
asgard::Profile create_profile_wizard(const RealmIo& io, const std::filesystem::path& velk_dir,
                                      std::optional<std::string> preset_name);

}  // namespace velk::commands
