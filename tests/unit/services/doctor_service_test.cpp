// The checks of `velk doctor` over made-up machines: each probe answers from
// the Machine below and writes what it was asked into a log, so a case shows
// both the findings and which probes ran in which order.
#include "services/doctor_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "support/error_chain.hpp"

namespace velk::doctor_service {
namespace {

namespace stdfs = std::filesystem;

// Describes one fake machine. The defaults answer as a healthy one, with every probe succeeding
// and no finding.
struct Machine {
    std::vector<PathEntry> path_entries;
    bool exe_exists = true;
    // Exit code returned by the --version run; a nonzero value gives velk-not-executable.
    int version_exit = 0;
    // Command names reported as available. Velk serves the PATH check, and dotnet is asked for
    // only when the .NET folder is absent.
    std::set<std::string> commands = {"velk", "dotnet"};
    // dir_on_path, user_default and machine_default go straight into the install status.
    bool dir_on_path = true;
    bool user_default = true;
    bool machine_default = false;
    // The process PATH as written, which the service scans for folders holding velk.exe.
    std::vector<std::string> process_path;
    std::set<std::string> dirs_with_velk;  // as written on the process PATH
    bool git = true, code = true, pwsh = true;
    std::vector<std::string> package_ids;
    // Whether C:\Program Files\dotnet exists for the exists probe.
    bool dotnet_folder = true;
};

// The executable path that install_status reports; the exists probe logs it apart from other
// paths.
const stdfs::path k_exe = "/opt/velk/bin/velk.exe";

// Every probe logs into log. The lambdas hold this and a reference to the Machine, so both must
// outlive the Probes they build.
struct Recorder {
    std::vector<std::string> log;
    Probes probes(const Machine& m) {
        Probes p;
        p.capture_environment = [this, &m] {
            log.push_back("environment");
            EnvironmentSnapshot env;
            env.path_entries = m.path_entries;
            return env;
        };
        p.install_status = [this, &m] {
            log.push_back("install status");
            self_install::InstallStatus s;
            s.executable = k_exe;
            s.executable_dir = k_exe.parent_path();
            s.user_default_dir = "/home/u/AppData/Local/Velk/bin";
            s.machine_default_dir = "/opt/Program Files/Velk";
            s.process_path = m.process_path;
            s.dir_on_process_path = m.dir_on_path;
            s.user_path_has_default = m.user_default;
            s.machine_path_has_default = m.machine_default;
            return s;
        };
        // The exists probe gives three kinds of answer. The executable itself is logged and
        // answered from exe_exists. Any other velk.exe is answered from dirs_with_velk without
        // logging, so the PATH scan leaves the log alone. Any other path is logged and is true
        // only for the .NET folder when dotnet_folder is set.
        p.exists = [this, &m](const stdfs::path& path) {
            if (path == k_exe) {
                log.push_back("exists exe");
                return m.exe_exists;
            }
            if (path.filename() == "velk.exe") {
                return m.dirs_with_velk.count(platform::to_utf8(path.parent_path())) > 0;
            }
            log.push_back("exists " + platform::to_utf8(path));
            return path == stdfs::path("C:\\Program Files\\dotnet") && m.dotnet_folder;
        };
        p.run_version = [this, &m](const stdfs::path& path) {
            log.push_back("run " + platform::to_utf8(path) + " --version");
            return m.version_exit;
        };
        p.command_exists = [this, &m](const std::string& name) {
            log.push_back("command " + name);
            return m.commands.count(name) > 0;
        };
        // found is bound to the Machine's flag, so each resolver reads it at call time; when
        // found, the resolver returns the tool's name as its path.
        auto tool = [this](const char* name, const bool& found) {
            return [this, name, &found]() -> std::optional<std::string> {
                log.push_back(name);
                return found ? std::optional<std::string>(name) : std::nullopt;
            };
        };
        p.resolve_git = tool("git", m.git);
        p.resolve_vscode_cli = tool("code", m.code);
        p.resolve_powershell = tool("pwsh", m.pwsh);
        p.probe_all_packages = [this, &m] {
            log.push_back("packages");
            std::vector<InstalledPackage> packages;
            // Each id becomes a winget package with no version.
            for (const auto& id : m.package_ids) packages.push_back({id, id, std::nullopt, PackageManagerKind::winget, std::nullopt});
            return packages;
        };
        return p;
    }
};

// "severity code: message" per finding.
std::vector<std::string> lines_of(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(std::string(severity_to_json(f.severity)) + " " + f.code + ": " + f.message);
    return out;
}

// Uses a throwaway Recorder when only the findings matter.
std::vector<std::string> diagnose_lines(const Machine& m) {
    Recorder run;
    return lines_of(diagnose(run.probes(m)));
}

TEST(Diagnose, ProbesRunInTheirOrderOnAHealthyMachine) {
    Recorder run;
    const Machine healthy;
    EXPECT_TRUE(diagnose(run.probes(healthy)).empty());
    // Dotnet is not asked for by command because the .NET folder is found, and the folder check is
    // the last probe.
    EXPECT_THAT(run.log, ::testing::ElementsAre("environment", "install status", "exists exe",
                                                "run /opt/velk/bin/velk.exe --version", "command velk", "git", "code",
                                                "pwsh", "packages", "exists C:\\Program Files\\dotnet"));
}

TEST(Diagnose, MissingExecutableIsNeverRunButLaterChecksStillAre) {
    Recorder run;
    Machine m;
    m.exe_exists = false;
    m.commands = {};
    m.dotnet_folder = false;
    // The missing executable gives one error. The empty command set gives velk-not-on-path and,
    // with no .NET folder, missing-sdk.
    EXPECT_THAT(lines_of(diagnose(run.probes(m))),
                ::testing::ElementsAre(
                    "error velk-executable-missing: Current Velk executable path does not exist: /opt/velk/bin/velk.exe",
                    "warning velk-not-on-path: The `velk` command is not available from PATH.",
                    "info missing-sdk: .NET SDK was not detected."));
    // No probe line contains --version, so a missing executable is never run.
    for (const auto& line : run.log) EXPECT_EQ(line.find("--version"), std::string::npos) << line;
}

TEST(Diagnose, FindingsOfEachCheck) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        Machine machine;
        V expected;
    };
    auto with = [](auto change) {
        Machine m;
        change(m);
        return m;
    };
    const std::vector<Case> cases = {
        {"missing and repeated entries; a trailing backslash is another entry",
         with([](Machine& m) {
             m.path_entries = {{"C:\\Tools", false}, {"c:\\tools", false}, {"C:\\Tools\\", true}, {"C:\\Go", true},
                               {"C:\\GO", true}, {"C:\\go", true}};
         }),
         V{"warning broken-path: PATH entry does not exist: C:\\Tools",
           "warning broken-path: PATH entry does not exist: c:\\tools",
           "info duplicate-path: PATH entry appears more than once: c:\\tools",
           "info duplicate-path: PATH entry appears more than once: C:\\GO",
           "info duplicate-path: PATH entry appears more than once: C:\\go"}},
        {"only ASCII letters are folded",
         with([](Machine& m) { m.path_entries = {{"C:\\Ärger", true}, {"C:\\ärger", true}, {"C:\\ärger", true}}; }),
         V{"info duplicate-path: PATH entry appears more than once: C:\\ärger"}},
        {"an executable that fails its --version run",
         with([](Machine& m) { m.version_exit = 3; }),
         V{"error velk-not-executable: Velk executable failed to run from /opt/velk/bin/velk.exe"}},
        {"not on PATH by name nor by folder",
         with([](Machine& m) {
             // Neither the command lookup nor the folder check finds the program, giving two
             // warnings.
             m.commands = {"dotnet"};
             m.dir_on_path = false;
         }),
         V{"warning velk-not-on-path: The `velk` command is not available from PATH.",
           "warning velk-dir-not-on-path: Current Velk executable directory is missing from PATH: /opt/velk/bin"}},
        {"neither persistent PATH holds its default folder",
         with([](Machine& m) { m.user_default = false; }),
         V{"warning velk-persistent-path-missing: Default Velk install paths are missing from persistent PATH: "
           "/home/u/AppData/Local/Velk/bin / /opt/Program Files/Velk"}},
        {"the machine's persistent PATH alone is enough",
         with([](Machine& m) {
             // With the machine PATH holding its default, the missing user default is not
             // reported. With neither, the finding names both folders joined by a slash.
             m.user_default = false;
             m.machine_default = true;
         }),
         V{}},
        {"one program folder written twice gives one finding, for the later",
         with([](Machine& m) {
             m.process_path = {"C:\\Tools\\Velk\\", "D:\\Other", "c:/tools/velk", "E:\\Empty"};
             m.dirs_with_velk = {"C:\\Tools\\Velk\\", "D:\\Other", "c:/tools/velk"};
         }),
         V{"info duplicate-velk-path: Velk PATH entry appears multiple times: c:/tools/velk"}},
        {"a repeated folder without the program is no duplicate of it",
         with([](Machine& m) {
             // Only folders holding velk.exe are compared, so this repeat gives nothing.
             m.process_path = {"C:\\Tools\\Velk", "C:\\Tools\\Velk"};
             m.dirs_with_velk = {};
         }),
         V{}},
        {"every tool missing, in the order git, VS Code, PowerShell",
         with([](Machine& m) { m.git = m.code = m.pwsh = false; }),
         V{"warning missing-tool: Git was not found in PATH or standard install locations.",
           "warning missing-tool: VS Code was not found in PATH or standard install locations.",
           "warning missing-tool: PowerShell was not found in PATH or standard install locations."}},
        {"only VS Code missing", with([](Machine& m) { m.code = false; }),
         V{"warning missing-tool: VS Code was not found in PATH or standard install locations."}},
        {"runtime ids equal but for case repeat; different ids do not",
         with([](Machine& m) {
             // The three spellings of the first id give two findings and the pair ending in .17
             // gives one, each naming the later spelling. Git.Git and git.git also differ only in
             // case yet give none, and Python.Python.3.12 and python3 are different ids.
             m.package_ids = {"OpenJS.NodeJS", "Python.Python.3.12", "openjs.nodejs", "python3", "Git.Git", "git.git",
                              "Microsoft.OpenJDK.17", "microsoft.openjdk.17", "OPENJS.NODEJS"};
         }),
         V{"info duplicate-runtime: Runtime package appears duplicated: openjs.nodejs",
           "info duplicate-runtime: Runtime package appears duplicated: microsoft.openjdk.17",
           "info duplicate-runtime: Runtime package appears duplicated: OPENJS.NODEJS"}},
        {"no .NET folder but dotnet on PATH", with([](Machine& m) { m.dotnet_folder = false; }), V{}},
        {"a .NET folder without dotnet on PATH", with([](Machine& m) { m.commands = {"velk"}; }), V{}},
        {"neither", with([](Machine& m) {
             // missing-sdk needs both the folder absent and dotnet off PATH.
             m.dotnet_folder = false;
             m.commands = {"velk"};
         }),
         V{"info missing-sdk: .NET SDK was not detected."}},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnose_lines(c.machine), c.expected) << c.name;
}

