#pragma once
// The workstation checks behind `velk doctor`: PATH entries, the program's
// own executable and its place on PATH, the developer tools, duplicated
// runtimes and the .NET SDK. What is found is a finding, never an error; only
// a probe that cannot be carried out at all fails.
//
// Every reading of the machine goes through Probes, so the checks run over
// made-up machines in the tests exactly as they run over the real one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "integrations/self_install.hpp"
#include "model/severity.hpp"
#include "model/snapshot.hpp"

namespace velk::doctor_service {

struct Finding {
    std::string code;
    std::string message;
    std::optional<std::string> suggestion;
    Severity severity = Severity::info;
    friend bool operator==(const Finding&, const Finding&) = default;
};

struct Probes {
    std::function<EnvironmentSnapshot()> capture_environment;  // without the machine variables
    std::function<self_install::InstallStatus()> install_status;
    // Something exists where the path leads, links followed.
    std::function<bool(const std::filesystem::path&)> exists;
    // The exit code of the program run with "--version"; throws when it
    // cannot be started.
    std::function<int(const std::filesystem::path&)> run_version;
    std::function<bool(const std::string&)> command_exists;
    std::function<std::optional<std::string>()> resolve_git;
    std::function<std::optional<std::string>()> resolve_vscode_cli;
    std::function<std::optional<std::string>()> resolve_powershell;
    std::function<std::vector<InstalledPackage>()> probe_all_packages;
};

// The probes of this machine.
Probes system_probes();

// The folders of `dirs`, in order, that hold a file "velk.exe".
std::vector<std::string> find_dir_with_executable(const std::vector<std::string>& dirs,
                                                  const std::function<bool(const std::filesystem::path&)>& exists);

// The findings, in the order the checks run.
std::vector<Finding> diagnose(const Probes& probes);
std::vector<Finding> diagnose();

// {"findings": [{"severity", "code", "message", "suggestion"}, …]}, pretty
// with a two-space indent, no final newline.
std::string findings_json(const std::vector<Finding>& findings);

}  // namespace velk::doctor_service
