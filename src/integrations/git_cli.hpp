#pragma once
// The git command line: finding git and reading the global configuration.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/snapshot.hpp"

namespace velk::git_cli {

// "git" when found on PATH (the bare name), else the full path of the first
// of Git\cmd\git.exe and Git\bin\git.exe under ProgramFiles, then under
// ProgramFiles(x86).
std::optional<std::string> resolve_git();

// One setting from a line of `git config --list --show-origin`
// ("origin<TAB>key=value", the origin optional); none without "=". The line
// is taken as it is, untrimmed.
std::optional<GitConfigEntry> parse_git_config_line(std::string_view line);
std::vector<GitConfigEntry> parse_git_config_listing(std::string_view output);

// The global configuration as git lists it. Empty without git or when git
// exits non-zero (no global file); a git that cannot be started prints a
// warning. Never fails.
GitConfigSnapshot capture_git_config();

}  // namespace velk::git_cli
