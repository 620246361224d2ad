#include "services/export_service.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "integrations/powershell.hpp"
#include "services/restore_service.hpp"
#include "services/storage.hpp"
#include "utils/fs.hpp"

namespace velk::export_service {
namespace {

// Every value of the scripts is written as a literal by this one function.
using powershell::ps_single_quote;
using powershell::ps_word;

constexpr std::string_view k_utf8_bom = "\xEF\xBB\xBF";

constexpr std::string_view k_head =
    "$ErrorActionPreference = 'Stop'\n"
    "\n"
    "function Invoke-VelkCommand([string]$Command) {\n"
    "  Write-Host \"> $Command\" -ForegroundColor Cyan\n"
    "  Invoke-Expression $Command\n"
    "}\n"
    "\n";

// "-g", "--id", "--accept-source-agreements": quoted, such a word would reach
// a PowerShell command (a scoop or npm shim is one) as a value instead of
// naming a parameter. Only dashes, ASCII letters and digits, so it can never
// be code ("--%" would stop PowerShell parsing the rest).
bool is_option_word(std::string_view word) {
    const size_t dashes = word.starts_with("--") ? 2 : word.starts_with('-') ? 1 : 0;
    if (dashes == 0 || word.size() == dashes || !text::is_ascii_letter(word[dashes])) return false;
    return std::all_of(word.begin() + dashes, word.end(), [](char c) { return text::is_ascii_alnum(c) || c == '-'; });
}

// A captured install command as the PowerShell text Invoke-Expression runs:
// each whitespace-separated word one argument, whatever it holds. Words that
// need it become literals; a literal cannot start a command, so a quoted
// program is called with "&". Empty for a blank command.
std::string install_command_source(std::string_view command) {
    std::string out;
    for (std::string_view word : utf8::split_whitespace(command)) {
        if (out.empty()) {
            std::string program = ps_word(word);
            out = program == word ? program : "& " + program;
            continue;
        }
        out += ' ';
        out += is_option_word(word) ? std::string(word) : ps_word(word);
    }
    return out;
}

}  // namespace

std::string build_restore_script(const PackageSnapshot& packages) {
    std::string out(k_head);
    for (const auto& package : packages.packages) {
        const std::string source = install_command_source(package.install_command.value_or(""));
        if (source.empty()) continue;
        out += fmt::format("Invoke-VelkCommand {}\n", ps_single_quote(source));
    }
    return out;
}

std::string build_full_restore_script(const PackageSnapshot& packages, const EnvironmentSnapshot& env,
                                      const VsCodeExtensionsSnapshot& vscode, const GitConfigSnapshot& git) {
    std::string out = build_restore_script(packages);

    out += "\n# Environment variables\n";
    for (const auto& variable : env.user_variables) {
        // The machine's own variables stay its own, as in a restore.
        if (text::equals_ignoring_ascii_case(variable.name, "PATH") ||
            restore_service::is_machine_defined(variable.name)) {
            continue;
        }
        out += fmt::format("[Environment]::SetEnvironmentVariable({}, {}, 'User')\n", ps_single_quote(variable.name),
                           ps_single_quote(variable.value));
    }
    std::string joined_path;
    for (size_t i = 0; i < env.path_entries.size(); ++i) {
        if (i) joined_path += ';';
        joined_path += env.path_entries[i].value;
    }
    if (!joined_path.empty()) {
        out += fmt::format("[Environment]::SetEnvironmentVariable('Path', {}, 'User')\n", ps_single_quote(joined_path));
    }

    if (const auto& profile = env.powershell_profile) {
        out += "\n# PowerShell profile\n";
        out += fmt::format("New-Item -ItemType Directory -Force -Path (Split-Path {}) | Out-Null\n",
                           ps_single_quote(profile->path));
        out += fmt::format("{} | Set-Content -Encoding UTF8 -Path {}\n", ps_single_quote(profile->content),
                           ps_single_quote(profile->path));
    }

    out += "\n# VS Code extensions\n";
    for (const auto& extension : vscode.extensions) {
        out += fmt::format("code --install-extension {}\n", ps_single_quote(extension.identifier));
    }

    out += "\n# Git global config\n";
    for (const auto& entry : git.entries) {
        out += fmt::format("git config --global {} {}\n", ps_single_quote(entry.key), ps_single_quote(entry.value));
    }

    bool any_winget = std::any_of(packages.packages.begin(), packages.packages.end(),
                                  [](const auto& p) { return p.source == PackageManagerKind::winget; });
    if (any_winget) {
        out += "\nWrite-Host 'winget packages were restored with source agreements accepted where required.'\n";
    }
    return out;
}

// Runs the restore.ps1 beside itself, never one in whatever folder it is
// started from.
std::string build_bootstrap_script() {
    return "$ErrorActionPreference = 'Stop'\n"
           "if (-not (Get-Command winget -ErrorAction SilentlyContinue)) {\n"
           "\tWrite-Warning 'winget was not found. Install App Installer from Microsoft Store first.'\n"
           "}\n"
           "powershell -ExecutionPolicy Bypass -File (Join-Path $PSScriptRoot 'restore.ps1')\n";
}

void export_scripts(const std::filesystem::path& folder, bool force) {
    const PackageSnapshot packages = storage::load_packages(folder);
    const EnvironmentSnapshot env = storage::load_env(folder);
    const VsCodeExtensionsSnapshot vscode = storage::load_vscode(folder);
    const GitConfigSnapshot git = storage::load_git_config(folder);

    const std::pair<std::string_view, std::string> scripts[] = {
        {"restore.ps1", build_full_restore_script(packages, env, vscode, git)},
        {"install.ps1", build_restore_script(packages)},
        {"bootstrap.ps1", build_bootstrap_script()},
    };
    for (const auto& [name, text] : scripts) {
        const auto path = folder / name;
        if (!force && fs::exists(path)) continue;
        fs::write_file(path, std::string(k_utf8_bom) + text);
    }
}

}  // namespace velk::export_service