TEST(Diagnose, EveryCheckAtOnceKeepsTheOrderOfTheChecks) {
    Machine m;
    // One problem per check, showing that findings come in check order and not by severity.
    m.path_entries = {{"C:\\Gone", false}, {"C:\\gone", true}};
    m.version_exit = 1;
    m.commands = {};
    m.dir_on_path = false;
    m.user_default = false;
    m.process_path = {"C:\\V", "c:\\v\\"};
    m.dirs_with_velk = {"C:\\V", "c:\\v\\"};
    m.git = false;
    m.pwsh = false;
    m.package_ids = {"python", "Python"};
    m.dotnet_folder = false;
    std::vector<std::string> codes;
    Recorder run;
    for (const auto& f : diagnose(run.probes(m))) codes.push_back(f.code);
    EXPECT_THAT(codes, ::testing::ElementsAre("broken-path", "duplicate-path", "velk-not-executable", "velk-not-on-path",
                                              "velk-dir-not-on-path", "velk-persistent-path-missing",
                                              "duplicate-velk-path", "missing-tool", "missing-tool",
                                              "duplicate-runtime", "missing-sdk"));
}

TEST(Diagnose, EveryFindingCarriesItsSuggestion) {
    Machine m;
    // These problems make every suggestion text appear; a missing suggestion would show as (none).
    m.path_entries = {{"C:\\Gone", false}, {"C:\\Gone", false}};
    m.exe_exists = false;
    m.commands = {};
    m.dir_on_path = false;
    m.user_default = false;
    m.process_path = {"C:\\V", "C:\\V"};
    m.dirs_with_velk = {"C:\\V"};
    m.git = m.code = m.pwsh = false;
    // jdk and JDK count as a repeated runtime.
    m.package_ids = {"jdk", "JDK"};
    m.dotnet_folder = false;
    Recorder run;
    std::vector<std::string> suggestions;
    for (const auto& f : diagnose(run.probes(m))) suggestions.push_back(f.suggestion.value_or("(none)"));
    EXPECT_THAT(
        suggestions,
        ::testing::ElementsAre(
            "Remove the stale entry or reinstall the owning tool.", "Remove the stale entry or reinstall the owning tool.",
            "Keep one canonical PATH entry to reduce command resolution ambiguity.",
            "Reinstall Velk using install.ps1 or your package manager.",
            "Add the Velk install directory to User/System PATH or reinstall Velk.",
            "Add this directory to PATH or reinstall Velk so it configures PATH automatically.",
            "Run install.ps1 again to configure PATH for your selected install scope.",
            "Keep one Velk PATH entry to avoid ambiguity.",
            "Install Git with `winget install --id Git.Git --exact`.",
            "Install VS Code with `winget install --id Microsoft.VisualStudioCode --exact`.",
            "Install PowerShell with `winget install --id Microsoft.PowerShell --exact`.",
            "Review package managers and keep one owner for each runtime.",
            "Install it with `winget install --id Microsoft.DotNet.SDK.8 --exact` if needed."));
}

