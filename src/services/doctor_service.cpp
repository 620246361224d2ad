/*
 * Runs the workstation checks of velk doctor and renders their findings as JSON. diagnose reads
 * the environment and the install status once through the Probes it is given. It then runs the
 * PATH, executable, tool, runtime and .NET checks in that fixed order, each appending to one
 * findings list. system_probes wires each probe to the real integrations, so the checks never read
 * the machine directly.
 */
#include "services/doctor_service.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "integrations/git_cli.hpp"
#include "integrations/package_managers.hpp"
#include "integrations/powershell.hpp"
#include "integrations/vscode.hpp"
#include "utils/fs.hpp"

namespace velk::doctor_service {
namespace {

// Reorders the arguments into Finding's field order; the suggestion string always becomes a
// present optional.
Finding finding(Severity severity, std::string code, std::string message, std::string suggestion) {
    return Finding{std::move(code), std::move(message), std::move(suggestion), severity};
}

void check_path_entries(const std::vector<PathEntry>& entries, std::vector<Finding>& out) {
    std::set<std::string> seen;
    for (const auto& entry : entries) {
        if (!entry.exists) {
            out.push_back(finding(Severity::warning, "broken-path", "PATH entry does not exist: " + entry.value,
                                  "Remove the stale entry or reinstall the owning tool."));
        }
        // The set holds lower-cased values, so "C:\Tools" and "c:\tools" count as a duplicate, and
        // the finding names the second spelling seen. A missing entry that also repeats produces
        // both findings.
        if (!seen.insert(text::ascii_lower(entry.value)).second) {
            out.push_back(finding(Severity::info, "duplicate-path", "PATH entry appears more than once: " + entry.value,
                                  "Keep one canonical PATH entry to reduce command resolution ambiguity."));
        }
    }
}

void check_executable(const Probes& probes, const self_install::InstallStatus& status, std::vector<Finding>& out) {
    const std::string shown = fs::display(status.executable);
    // The --version run happens only when the file exists, so a missing executable gives one error
    // finding instead of two.
    if (!probes.exists(status.executable)) {
        out.push_back(finding(Severity::error, "velk-executable-missing",
                              "Current Velk executable path does not exist: " + shown,
                              "Reinstall Velk using install.ps1 or your package manager."));
    } else if (probes.run_version(status.executable) != 0) {
        out.push_back(finding(Severity::error, "velk-not-executable", "Velk executable failed to run from " + shown,
                              "Reinstall Velk to replace the executable with a healthy build."));
    }
    if (!probes.command_exists("velk")) {
        out.push_back(finding(Severity::warning, "velk-not-on-path", "The `velk` command is not available from PATH.",
                              "Add the Velk install directory to User/System PATH or reinstall Velk."));
    }
    // Reads flags that install_status already computed instead of probing PATH here.
    if (!status.dir_on_process_path) {
        out.push_back(finding(Severity::warning, "velk-dir-not-on-path",
                              "Current Velk executable directory is missing from PATH: " +
                                  fs::display(status.executable_dir),
                              "Add this directory to PATH or reinstall Velk so it configures PATH automatically."));
    }
    // Warns only when neither the user's nor the machine's persistent PATH holds its default
    // install folder.
    if (!status.user_path_has_default && !status.machine_path_has_default) {
        out.push_back(finding(Severity::warning, "velk-persistent-path-missing",
                              fmt::format("Default Velk install paths are missing from persistent PATH: {} / {}",
                                          fs::display(status.user_default_dir),
                                          fs::display(status.machine_default_dir)),
                              "Run install.ps1 again to configure PATH for your selected install scope."));
    }
    std::set<std::string> seen;
    // Scans the process PATH for folders holding velk.exe and flags repeats after normalize_path,
    // so two spellings of one folder count as duplicates.
    for (const auto& dir : find_dir_with_executable(status.process_path, probes.exists)) {
        if (!seen.insert(self_install::normalize_path(dir)).second) {
            out.push_back(finding(Severity::info, "duplicate-velk-path", "Velk PATH entry appears multiple times: " + dir,
                                  "Keep one Velk PATH entry to avoid ambiguity."));
        }
    }
}

struct Tool {
    // A pointer to a Probes member, so one table drives all three tool checks and each call goes
    // through the probes under test.
    const std::function<std::optional<std::string>()> Probes::*resolve;
    const char* name;
    const char* winget_id;
};

void check_tools(const Probes& probes, std::vector<Finding>& out) {
    static constexpr Tool k_tools[] = {
        {&Probes::resolve_git, "Git", "Git.Git"},
        {&Probes::resolve_vscode_cli, "VS Code", "Microsoft.VisualStudioCode"},
        {&Probes::resolve_powershell, "PowerShell", "Microsoft.PowerShell"},
    };
    for (const Tool& tool : k_tools) {
        // Any resolved path counts as present; only an empty result adds a warning with the
        // install hint.
        if ((probes.*tool.resolve)()) continue;
        out.push_back(finding(Severity::warning, "missing-tool",
                              fmt::format("{} was not found in PATH or standard install locations.", tool.name),
                              fmt::format("Install {} with `winget install --id {} --exact`.", tool.name,
                                          tool.winget_id)));
    }
}

void check_runtimes(const std::vector<InstalledPackage>& packages, std::vector<Finding>& out) {
    std::set<std::string> seen;
    for (const auto& package : packages) {
        const std::string id = text::ascii_lower(package.id);
        // A substring match on the lower-cased id, so any id containing node, python or jdk counts
        // as a runtime. Only an exact repeat of the lower-cased id is reported.
        const bool runtime = id.find("node") != std::string::npos || id.find("python") != std::string::npos ||
                             id.find("jdk") != std::string::npos;
        if (runtime && !seen.insert(id).second) {
            out.push_back(finding(Severity::info, "duplicate-runtime", "Runtime package appears duplicated: " + package.id,
                                  "Review package managers and keep one owner for each runtime."));
        }
    }
}

}  // namespace

Probes system_probes() {
    Probes probes;
    probes.capture_environment = [] { return powershell::capture_environment(false); };
    probes.install_status = self_install::install_status;
    probes.exists = platform::target_exists;
    probes.run_version = [](const std::filesystem::path& exe) {
        // Only the exit code is kept; the output of --version is ignored.
        return process::run_command(platform::to_utf8(exe), {"--version"}).code;
    };
    probes.command_exists = fs::command_exists;
    probes.resolve_git = git_cli::resolve_git;
    probes.resolve_vscode_cli = vscode::resolve_vscode_cli;
    probes.resolve_powershell = powershell::resolve_powershell;
    probes.probe_all_packages = package_managers::probe_all_packages;
    return probes;
}

std::vector<std::string> find_dir_with_executable(const std::vector<std::string>& dirs,
                                                  const std::function<bool(const std::filesystem::path&)>& exists) {
    std::vector<std::string> found;
    for (const auto& dir : dirs) {
        // Joins velk.exe onto each folder after converting it from UTF-8, keeping the input order
        // and any repeats.
        if (exists(platform::from_utf8(dir) / "velk.exe")) found.push_back(dir);
    }
    return found;
}

std::vector<Finding> diagnose(const Probes& probes) {
    // Both probes run before any check, so a capture or status probe that throws fails diagnose
    // with no findings.
    const EnvironmentSnapshot environment = probes.capture_environment();
    const self_install::InstallStatus status = probes.install_status();
    std::vector<Finding> findings;
    check_path_entries(environment.path_entries, findings);
    check_executable(probes, status, findings);
    check_tools(probes, findings);
    check_runtimes(probes.probe_all_packages(), findings);
    // Looks for the default install folder first, then for a dotnet command on PATH; either one
    // suppresses the finding.
    if (!probes.exists(std::filesystem::path("C:\\Program Files\\dotnet")) && !probes.command_exists("dotnet")) {
        findings.push_back(finding(Severity::info, "missing-sdk", ".NET SDK was not detected.",
                                   "Install it with `winget install --id Microsoft.DotNet.SDK.8 --exact` if needed."));
    }
    return findings;
}

std::vector<Finding> diagnose() { return diagnose(system_probes()); }

std::string findings_json(const std::vector<Finding>& findings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& f : findings) {
        list.push_back({{"severity", severity_to_json(f.severity)},
                        {"code", f.code},
                        {"message", f.message},
                        {"suggestion", f.suggestion ? nlohmann::ordered_json(*f.suggestion) : nullptr}});
    }
    const nlohmann::ordered_json doc = {{"findings", list}};
    // Indent of two spaces, no ASCII escaping, and invalid UTF-8 in any text is replaced instead
    // of making dump throw.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velk::doctor_service
