// Capture against fake Windows tools on a PATH of their own: the probes of
// the machine document, and whole captures into a temporary vault.
#include "services/snapshot_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "base/error.hpp"
#include "model/vault.hpp"
#include "services/history.hpp"
#include "services/storage.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"
#include "utils/checksum.hpp"

namespace velk::snapshot_service {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::FakeBin;
using test::TempDir;

// The fakes that stand in for the machine's developer tools, package
// managers and toolchain managers.
constexpr const char* k_fakes[] = {"git",  "rustc", "cargo", "node",  "npm",   "python", "go",
                                   "docker", "code", "pwsh", "winget", "pip",  "pip3",  "pipx",
                                   "pnpm", "yarn", "dotnet", "uv",    "rustup", "volta", "nvm",  "pyenv"};

// Tests capture and the probes it makes, with tools taken from a bin folder of their own and HOME
// pointed at a temporary folder. Workstation clears or fixes the variables a capture reads, so the
// host machine cannot leak in, and each tool added with bin.fake appends its command line to a log
// that ran() returns. A capture writes five documents and a lock into the vault root, copies them
// under history/<id>, writes the scripts to the root only, then appends to .history and prunes. A
// failure at one step leaves the later steps undone. The tests trace that order through the log
// and through what is left on disk.
std::vector<std::string> log_lines(const stdfs::path& log) {
    std::vector<std::string> lines;
    if (!stdfs::exists(log)) return lines;
    std::istringstream in(test::read_text(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A home folder, a log of what the fakes ran and the user-facing variables
// a capture reads, all reset when the test ends.
struct Workstation {
    FakeBin bin;
    TempDir home;
    TempDir vault;
    // The log lies in the temporary home, so it goes away with the test.
    stdfs::path log = home / "fake.log";

    Workstation() {
        auto& env = bin.env();
        env.set("HOME", home.path().string());
        env.set("USERPROFILE", home.path().string());
        env.set("VELK_FAKE_LOG", log.string());
        // VELK_FAKES_DIR is a build definition; the recordings under it supply the tools' answers.
        env.set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
        // Unset here, so that a delay or an exit code set elsewhere cannot change how these tools
        // behave.
        env.set("VELK_FAKE_DELAY", std::nullopt);
        env.set("VELK_FAKE_EXIT", std::nullopt);
        env.set("USERNAME", "astrid");
        env.set("SHELL", std::nullopt);
        // A fixed ComSpec with SHELL unset makes detect_shell give this path.
        env.set("ComSpec", "C:\\Windows\\system32\\cmd.exe");
        env.set("PATHEXT", std::nullopt);
        for (const char* name : {"APPDATA", "LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)", "ProgramData",
                                 "ChocolateyInstall", "SCOOP", "SystemRoot", "GOBIN", "GOPATH"}) {
            env.set(name, std::nullopt);
        }
        // The tools in bin need some real system commands; sleep, for one, is used by the rustup
        // script below.
        bin.system("cat").system("sleep");
    }
    void all_fakes() {
        for (const char* name : k_fakes) bin.fake(name);
    }
    std::vector<std::string> ran() const { return log_lines(log); }
};

// Every file the lock lists has that digest, and the five documents are
// all listed.
void expect_lock_matches(const stdfs::path& folder) {
    // Each digest is taken over the file as it is now on disk.
    const VelkLock lock = storage::load_lock(folder);
    std::vector<std::string> names;
    for (const auto& file : lock.files) {
        names.push_back(file.path);
        EXPECT_EQ(file.sha256, checksum::sha256_hex(test::read_text(folder / file.path))) << folder / file.path;
    }
    // Sorted so that the order of the lock does not matter.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("env.json", "git_config.json", "machine.json", "packages.json",
                                   "vscode_extensions.json"));
}

// The history index is the JSON file .history at the vault root.
HistoryIndex read_index(const stdfs::path& vault) {
    return HistoryIndex::from_json(test::read_text(vault / ".history"));
}

TEST(OsVersion, FromTheRegistryValues) {
    struct Case {
        std::optional<std::string> build;
        std::optional<std::uint32_t> major;
        std::string os_version, kernel_version;
    };
    // A build of 22000 or more, read as an unsigned 32-bit number, turns the version into 11.
    // Otherwise the version is major, or 0 when major is missing. A build that does not parse (too
    // large, a letter, a leading space) keeps major. The build text is kept as written; only a
    // missing build gives "unknown" as the kernel version.
    const Case cases[] = {
        {"22631", 10, "11 (22631)", "22631"},   // the registry says 10 on Windows 11
        {"22000", std::nullopt, "11 (22000)", "22000"},
        {"21999", 10, "10 (21999)", "21999"},
        {"19045", 10, "10 (19045)", "19045"},
        {"19045", std::nullopt, "0 (19045)", "19045"},
        {"4294967296", 10, "10 (4294967296)", "4294967296"},  // beyond 32 bits: not a number
        {"22631a", 6, "6 (22631a)", "22631a"},
        {" 22631", 6, "6 ( 22631)", " 22631"},
        {"", 10, "10 ()", ""},
        {std::nullopt, 10, "10 ()", "unknown"},
        {std::nullopt, std::nullopt, "0 ()", "unknown"},
    };
    for (const auto& c : cases) {
        const auto os = os_version_from(c.build, c.major);
        EXPECT_EQ(os.os_version, c.os_version) << c.build.value_or("<none>");
        EXPECT_EQ(os.kernel_version, c.kernel_version) << c.build.value_or("<none>");
    }
}

TEST(HostFields, FallBackToUnknown) {
    test::ScopedEnv env{{"USERNAME", std::nullopt}, {"USER", std::nullopt}};
    // With both user variables unset and empty facts every field falls back: "unknown" for the
    // text fields and 0 for the CPU count.
    auto host = host_fields(platform::MachineFacts{});
    EXPECT_EQ(host.hostname, "unknown");
    EXPECT_EQ(host.username, "unknown");
    EXPECT_EQ(host.cpu_brand, "unknown");
    EXPECT_EQ(host.cpu_count, 0u);

    env.set("USER", "bjorn");
    // Positional: hostname, CPU brand, CPU count, total memory (1u << 30 bytes).
    platform::MachineFacts facts{"forge-01", "", 8, 1u << 30};
    host = host_fields(facts);
    EXPECT_EQ(host.hostname, "forge-01");
    EXPECT_EQ(host.username, "bjorn");
    EXPECT_EQ(host.cpu_brand, "");  // a CPU without a brand is not "unknown"
    EXPECT_EQ(host.cpu_count, 8u);
    EXPECT_EQ(host.total_memory_bytes, 1u << 30);

    env.set("USERNAME", "astrid");
    // USERNAME wins over USER, but a value that is not valid UTF-8 counts as unset and USER is
    // used.
    EXPECT_EQ(host_fields(facts).username, "astrid");
    env.set("USERNAME", "bad\xFF");  // not valid text: as if unset
    EXPECT_EQ(host_fields(facts).username, "bjorn");
}

// Each step adds a source with higher priority: unknown, then pwsh on PATH, then ComSpec, then
// SHELL.
TEST(DetectShell, ShellThenComSpecThenPowerShellThenUnknown) {
    Workstation w;
    w.bin.env().set("ComSpec", std::nullopt);
    EXPECT_EQ(detect_shell(), "unknown");
    w.bin.fake("pwsh");
    EXPECT_EQ(detect_shell(), "pwsh");
    w.bin.env().set("ComSpec", "C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(detect_shell(), "C:\\Windows\\system32\\cmd.exe");
    w.bin.env().set("SHELL", "/usr/bin/bash");
    EXPECT_EQ(detect_shell(), "/usr/bin/bash");
}

TEST(NonemptyLines, TrimsSkipsBlankLinesAndStopsAtTheLimit) {
    // Each line is trimmed, so "\r" and "\t" lines count as blank and are dropped.
    EXPECT_THAT(nonempty_lines("  a \r\n\r\n\t\n b\nc", 50), ElementsAre("a", "b", "c"));
    // The limit counts the lines kept, not the lines read.
    EXPECT_THAT(nonempty_lines("a\n\nb\nc\nd", 2), ElementsAre("a", "b"));
    EXPECT_THAT(nonempty_lines("", 50), ElementsAre());
    EXPECT_THAT(nonempty_lines("x", 0), ElementsAre());
}

TEST(DeveloperTools, TableRowsAndVersionRules) {
    Workstation w;
    w.bin.fake("git").fake("go").fake("docker");
    // Answers on standard error only, like old Python 2.
    w.bin.script("python", "echo 'Python 2.7.18' >&2\n");
    // Several lines of version text are kept whole.
    w.bin.script("code", "printf '1.96.0\\n138f619c86f1199955d53b4166bef66ef252935c\\nx64\\n'\n");
    // Found on PATH but cannot be started.
    w.bin.unstartable("node");
    // Prints nothing at all, and fails.
    w.bin.script("pwsh", "exit 3\n");

    // The tools come in table order, and a tool is listed whenever it is on PATH, even when it
    // cannot start or prints nothing.
    const auto tools = probe_developer_tools();
    std::vector<std::string> names;
    for (const auto& t : tools) names.push_back(t.name);
    EXPECT_THAT(names, ElementsAre("Git", "Node.js", "Python", "Go", "Docker", "VS Code", "PowerShell"));

    struct Expected {
        std::string name, executable;
        std::optional<std::string> version;
        std::string install_command;
    };
    const Expected expected[] = {
        {"Git", "git", "git version 2.47.1.windows.1", "winget install --id Git.Git --exact"},
        {"Node.js", "node", std::nullopt, "winget install --id OpenJS.NodeJS.LTS --exact"},
        {"Python", "python", std::nullopt, "winget install --id Python.Python.3.12 --exact"},
        {"Go", "go", "go version go1.21.5 windows/amd64", "winget install --id GoLang.Go --exact"},
        {"Docker", "docker", "Docker version 27.4.0, build bde2b89",
         "winget install --id Docker.DockerDesktop --exact"},
        {"VS Code", "code", "1.96.0\n138f619c86f1199955d53b4166bef66ef252935c\nx64",
         "winget install --id Microsoft.VisualStudioCode --exact"},
        {"PowerShell", "pwsh", std::nullopt, "winget install --id Microsoft.PowerShell --exact"},
    };
    ASSERT_EQ(tools.size(), std::size(expected));
    for (size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].executable, expected[i].executable);
        EXPECT_EQ(tools[i].path, (w.bin.path() / expected[i].executable).string());
        EXPECT_EQ(tools[i].version, expected[i].version) << expected[i].name;
        EXPECT_EQ(tools[i].install_source, "PATH");
        EXPECT_EQ(tools[i].install_command, expected[i].install_command);
    }
    // go is the one tool asked with "version"; the others with "--version".
    EXPECT_THAT(w.ran(), ElementsAre("git --version", "go version", "docker --version"));
}

TEST(DeveloperTools, NoneFoundGivesNoRecords) {
    Workstation w;
    // With nothing on PATH and an empty home, neither probe gives records.
    EXPECT_TRUE(probe_developer_tools().empty());
    EXPECT_TRUE(manual_tool_folders(w.home.path()).empty());
}

TEST(DeveloperTools, ManualFoldersInTheirOrder) {
    TempDir home;
    stdfs::create_directories(home / ".dotnet");
    stdfs::create_directories(home / "scoop");
    // scoop comes before .dotnet, though it was created after it, so the order follows the probe's
    // own list.
    const auto tools = manual_tool_folders(home.path());
    ASSERT_EQ(tools.size(), 2u);
    // A folder record has an empty executable, no version, the source "manual-directory" and no
    // install command.
    EXPECT_EQ(tools[0], (DeveloperTool{"scoop", "", (home / "scoop").string(), std::nullopt, "manual-directory",
                                       std::nullopt}));
    EXPECT_EQ(tools[1].name, ".dotnet");
    EXPECT_EQ(tools[1].path, (home / ".dotnet").string());
}

TEST(Toolchains, CollectedInTableOrderWhateverFinishesFirst) {
    Workstation w;
    // rustup answers last: it waits until every other manager has started.
    w.bin.script("rustup",
                 "echo rustup-start >> \"$VELK_FAKE_LOG\"\n"
                 "sleep 0.6\n"
                 "echo rustup-end >> \"$VELK_FAKE_LOG\"\n"
                 "printf 'stable-x86_64-pc-windows-msvc (default)\\n'\n");
    w.bin.fake("volta").fake("nvm");
    // More than 50 non-empty lines: the first 50 count.
    w.bin.script("pyenv", "echo pyenv >> \"$VELK_FAKE_LOG\"\ni=1\nwhile [ $i -le 60 ]; do echo 3.$i.0; echo; i=$((i+1)); done\n");
    w.bin.script("uv", "echo uv >> \"$VELK_FAKE_LOG\"\necho 'cpython-3.12.8'\nexit 2\n");

    // Results follow table order even though rustup finishes last. uv prints a version but exits
    // 2, so it adds nothing.
    const auto toolchains = probe_toolchains();
    std::vector<std::string> managers;
    for (const auto& t : toolchains) managers.push_back(t.manager);
    EXPECT_THAT(managers, ElementsAre("rustup", "volta", "nvm", "pyenv"));
    EXPECT_THAT(toolchains[0].items, ElementsAre("stable-x86_64-pc-windows-msvc (default)"));
    EXPECT_THAT(toolchains[1].items, ElementsAre("runtime node@22.12.0 (default)",
                                                 "package-manager npm@10.9.0 (default)",
                                                 "package-manager yarn@1.22.22 (default)"));
    EXPECT_THAT(toolchains[2].items,
                ElementsAre("22.12.0", "* 20.18.1 (Currently using 64-bit executable)", "18.20.5"));
    // pyenv prints 60 versions with blank lines between them. The first 50 non-empty lines are
    // 3.1.0 to 3.50.0.
    ASSERT_EQ(toolchains[3].items.size(), 50u);
    EXPECT_EQ(toolchains[3].items.front(), "3.1.0");
    EXPECT_EQ(toolchains[3].items.back(), "3.50.0");

    // The others ran while rustup was still busy: the group runs together.
    const auto lines = w.ran();
    // A line that is missing yields lines.size(), which fails the EXPECT_LT checks below.
    auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
    for (const char* other : {"volta list --format plain", "nvm list", "pyenv", "uv"}) {
        EXPECT_LT(at("rustup-start"), at("rustup-end"));
        EXPECT_LT(at(other), at("rustup-end")) << other;
    }
}

TEST(Toolchains, AbsentSilentOrFailingManagersAddNothing) {
    Workstation w;
    w.bin.fake("pyenv");  // installed without versions: an empty answer
    w.bin.script("rustup", "echo 'error: rustup is not installed' >&2\nexit 1\n");
    // The empty pyenv answer and the failing rustup add nothing, and the other managers are
    // absent.
    EXPECT_TRUE(probe_toolchains().empty());
    EXPECT_EQ(probe_toolchain("nvm", {"list"}), std::nullopt);
    // Only pyenv is logged: rustup is scripted, and the other managers are not on PATH.
    EXPECT_THAT(w.ran(), ElementsAre("pyenv versions --bare"));
}

TEST(Capture, WritesTheVaultTheScriptsAndTheHistory) {
    Workstation w;
    w.all_fakes();
    stdfs::create_directories(w.home / ".cargo");

    // Arguments: keep_last (none here) and the vault root, then the tag, then whether machine
    // variables are read.
    const MachineSnapshot machine = capture({std::nullopt, w.vault.path()}, "prod", false);
    const std::string id = machine.snapshot_id.to_string();
    const stdfs::path root = w.vault.path();
    const stdfs::path folder = root / "history" / id;

    // The vault root and the history folder hold the same five documents.
    for (const auto& dir : {root, folder}) {
        expect_lock_matches(dir);
        EXPECT_EQ(storage::load_machine(dir), machine);
    }
    for (const char* name : {"machine.json", "env.json", "packages.json", "vscode_extensions.json",
                             "git_config.json"}) {
        EXPECT_EQ(test::read_text(root / name), test::read_text(folder / name)) << name;
    }
    // The scripts go to the root only, never into the history folder.
    for (const char* script : {"restore.ps1", "install.ps1", "bootstrap.ps1"}) {
        EXPECT_TRUE(stdfs::is_regular_file(root / script)) << script;
        EXPECT_FALSE(stdfs::exists(folder / script)) << script;
    }

    const auto packages = storage::load_packages(root);
    const auto index = read_index(root);
    ASSERT_EQ(index.snapshots.size(), 1u);
    const SnapshotMetadata& entry = index.snapshots[0];
    EXPECT_EQ(entry.id, id);
    EXPECT_EQ(entry.timestamp, time::format_rfc3339(machine.captured_at, time::Offset::numeric));
    EXPECT_THAT(entry.timestamp, ::testing::EndsWith("+00:00"));
    EXPECT_EQ(entry.hostname, machine.hostname);
    // Without a registry there is neither a build nor a major version, so it reads "0 ()", as in
    // the case table above.
    EXPECT_EQ(entry.os_version, "0 ()");
    EXPECT_EQ(entry.total_packages, packages.packages.size());
    EXPECT_EQ(entry.tag, "prod");

    // The machine document.
    EXPECT_EQ(machine.os_name, "Windows");
    EXPECT_EQ(machine.os_version, "0 ()");  // no registry on this system
    EXPECT_EQ(machine.kernel_version, "unknown");
    EXPECT_EQ(machine.username, "astrid");
    EXPECT_EQ(machine.shell, "C:\\Windows\\system32\\cmd.exe");
    EXPECT_GT(machine.cpu_count, 0u);
    EXPECT_GT(machine.total_memory_bytes, 0u);
    std::vector<std::string> tools;
    for (const auto& t : machine.developer_tools) tools.push_back(t.name);
    // The ten table tools found on PATH, then the .cargo folder created in home above.
    EXPECT_THAT(tools, ElementsAre("Git", "Rust", "Cargo", "Node.js", "npm", "Python", "Go", "Docker", "VS Code",
                                   "PowerShell", ".cargo"));
    // The profile path is the $PROFILE answer from the pwsh in bin.
    EXPECT_EQ(machine.powershell_profile_path, "C:\\Users\\me\\Documents\\PowerShell\\Microsoft.PowerShell_profile.ps1");
    EXPECT_EQ(machine.terminal_settings_path, std::nullopt);
    std::vector<std::string> managers;
    for (const auto& m : machine.package_managers) managers.push_back(m.name);
    EXPECT_THAT(managers, ElementsAre("winget", "choco", "scoop", "npm", "pipx", "pnpm", "yarn", "dotnet", "go",
                                      "pip", "cargo", "uv"));
    std::vector<std::string> toolchains;
    for (const auto& t : machine.toolchains) toolchains.push_back(t.manager);
    EXPECT_THAT(toolchains, ::testing::IsSupersetOf({"rustup", "volta", "nvm"}));
    EXPECT_EQ(toolchains.front(), "rustup");

    // The other documents.
    const auto git = storage::load_git_config(root);
    // git is read with -z, so a value can span lines, as entry 7 does.
    ASSERT_EQ(git.entries.size(), 11u);
    EXPECT_EQ(git.entries[0], (GitConfigEntry{"user.name", "Astrid Dahl", "file:C:/Users/me/.gitconfig"}));
    EXPECT_EQ(git.entries[5], (GitConfigEntry{"pull.rebase", "true", "file:C:/Users/me/.gitconfig"}));
    EXPECT_EQ(git.entries[7].value, "log -1 HEAD\nHEAD");
    EXPECT_EQ(storage::load_vscode(root).extensions.size(), 5u);
    const auto env = storage::load_env(root);
    EXPECT_TRUE(env.machine_variables.empty());
    EXPECT_EQ(env.path_entries.size(), 1u);
    // Packages from all managers are stored sorted by id.
    EXPECT_TRUE(std::is_sorted(packages.packages.begin(), packages.packages.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
    auto has = [&](const std::string& id, PackageManagerKind source) {
        return std::any_of(packages.packages.begin(), packages.packages.end(),
                           [&](const auto& p) { return p.id == id && p.source == source; });
    };
    EXPECT_TRUE(has("Git.Git", PackageManagerKind::winget));
    EXPECT_TRUE(has("typescript", PackageManagerKind::npm));
    EXPECT_TRUE(has("cargo-edit", PackageManagerKind::cargo));

    // Without machine variables no registry query ran; git was asked once
    // for its version and once for the configuration.
    const auto lines = w.ran();
    // Machine variables were not asked for, so reg was never run.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("reg ", 0) == 0; }), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "git config --global --list --show-origin -z"), 1);
}

TEST(Capture, StepsRunInTheirOrder) {
    Workstation w;
    w.all_fakes();
    w.bin.fake("reg");
    // This time machine variables are asked for, and reg is in bin, so the registry query runs.
    capture({std::nullopt, w.vault.path()}, std::nullopt, true);
    const auto lines = w.ran();
    const std::string profile = "pwsh -NoProfile -Command $PROFILE";
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    // The manager version probes, in whatever order they finish.
    auto at = std::find(lines.begin(), lines.end(), "git --version");
    ASSERT_NE(at, lines.end());
    // At least one manager version probe ran before the first developer tool.
    ASSERT_GT(at - lines.begin(), 0);
    // go alone answers "go version".
    for (auto it = lines.begin(); it != at; ++it) {
        EXPECT_THAT(*it, ::testing::AnyOf(::testing::EndsWith(" --version"), "go version"));
    }
    // The developer tools one after the other, then the profile path.
    const std::vector<std::string> tools = {"git --version",  "rustc --version",  "cargo --version",
                                            "node --version", "npm --version",    "python --version",
                                            "go version",     "docker --version", "code --version",
                                            "pwsh --version", profile};
    // Room for the tools, the profile probe and the five toolchain lines, so the slices below stay
    // inside the log.
    ASSERT_GE(lines.end() - at, static_cast<long>(tools.size() + 5));
    EXPECT_EQ(std::vector<std::string>(at, at + tools.size()), tools);
    at += tools.size();
    // The five toolchain managers together.
    EXPECT_EQ(sorted({at, at + 5}), sorted({"rustup toolchain list", "volta list --format plain", "nvm list",
                                            "pyenv versions --bare", "uv python list --only-installed"}));
    at += 5;
    // The environment: machine variables, then the profile once more.
    const std::vector<std::string> environment = {
        "reg query HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", profile};
    ASSERT_GE(lines.end() - at, 2);
    EXPECT_EQ(std::vector<std::string>(at, at + 2), environment);
    at += 2;
    // The package listers, then VS Code and git last.
    const std::vector<std::string> last = {"code --list-extensions --show-versions",
                                           "git config --global --list --show-origin -z"};
    ASSERT_GE(lines.end() - at, 3);
    // The extension listing and the git configuration are the last two lines.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), last);
    // Everything between the environment and those two lines is a package lister, never a version
    // probe or the profile.
    for (auto it = at; it != lines.end() - 2; ++it) {
        EXPECT_THAT(*it, ::testing::Not(::testing::EndsWith(" --version")));
        EXPECT_NE(*it, profile);
    }
    EXPECT_NE(std::find(at, lines.end(), "npm list -g --depth=0 --json"), lines.end());
}

TEST(Capture, WhichProbeFailuresWarn) {
    Workstation w;
    w.all_fakes();
    // Developer tools, toolchain managers and reg fail silently; the two
    // profile probes, the extension listing and the git configuration warn.
    for (const char* name : {"pwsh", "code", "git", "node", "rustup", "reg"}) w.bin.unstartable(name);
    testing::internal::CaptureStderr();
    const MachineSnapshot machine = capture({std::nullopt, w.vault.path()}, std::nullopt, true);
    std::istringstream err(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    const std::vector<std::string> prefixes = {
        "warning: PowerShell profile path probe failed: failed to start `pwsh -NoProfile -Command $PROFILE`: ",
        "warning: PowerShell profile probe failed: failed to start `pwsh -NoProfile -Command $PROFILE`: ",
        "warning: VS Code extension probe failed: failed to start `code --list-extensions --show-versions`: ",
        "warning: Git config probe failed: failed to start `git config --global --list --show-origin -z`: ",
    };
    // Exactly four warnings, in capture order: both profile probes, the extensions, then git.
    ASSERT_EQ(lines.size(), prefixes.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_THAT(lines[i], ::testing::StartsWith(prefixes[i]));

    EXPECT_EQ(machine.powershell_profile_path, std::nullopt);
    for (const auto& tool : machine.developer_tools) {
        if (tool.name == "PowerShell" || tool.name == "Node.js") {
            EXPECT_EQ(tool.version, std::nullopt);
        }
    }
    // rustup failed, so volta now comes first.
    EXPECT_EQ(machine.toolchains.front().manager, "volta");
    const auto env = storage::load_env(w.vault.path());
    EXPECT_FALSE(env.powershell_profile);
    EXPECT_TRUE(env.machine_variables.empty());
    EXPECT_TRUE(storage::load_vscode(w.vault.path()).extensions.empty());
    EXPECT_TRUE(storage::load_git_config(w.vault.path()).entries.empty());
}

TEST(Capture, MachineVariablesOnlyWhenAsked) {
    Workstation w;
    w.bin.fake("reg");
    capture({std::nullopt, w.vault.path()}, std::nullopt, true);
    const auto env = storage::load_env(w.vault.path());
    ASSERT_FALSE(env.machine_variables.empty());
    // The registry answer gives ComSpec first, with machine scope. With no tag the index entry has
    // none.
    EXPECT_EQ(env.machine_variables[0].name, "ComSpec");
    EXPECT_EQ(env.machine_variables[0].scope, VariableScope::machine);
    EXPECT_EQ(read_index(w.vault.path()).snapshots[0].tag, std::nullopt);
}

TEST(Capture, KeepLastPrunesTheOldestEntriesAndFolders) {
    Workstation w;
    const stdfs::path root = w.vault.path();
    std::vector<std::string> ids;
    // keep_last 2 over three captures.
    for (int i = 0; i < 3; ++i) ids.push_back(capture({2, root}, std::nullopt, false).snapshot_id.to_string());

    auto index = read_index(root);
    ASSERT_EQ(index.snapshots.size(), 2u);
    // The index lists the newest first; the oldest entry and its folder are gone.
    EXPECT_EQ(index.snapshots[0].id, ids[2]);
    EXPECT_EQ(index.snapshots[1].id, ids[1]);
    EXPECT_FALSE(stdfs::exists(root / "history" / ids[0]));
    EXPECT_TRUE(stdfs::exists(root / "history" / ids[1]));
    EXPECT_TRUE(stdfs::exists(root / "history" / ids[2]));

    // keep_last 0 removes every entry, the new one included, and its folder,
    // while the vault root keeps the new documents.
    const auto last = capture({0, root}, std::nullopt, false);
    EXPECT_TRUE(read_index(root).snapshots.empty());
    EXPECT_FALSE(stdfs::exists(root / "history" / last.snapshot_id.to_string()));
    EXPECT_EQ(storage::load_machine(root).snapshot_id, last.snapshot_id);
}

TEST(Capture, AFailedSaveIntoTheRootWritesNothingAfterIt) {
    Workstation w;
    const stdfs::path root = w.vault.path();
    // Saving env.json into the root fails, so no script, history folder or index is written after
    // it.
    stdfs::create_directories(root / "env.json");  // a folder where a document goes
    EXPECT_THROW(capture({std::nullopt, root}, std::nullopt, false), std::exception);
    EXPECT_FALSE(stdfs::exists(root / "restore.ps1"));
    EXPECT_FALSE(stdfs::exists(root / "history"));
    EXPECT_FALSE(stdfs::exists(root / ".history"));
}

// Every path below the folder, links not followed.
std::set<std::string> names_below(const stdfs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        // Relative paths with generic separators, so two listings can be compared as sets.
        names.insert(entry.path().lexically_relative(root).generic_string());
    }
    return names;
}

// A file that cannot be removed while this lives: its folder is read-only to
// an ordinary user, and for root (who ignores that) the file is immutable.
class Undeletable {
public:
    // A non-root user gets r-x on the folder, so entries cannot be unlinked. root instead sets the
    // immutable flag through ioctl. If either way fails, m_held stays false.
    explicit Undeletable(const stdfs::path& file) : m_folder(file.parent_path()) {
        if (::geteuid() != 0) {
            stdfs::permissions(m_folder, stdfs::perms::owner_read | stdfs::perms::owner_exec);
            m_held = true;
            return;
        }
        m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            // The flag is only held if setting it succeeds; otherwise the test is skipped.
            m_held = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // This clears the immutable flag and closes the file. Otherwise it gives the owner full rights
    // on the folder, not the rights it had before.
    ~Undeletable() {
        if (m_fd >= 0) {
            int flags = 0;
            if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(m_fd);
        } else if (m_held) {
            stdfs::permissions(m_folder, stdfs::perms::owner_all);
        }
    }
    explicit operator bool() const { return m_held; }

private:
    stdfs::path m_folder;
    int m_fd = -1;
    bool m_held = false;
};

TEST(Capture, AFailedAppendLeavesNoHistoryFolder) {
    Workstation w;
    const stdfs::path root = w.vault.path();
    capture({std::nullopt, root}, std::nullopt, false);
    const std::string broken = "{\"snapshots\": [";
    // A truncated index makes the append fail.
    test::write_text(root / ".history", broken);
    const auto before = names_below(root);
    EXPECT_THROW(capture({std::nullopt, root}, std::nullopt, false), std::exception);
    // Same names as before the capture: no history folder for the new snapshot is left behind, and
    // the index is unchanged byte for byte.
    EXPECT_EQ(names_below(root), before);
    EXPECT_EQ(test::read_text(root / ".history"), broken);
}

TEST(Capture, AFailedPruneKeepsTheNewEntryAndItsFolder) {
    Workstation w;
    const stdfs::path root = w.vault.path();
    const std::string old_id = capture({std::nullopt, root}, std::nullopt, false).snapshot_id.to_string();
    Undeletable pinned(root / "history" / old_id / "velk.lock");
    // Without a way to pin the file the case cannot be built, so the test is skipped.
    if (!pinned) GTEST_SKIP() << "no way to make a file undeletable here";

    // keep_last 1 tries to remove the old folder, and that fails on the pinned lock.
    EXPECT_THROW(capture({1, root}, std::nullopt, false), std::exception);
    const auto index = read_index(root);
    // The index already holds only the new entry when pruning fails, and the new folder is
    // complete.
    ASSERT_EQ(index.snapshots.size(), 1u);
    const std::string new_id = index.snapshots[0].id;
    EXPECT_NE(new_id, old_id);
    expect_lock_matches(root / "history" / new_id);
}

TEST(Capture, RealPackageManagersOfThisMachine) {
    // npm, pip and cargo as installed here, with what they need to run.
    std::vector<std::string> dirs;
    for (const char* tool : {"npm", "pip3", "pip", "cargo"}) {
        if (auto found = platform::find_executable(tool)) dirs.push_back(found->parent_path().string());
    }
    // The test runs only where at least one of these tools is installed.
    if (dirs.empty()) GTEST_SKIP() << "no npm, pip or cargo on this machine";
    const std::string real_home = platform::get_env("HOME").value_or("/nonexistent");
    Workstation w;
    std::string path = w.bin.path().string();
    for (const auto& dir : dirs) path += ":" + dir;
    // PATH is bin, then the folders of the tools found, then /usr/bin and /bin for what they call.
    path += ":/usr/bin:/bin";
    w.bin.env().set("PATH", path);
    // The tools read what is installed from the real home, but must write
    // nothing there (npm and pipx log every run): HOME stays the
    // workstation's, and the places they read are named.
    const std::pair<const char*, const char*> read_from_home[] = {
        {"RUSTUP_HOME", ".rustup"}, {"CARGO_HOME", ".cargo"}, {"NPM_CONFIG_USERCONFIG", ".npmrc"},
        {"PYTHONUSERBASE", ".local"}};
    for (const auto& [name, under_home] : read_from_home) {
        // Only variables not set already are pointed into the real home, so existing settings
        // still apply.
        if (!platform::get_env(name)) w.bin.env().set(name, real_home + "/" + under_home);
    }

    const auto machine = capture({std::nullopt, w.vault.path()}, std::nullopt, false);
    const auto packages = storage::load_packages(w.vault.path()).packages;
    auto count = [&](PackageManagerKind kind) {
        return std::count_if(packages.begin(), packages.end(), [&](const auto& p) { return p.source == kind; });
    };
    if (platform::find_executable("npm")) {
        // npm lists itself among its global packages, and its command is rebuilt as "npm install
        // -g npm".
        EXPECT_GT(count(PackageManagerKind::npm), 0);  // npm itself is a global package
        auto npm = std::find_if(packages.begin(), packages.end(), [](const auto& p) {
            return p.source == PackageManagerKind::npm && p.id == "npm";
        });
        ASSERT_NE(npm, packages.end());
        EXPECT_EQ(npm->install_command, "npm install -g npm");
    }
    if (platform::find_executable("pip3") || platform::find_executable("pip")) {
        EXPECT_GT(count(PackageManagerKind::pip), 0);
    }
    for (const auto& manager : machine.package_managers) {
        if (manager.name == "npm" || manager.name == "cargo") {
            EXPECT_TRUE(manager.installed) << manager.name;
            EXPECT_TRUE(manager.version.has_value()) << manager.name;
        }
    }
    expect_lock_matches(w.vault.path());
    // The index total equals the number of packages stored.
    EXPECT_EQ(read_index(w.vault.path()).snapshots[0].total_packages, packages.size());
}

}  // namespace
}  // namespace velk::snapshot_service
