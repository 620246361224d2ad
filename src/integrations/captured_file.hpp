#pragma once
// Text files a capture records whole: the PowerShell profile, the terminal
// settings and VS Code's settings, keybindings and snippets.

#include <filesystem>
#include <optional>
#include <string>

#include "model/snapshot.hpp"

namespace velk::captured_file {

// The file's content when it can be read and is valid UTF-8; none otherwise
// (missing, a folder, no permission, other bytes).
std::optional<std::string> read_text(const std::filesystem::path& path);

// The record of a captured file: its path as text, the content and the
// SHA-256 of the content.
ProfileSnapshot snapshot_of(const std::filesystem::path& path, std::string content);

}  // namespace velk::captured_file
