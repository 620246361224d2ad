#pragma once
// The three PowerShell scripts that rebuild a machine from a snapshot folder
// without velk: "restore.ps1" (packages, user variables, PATH, PowerShell
// profile, VS Code extensions, global git configuration), "install.ps1"
// (packages only) and "bootstrap.ps1" (checks for winget, runs restore.ps1).
//
// Every captured value is written as a PowerShell single-quoted literal
// (powershell::ps_single_quote), the profile too, so no value can end its
// literal and become code. Install commands are captured as plain text and
// run through Invoke-Expression, so each of their words is first quoted as
// needed (powershell::ps_word), then the whole command becomes the literal.
//
// The files start with a UTF-8 byte-order mark: Windows PowerShell 5.1 reads
// a script without one in the ANSI code page, where UTF-8 continuation bytes
// can read as typographic quotes.

#include <filesystem>
#include <string>

#include "model/snapshot.hpp"

namespace velk::export_service {

// The shared head and one Invoke-VelkCommand line per package that has a
// non-blank install command: the whole of "install.ps1".
std::string build_restore_script(const PackageSnapshot& packages);

// The whole of "restore.ps1".
std::string build_full_restore_script(const PackageSnapshot& packages, const EnvironmentSnapshot& env,
                                      const VsCodeExtensionsSnapshot& vscode, const GitConfigSnapshot& git);

// The fixed "bootstrap.ps1".
std::string build_bootstrap_script();

// Reads the packages, environment, VS Code and git documents of the folder
// and writes the three scripts there; an existing script is replaced only
// with `force`. A document that cannot be loaded fails before anything is
// written; a write error ends the call, leaving earlier scripts written.
void export_scripts(const std::filesystem::path& folder, bool force);

}  // namespace velk::export_service
