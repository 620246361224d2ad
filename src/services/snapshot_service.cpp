/*
 * Builds the workstation snapshot. The machine document is filled from system facts, environment
 * variables, two registry values and the probe helpers here. The helpers are driven by tables:
 * each row of developer_tool_table or toolchain_table becomes one command run, and errors from
 * those runs are caught, so they drop a tool or its version instead of ending the capture. capture
 * then collects the environment, package, VS Code and git documents and passes all five unchanged
 * to two saves. The first save goes to the vault root, followed by the restore scripts. The second
 * goes to a history folder named by the snapshot id. The index entry for that folder is appended
 * before pruning runs.
 */
#include "services/snapshot_service.hpp"

#include <charconv>
#include <exception>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "base/process.hpp"
#include "base/task_group.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "integrations/git_cli.hpp"
#include "integrations/package_managers.hpp"
#include "integrations/powershell.hpp"
#include "integrations/vscode.hpp"
#include "services/export_service.hpp"
#include "services/history.hpp"
#include "services/storage.hpp"
#include "services/vault_fs.hpp"
#include "utils/fs.hpp"
#include "utils/time.hpp"
#include "utils/uuid.hpp"

namespace velk::snapshot_service {
namespace {

// Key read twice in capture, once for the build number text and once for the major version DWORD.
constexpr const char* k_current_version_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// Cap passed to nonempty_lines for each toolchain manager's output; lines past the fiftieth are
// dropped, not reported.
constexpr std::size_t k_toolchain_item_limit = 50;

// A variable whose value is not valid UTF-8 counts as unset.
std::optional<std::string> env_text(const std::string& name) {
    auto value = platform::get_env(name);
    if (value && !utf8::is_valid(*value)) return std::nullopt;
    return value;
}

// Copies each view into an owned string, so arguments taken from the static tables can be handed
// to the runner and held by the probe lambdas.
std::vector<std::string> to_strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

// The whole trimmed standard output, when there is any; a tool that cannot
// start or answers only on standard error has no version.
std::optional<std::string> version_of(const std::string& command, const std::vector<std::string>& args) {
    try {
        // The exit code is not checked: a tool that prints its version and then exits non-zero
        // still reports that text.
        auto output = process::run_command(command, args);
        if (!output.stdout_text.empty()) return output.stdout_text;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

const std::vector<DeveloperToolRow>& developer_tool_table() {
    // Function-local static built once on first call; its string_views point at string literals
    // that live for the whole program.
    static const std::vector<DeveloperToolRow> table = {
        {"Git", "git", {"--version"}, "winget install --id Git.Git --exact"},
        {"Rust", "rustc", {"--version"}, "winget install --id Rustlang.Rustup --exact"},
        {"Cargo", "cargo", {"--version"}, "winget install --id Rustlang.Rustup --exact"},
        {"Node.js", "node", {"--version"}, "winget install --id OpenJS.NodeJS.LTS --exact"},
        {"npm", "npm", {"--version"}, "winget install --id OpenJS.NodeJS.LTS --exact"},
        {"Python", "python", {"--version"}, "winget install --id Python.Python.3.12 --exact"},
        {"Go", "go", {"version"}, "winget install --id GoLang.Go --exact"},
        {"Docker", "docker", {"--version"}, "winget install --id Docker.DockerDesktop --exact"},
        {"VS Code", "code", {"--version"}, "winget install --id Microsoft.VisualStudioCode --exact"},
        {"PowerShell", "pwsh", {"--version"}, "winget install --id Microsoft.PowerShell --exact"},
    };
    return table;
}

std::vector<DeveloperTool> probe_developer_tools() {
    std::vector<DeveloperTool> tools;
    for (const auto& row : developer_tool_table()) {
        // Both the PATH lookup and version_of take the bare command name; the resolved path only
        // fills tool.path.
        const std::string command(row.command);
        auto found = platform::find_executable(command);
        // A tool missing from PATH is left out entirely, not listed without a version.
        if (!found) continue;
        DeveloperTool tool;
        tool.name = std::string(row.label);
        tool.executable = command;
        // Path bytes that are not valid UTF-8 are replaced, so the document holds text.
        tool.path = utf8::decode_lossy(platform::to_utf8(*found));
        // Resolved again by the runner, as any other program it starts.
        tool.version = version_of(command, to_strings(row.version_args));
        // Table tools are tagged "PATH"; the entries from manual_tool_folders are tagged
        // "manual-directory" and carry no version or install command.
        tool.install_source = "PATH";
        tool.install_command = std::string(row.install_hint);
        tools.push_back(std::move(tool));
    }
    return tools;
}

std::vector<DeveloperTool> manual_tool_folders(const std::filesystem::path& home) {
    std::vector<DeveloperTool> tools;
    for (const char* name : {"scoop", ".cargo", ".dotnet"}) {
        const auto folder = home / name;
        if (!fs::exists(folder)) continue;
        DeveloperTool tool;
        const std::string own_name = platform::to_utf8(folder.filename());
        // The folder's own name, such as ".cargo", becomes the tool name; an empty or non-UTF-8
        // name falls back to "manual-tool".
        tool.name = !own_name.empty() && utf8::is_valid(own_name) ? own_name : "manual-tool";
        tool.path = utf8::decode_lossy(platform::to_utf8(folder));
        tool.install_source = "manual-directory";
        tools.push_back(std::move(tool));
    }
    return tools;
}

const std::vector<ToolchainRow>& toolchain_table() {
    static const std::vector<ToolchainRow> table = {
        {"rustup", {"toolchain", "list"}},
        {"volta", {"list", "--format", "plain"}},
        {"nvm", {"list"}},
        {"pyenv", {"versions", "--bare"}},
        {"uv", {"python", "list", "--only-installed"}},
    };
    return table;
}

std::optional<ToolchainInfo> probe_toolchain(std::string command, std::vector<std::string> args) {
    // Checked first, so a manager that is not installed costs no process start.
    if (!fs::command_exists(command)) return std::nullopt;
    process::CommandOutput output;
    try {
        output = process::run_command(command, args);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A non-zero exit discards whatever the manager printed.
    if (output.code != 0) return std::nullopt;
    auto items = nonempty_lines(output.stdout_text, k_toolchain_item_limit);
    // Output made only of blank lines counts as no toolchain; a manager that prints two empty
    // lines yields nullopt.
    if (items.empty()) return std::nullopt;
    return ToolchainInfo{std::move(command), std::move(items)};
}

std::vector<ToolchainInfo> probe_toolchains() {
    std::vector<std::function<std::optional<ToolchainInfo>()>> probes;
    for (const auto& row : toolchain_table()) {
        // Each task holds its own copies of the command and arguments, so it needs nothing from
        // the loop once gather runs it.
        probes.push_back([command = std::string(row.command), args = to_strings(row.args)] {
            return probe_toolchain(command, args);
        });
    }
    // A toolchain probe that fails, or cannot start, adds nothing and says nothing.
    std::vector<ToolchainInfo> toolchains;
    // The empty handler drops any exception a task raises; only engaged results are kept.
    for (auto& info : task_group::gather(probes, [](std::exception_ptr) {})) {
        if (info) toolchains.push_back(std::move(*info));
    }
    return toolchains;
}

std::vector<std::string> nonempty_lines(std::string_view text, std::size_t limit) {
    std::vector<std::string> lines;
    text::for_each_line(text, [&](std::string_view line) {
        auto trimmed = utf8::trim(line);
        // Lines past the limit are still visited, just not stored. With limit 2 and the lines "a",
        // "", " b ", "c", the result is "a", "b".
        if (lines.size() < limit && !trimmed.empty()) lines.emplace_back(trimmed);
    });
    return lines;
}

OsVersion os_version_from(const std::optional<std::string>& build_number,
                          const std::optional<std::uint32_t>& major_version) {
    // A missing build number formats as an empty string inside os_version, but as "unknown" in
    // kernel_version.
    const std::string build = build_number.value_or("");
    std::uint32_t build_value = 0;
    std::string_view digits = build;
    // One leading '+' is skipped because from_chars rejects it, so "+22631" parses like "22631".
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), build_value);
    // The whole string must be digits: "22631.1" or an empty string leaves parsed false and falls
    // back to the registry major number.
    const bool parsed = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
    // Build "22631" with major 10 gives "11 (22631)". Build "19045" with major 10 gives "10
    // (19045)". No build and no major gives "0 ()".
    const std::uint32_t major = parsed && build_value >= 22000 ? 11 : major_version.value_or(0);
    return {fmt::format("{} ({})", major, build), build_number.value_or("unknown")};
}

HostFields host_fields(const platform::MachineFacts& facts) {
    HostFields host;
    host.hostname = facts.host_name.value_or("unknown");
    auto user = env_text("USERNAME");
    // USERNAME is tried before USER; a value that is not UTF-8 is treated as unset and the next
    // one is tried.
    if (!user) user = env_text("USER");
    host.username = user.value_or("unknown");
    // A zero cpu_count marks the CPU sample as unread, so the brand becomes "unknown"; with a
    // count, a missing brand stays empty.
    host.cpu_brand = facts.cpu_count > 0 ? facts.cpu_brand.value_or("") : "unknown";
    host.cpu_count = facts.cpu_count;
    host.total_memory_bytes = facts.total_memory_bytes;
    return host;
}

std::string detect_shell() {
    if (auto shell = env_text("SHELL")) return *shell;
    if (auto comspec = env_text("ComSpec")) return *comspec;
    if (auto powershell = powershell::resolve_powershell()) return *powershell;
    return "unknown";
}

MachineSnapshot capture(const SnapshotStore& store, const std::optional<std::string>& tag,
                        bool include_machine_env) {
    MachineSnapshot machine;
    // Random id whose text form later names the history folder.
    machine.snapshot_id = uuid::new_v4();
    {
        const platform::MachineFacts facts = platform::machine_facts();
        const HostFields host = host_fields(facts);
        machine.hostname = host.hostname;
        machine.username = host.username;
        machine.cpu_brand = host.cpu_brand;

        machine.package_managers = package_managers::probe_package_managers();

        machine.developer_tools = probe_developer_tools();
        std::optional<std::filesystem::path> home;
        try {
            // A home folder that cannot be resolved only skips the manual folder scan.
            home = fs::home_dir();
        } catch (const std::exception&) {
        }
        if (home) {
            for (auto& tool : manual_tool_folders(*home)) machine.developer_tools.push_back(std::move(tool));
        }

        machine.shell = detect_shell();

        // Taken after the probes, so the time marks the end of machine probing, not its start.
        machine.captured_at = time::now();
        machine.os_name = "Windows";
        // Either registry value may be absent; os_version_from handles each nullopt.
        const auto build = platform::local_machine_text(k_current_version_key, "CurrentBuildNumber");
        const auto os = os_version_from(
            build, platform::local_machine_dword(k_current_version_key, "CurrentMajorVersionNumber"));
        machine.os_version = os.os_version;
        machine.kernel_version = os.kernel_version;
        machine.cpu_count = host.cpu_count;
        machine.total_memory_bytes = host.total_memory_bytes;

        machine.powershell_profile_path = powershell::profile_path_or_warn();
        // Only the settings path goes into the machine document.
        if (auto settings = powershell::capture_terminal_settings()) {
            machine.terminal_settings_path = std::move(settings->path);
        }
        machine.toolchains = probe_toolchains();
    }

    const std::string id = machine.snapshot_id.to_string();
    const auto folder = history::snapshot_folder(store.root, id);
    {
        // The four remaining documents are captured once and reused for both saves, so the root
        // and history copies hold the same documents.
        const EnvironmentSnapshot env = powershell::capture_environment(include_machine_env);
        const PackageSnapshot packages{package_managers::probe_all_packages()};
        const VsCodeExtensionsSnapshot vscode = vscode::capture_vscode();
        const GitConfigSnapshot git = git_cli::capture_git_config();

        // The root copy and the scripts are written outside the try, so their errors pass up
        // before the history copy is written.
        storage::save_snapshot(store.root, machine, env, packages, vscode, git);
        export_service::export_scripts(store.root, true);
        // A history folder without its entry is seen by nothing and pruned by
        // nothing: when either step fails, the folder goes.
        try {
            storage::save_snapshot(folder, machine, env, packages, vscode, git);
            // The entry's timestamp is captured_at with a numeric UTC offset, and total_packages
            // is the size of the single combined package list.
            history::append_history(store.root,
                                    SnapshotMetadata{
                                        .id = id,
                                        .timestamp = time::format_rfc3339(machine.captured_at, time::Offset::numeric),
                                        .hostname = machine.hostname,
                                        .os_version = machine.os_version,
                                        .total_packages = packages.packages.size(),
                                        .tag = tag,
                                    });
        } catch (...) {
            vault_fs::discard(folder);
            // The original exception is rethrown after the folder is discarded.
            throw;
        }
    }
    // Pruning runs only after this snapshot's entry is in the index; with no keep_last, history is
    // never pruned here.
    if (store.keep_last) history::prune_history(store.root, *store.keep_last);
    return machine;
}

}  // namespace velk::snapshot_service
