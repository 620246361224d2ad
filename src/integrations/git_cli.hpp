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

// The settings of `git config --list --show-origin -z`, in the printed order:
// each is the origin, NUL, the key, then LF and the value, NUL ("origin NUL
// key NUL" for a key given without a value, which means true). Values keep
// their line breaks; the key ends at the first LF, so "=" may stand in it.
std::vector<GitConfigEntry> parse_git_config_listing(std::string_view output);

// The global configuration as git lists it. Empty without git or when git
// exits non-zero (no global file); a git that cannot be started prints a
// warning. Never fails.
GitConfigSnapshot capture_git_config();

}  // namespace velk::git_cli
