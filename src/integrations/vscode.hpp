#pragma once
// VS Code: the command-line program, the user folder, and the capture of the
// installed extensions with the user's settings, keybindings and snippets.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/snapshot.hpp"

namespace velk::vscode {

// %APPDATA%\Code\User when it exists; none otherwise.
std::optional<std::filesystem::path> vscode_user_dir();

// "code" when found on PATH (the bare name), else the full path of the first
// installed of the stable and Insiders command scripts under LOCALAPPDATA
// and the stable one under ProgramFiles.
std::optional<std::string> resolve_vscode_cli();

// The file as a captured record; none when nothing exists there or it cannot
// be read as UTF-8 text.
std::optional<ProfileSnapshot> read_optional_file(const std::filesystem::path& path);

// A snippet file's name ends in ".json" or ".code-snippets", in any ASCII case.
bool is_snippet_file(std::string_view file_name);

// One extension from a line of `code --list-extensions --show-versions`
// ("publisher.name@1.2.3"); none for a blank line.
std::optional<VsCodeExtension> parse_extension_line(std::string_view line);
std::vector<VsCodeExtension> parse_extension_listing(std::string_view output);

// Settings, keybindings, snippets and extensions. Never fails: what cannot be
// found or read is left out, and a VS Code program that cannot be started
// prints a warning.
VsCodeExtensionsSnapshot capture_vscode();

}  // namespace velk::vscode
