#pragma once
// The twelve package managers: their names and aliases, how each one's
// program is found, the version probe, and one lister per manager that runs
// the manager's own listing command and reads its output into packages.
//
// Each group (twelve version probes, twelve listers) starts together on
// threads of its own and is awaited in a fixed order, so results never
// depend on which tool answers first. A tool that is absent, exits non-zero
// or prints something unexpected contributes nothing, silently; only a tool
// that cannot be started, or a task that ends abnormally, leaves a
// "warning: …" line on standard error.

#include <nlohmann/json_fwd.hpp>

#include <optional>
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

// One manager's entry: installed when an executable was resolved, with the
// whole trimmed output of "--version" as its version when there is one.
PackageManagerInfo probe_manager_version(const std::string& name, const std::optional<std::string>& executable);

// Every manager in the order winget, choco, scoop, npm, pipx, pnpm, yarn,
// dotnet, go, pip, cargo, uv. Never fails.
std::vector<PackageManagerInfo> probe_package_managers();

// Listers.

// Every manager's packages merged, sorted by id byte-wise (stable) with
// same_package neighbours dropped. Never fails.
std::vector<InstalledPackage> probe_all_packages();

// Ids equal ignoring ASCII case, and the same source.
bool same_package(const InstalledPackage& a, const InstalledPackage& b);

std::string winget_package_command(const std::string& id);

// Each returns nothing when its manager is absent or exits non-zero, and
// throws only when the manager's program cannot be started.
std::vector<InstalledPackage> list_winget_packages();
std::vector<InstalledPackage> list_chocolatey_packages();
std::vector<InstalledPackage> list_scoop_packages();
std::vector<InstalledPackage> list_npm_packages();
std::vector<InstalledPackage> list_pip_packages();
std::vector<InstalledPackage> list_cargo_packages();
std::vector<InstalledPackage> list_pipx_packages();
std::vector<InstalledPackage> list_pnpm_packages();
std::vector<InstalledPackage> list_yarn_packages();
std::vector<InstalledPackage> list_dotnet_tools();
// Never throws: a binary that go cannot describe is skipped.
std::vector<InstalledPackage> list_go_binaries();
std::vector<InstalledPackage> list_uv_tools();

// Readers of the managers' outputs. Elements that do not fit are skipped;
// text that is not JSON, or JSON of the wrong shape, gives no packages.

std::vector<InstalledPackage> parse_winget_export(std::string_view json_text);
std::vector<InstalledPackage> winget_export_packages(const nlohmann::json& root);
std::vector<InstalledPackage> winget_source_packages(const nlohmann::json& source);
std::optional<InstalledPackage> winget_package_from_json(const nlohmann::json& package);

std::vector<InstalledPackage> parse_choco_list(std::string_view text);
std::optional<InstalledPackage> parse_choco_line(std::string_view line);

std::vector<InstalledPackage> parse_scoop_export(std::string_view json_text);
std::optional<InstalledPackage> scoop_package_from_json(const nlohmann::json& app);

std::vector<InstalledPackage> parse_npm_list(std::string_view json_text);
InstalledPackage npm_dependencies(const std::string& key, const nlohmann::json& value);

std::vector<InstalledPackage> parse_pip_list(std::string_view json_text);
std::optional<InstalledPackage> pip_package_from_json(const nlohmann::json& entry);

std::vector<InstalledPackage> parse_cargo_install_list(std::string_view text);

std::vector<InstalledPackage> parse_pipx_list(std::string_view json_text);
// One value of "venvs", read from the stream positioned before it.
std::optional<InstalledPackage> pipx_package_from_json(json::Reader& venv);

std::vector<InstalledPackage> parse_pnpm_list(std::string_view json_text);
std::vector<InstalledPackage> parse_yarn_global_list(std::string_view text);
std::vector<InstalledPackage> parse_dotnet_tool_list(std::string_view text);
// The build information "go version -m" prints for one binary.
std::optional<InstalledPackage> parse_go_build_info(std::string_view text);
std::vector<InstalledPackage> parse_uv_tool_list(std::string_view text);

}  // namespace velk::package_managers
