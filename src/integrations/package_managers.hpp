#pragma once
// The twelve package managers: their names and aliases, how each one's
// program is found, the version probe, and the listers that run each
// manager's own listing command and read its output into packages. What
// differs between managers is one row of a table (package_table.hpp).
//
// Each group (twelve version probes, twelve listers) starts together on
// threads of its own and is awaited in a fixed order, so results never
// depend on which tool answers first. An absent manager contributes nothing,
// silently. A lister whose tool cannot be started, exits non-zero without a
// package list, or prints a list that cannot be read, and a task that ends
// abnormally, leave a "warning: …" line on standard error; the others still
// count.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/snapshot.hpp"

namespace velk::json {
class Reader;
}

namespace velk::package_managers {

// Managers (names, filters, executables, versions).

// The display name: "choco" for chocolatey, else the kind's own word.
std::string_view manager_name(PackageManagerKind kind);

// Manual and unknown packages match every filter; a manager matches when any
// text names one of its aliases, ignoring ASCII case.
bool manager_matches_filter(PackageManagerKind kind, const std::vector<std::string>& filters);

// The name itself when it is found on PATH.
std::optional<std::string> resolve_on_path(const std::string& name);
// "choco" / "scoop" on PATH, else the first install-folder candidate that exists.
std::optional<std::string> resolve_choco();
std::optional<std::string> resolve_scoop();

// Where scoop and choco are installed when they are not on PATH, in the
// order they are tried.
std::vector<std::filesystem::path> scoop_candidates();
std::vector<std::filesystem::path> choco_candidates();

// Makes every program run (process::run_command) find scoop and choco in
// their install folders when PATH does not hold them. Called once at
// start-up.
void register_program_fallbacks();

// One manager's entry: installed when an executable was resolved, with the
// whole trimmed output of its version command (`version_args`) as its
// version when there is one.
PackageManagerInfo probe_manager_version(const std::string& name, const std::optional<std::string>& executable,
                                         const std::vector<std::string>& version_args);

// Every manager in the order winget, choco, scoop, npm, pipx, pnpm, yarn,
// dotnet, go, pip, cargo, uv. Never fails.
std::vector<PackageManagerInfo> probe_package_managers();

// Listers.

// Every manager's packages merged, sorted by id byte-wise (stable) with
// same_package neighbours dropped. Never fails.
std::vector<InstalledPackage> probe_all_packages();

// Ids equal ignoring ASCII case, and the same source.
bool same_package(const InstalledPackage& a, const InstalledPackage& b);

// The command that installs the package from the named winget source.
std::string winget_package_command(const std::string& id, const std::string& source);

// One manager's packages; nothing when the manager is absent. A JSON list is
// used whatever the exit code (npm and pipx exit 1 over one broken package
// and still list the others); a text list only on exit code 0. Throws when
// the program cannot be started, exits non-zero without a list, or prints
// one that cannot be read. go is asked once per binary in its folder of
// installed binaries; a binary it cannot describe is skipped.
std::vector<InstalledPackage> list_packages(PackageManagerKind kind);

// Readers of the managers' outputs. Elements that do not fit, and entries
// that are no installed package, are skipped. A JSON reader gives none when
// the text is not JSON or not the document the manager prints; a document
// listing nothing gives an empty list.

std::optional<std::vector<InstalledPackage>> parse_winget_export(std::string_view json_text);
std::optional<std::vector<InstalledPackage>> winget_export_packages(const nlohmann::json& root);
// Every package of one element of "Sources", installed from that source.
std::vector<InstalledPackage> winget_source_packages(const nlohmann::json& source);
// `source` is the name of the source it belongs to, when there is one.
std::optional<InstalledPackage> winget_package_from_json(const nlohmann::json& package,
                                                         const std::optional<std::string>& source);

std::vector<InstalledPackage> parse_choco_list(std::string_view text);
std::optional<InstalledPackage> parse_choco_line(std::string_view line);

std::optional<std::vector<InstalledPackage>> parse_scoop_export(std::string_view json_text);
// One element of "apps"; `buckets` are the names the export lists.
std::optional<InstalledPackage> scoop_package_from_json(const nlohmann::json& app,
                                                        const std::set<std::string>& buckets);

std::optional<std::vector<InstalledPackage>> parse_npm_list(std::string_view json_text);
// One key and value of "dependencies"; none without a version.
std::optional<InstalledPackage> npm_dependencies(const std::string& key, const nlohmann::json& value);

std::optional<std::vector<InstalledPackage>> parse_pip_list(std::string_view json_text);
std::optional<InstalledPackage> pip_package_from_json(const nlohmann::json& entry);

// Lines "name vVERSION:" and "name vVERSION (SOURCE):".
std::vector<InstalledPackage> parse_cargo_install_list(std::string_view text);

std::optional<std::vector<InstalledPackage>> parse_pipx_list(std::string_view json_text);
// One value of "venvs", read from the stream positioned before it.
std::optional<InstalledPackage> pipx_package_from_json(json::Reader& venv);

std::optional<std::vector<InstalledPackage>> parse_pnpm_list(std::string_view json_text);
std::optional<InstalledPackage> pnpm_dependencies(const std::string& key, const nlohmann::json& value);
std::vector<InstalledPackage> parse_yarn_global_list(std::string_view text);
std::vector<InstalledPackage> parse_dotnet_tool_list(std::string_view text);
// The build information "go version -m" prints for one binary.
std::optional<InstalledPackage> parse_go_build_info(std::string_view text);
std::vector<InstalledPackage> parse_uv_tool_list(std::string_view text);

}  // namespace velk::package_managers
