#pragma once
// The sections of a restore: chosen on the command line, planned and applied
// by the restore service, so the type sits below both.

#include <string_view>

namespace velk {

// In the order the restore plan lists them.
enum class RestoreSection { packages, extensions, git, env, path, terminal, ps_profile, vscode_settings };

// The command-line form of each section, in index order.
inline constexpr std::string_view k_restore_section_names[] = {
    "packages", "extensions", "git", "env", "path", "terminal", "ps-profile", "vscode-settings"};

}  // namespace velk
