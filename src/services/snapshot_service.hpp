#pragma once
// Capture: reads the workstation into the five snapshot documents and seals
// them into the vault root, the restore scripts, the snapshot's own history
// folder and the history index, then prunes the history.
//
// The order is fixed and every step finishes before the next begins, except
// inside the three probe groups (manager versions, toolchains, package
// listers): each group starts all of its tasks together and then collects
// them in table order, so a group costs its slowest member and the result
// never depends on which task finished first. Probes never end a capture;
// only the profile-folder lookup of the terminal settings, the environment
// capture and the writes to the vault do, and their errors pass unchanged.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.hpp"
#include "model/snapshot.hpp"

namespace velk::snapshot_service {

struct SnapshotStore {
    std::optional<std::uint64_t> keep_last;
    std::filesystem::path root;
};

MachineSnapshot capture(const SnapshotStore& store, const std::optional<std::string>& tag,
                        bool include_machine_env);

// --- The probes of the machine document ------------------------------------

struct DeveloperToolRow {
    std::string_view label;
    std::string_view command;
    std::vector<std::string_view> version_args;
    std::string_view install_hint;
};

// The ten tools looked up on PATH, in probe order.
const std::vector<DeveloperToolRow>& developer_tool_table();

// Each table tool found on PATH, asked for its version one after the other.
std::vector<DeveloperTool> probe_developer_tools();

// "scoop", ".cargo", ".dotnet" under the profile folder, when they exist.
std::vector<DeveloperTool> manual_tool_folders(const std::filesystem::path& home);

struct ToolchainRow {
    std::string_view command;
    std::vector<std::string_view> args;
};

// rustup, volta, nvm, pyenv, uv.
const std::vector<ToolchainRow>& toolchain_table();

// One toolchain manager, named by its command: none when it is not on PATH,
// cannot start, exits non-zero or prints nothing; else its first 50
// non-empty lines.
std::optional<ToolchainInfo> probe_toolchain(std::string command, std::vector<std::string> args);

// The five toolchain tasks started together, collected in table order.
std::vector<ToolchainInfo> probe_toolchains();

// The lines of `text`, trimmed, empty ones skipped, at most `limit` of them.
std::vector<std::string> nonempty_lines(std::string_view text, std::size_t limit);

struct OsVersion {
    std::string os_version;      // "11 (22631)"
    std::string kernel_version;  // the build number, "unknown" when unread
};

// The Windows version from the registry's "CurrentBuildNumber" and
// "CurrentMajorVersionNumber": builds from 22000 on are Windows 11 whatever
// the major number says.
OsVersion os_version_from(const std::optional<std::string>& build_number,
                          const std::optional<std::uint32_t>& major_version);

// The fields of the machine document that come from the system sample and
// the environment: host, user, CPU, memory.
struct HostFields {
    std::string hostname;
    std::string username;
    std::string cpu_brand;
    std::uint64_t cpu_count = 0;
    std::uint64_t total_memory_bytes = 0;
};
HostFields host_fields(const platform::MachineFacts& facts);

// SHELL, else ComSpec, else the PowerShell found, else "unknown".
std::string detect_shell();

}  // namespace velk::snapshot_service