// Only a probe that cannot be carried out at all is an error.
TEST(Diagnose, FailedProbesEndIt) {
    const Machine m;
    using Break = void (*)(Probes&);
    // Captureless lambdas convert to Break, and each one replaces one probe with a probe that
    // throws.
    const std::vector<std::pair<const char*, Break>> cases = {
        {"environment", [](Probes& p) { p.capture_environment = []() -> EnvironmentSnapshot { throw Error("env"); }; }},
        {"install status",
         [](Probes& p) { p.install_status = []() -> self_install::InstallStatus { throw Error("status"); }; }},
        {"--version run", [](Probes& p) { p.run_version = [](const stdfs::path&) -> int { throw Error("start"); }; }},
        {"packages",
         [](Probes& p) { p.probe_all_packages = []() -> std::vector<InstalledPackage> { throw Error("packages"); }; }},
    };
    for (const auto& [name, breaks] : cases) {
        Recorder run;
        Probes probes = run.probes(m);
        breaks(probes);
        // The chain has one line, the probe's own error, with no context added around it.
        EXPECT_EQ(test::chain_of([&] { diagnose(probes); }).size(), 1u) << name;
    }
}

TEST(FindDirWithExecutable, FoldersHoldingTheProgramInPathOrder) {
    const std::set<std::string> holding = {"B", "D", "b"};
    auto exists = [&](const stdfs::path& p) {
        return p.filename() == "velk.exe" && holding.count(platform::to_utf8(p.parent_path())) > 0;
    };
    // Results keep PATH order, repeats and case variants, while A and C lack the program.
    EXPECT_THAT(find_dir_with_executable({"A", "B", "C", "D", "b", "B"}, exists),
                ::testing::ElementsAre("B", "D", "b", "B"));
    EXPECT_TRUE(find_dir_with_executable({}, exists).empty());
}

TEST(FindingsJson, KeysInOrderAndAbsentSuggestionAsNull) {
    // An empty list still writes the findings key.
    EXPECT_EQ(findings_json({}), "{\n  \"findings\": []\n}");
    // Keys come as severity, code, message and suggestion, and an absent suggestion is written as
    // null.
    EXPECT_EQ(findings_json({{"broken-path", "PATH entry does not exist: C:\\x", "Remove it.", Severity::warning},
                             {"x", "m", std::nullopt, Severity::error},
                             {"y", "n", "s", Severity::info}}),
              R"({
  "findings": [
    {
      "severity": "warning",
      "code": "broken-path",
      "message": "PATH entry does not exist: C:\\x",
      "suggestion": "Remove it."
    },
    {
      "severity": "error",
      "code": "x",
      "message": "m",
      "suggestion": null
    },
    {
      "severity": "info",
      "code": "y",
      "message": "n",
      "suggestion": "s"
    }
  ]
})");
}

}  // namespace
}  // namespace velk::doctor_service
