/*
 * Defines the plain value records behind the five snapshot documents and the two text enums their
 * fields use. Each record pairs its members with a fields() tuple that names each key and gives it
 * a rule: required, optional or defaulted. The record layer reads and writes a document by walking
 * that table. The key text is exactly what appears in the file, so renaming a key changes the
 * document format. PackageManagerKind and VariableScope get their written forms from EnumTexts
 * specializations that list one text per enumerator, in declaration order. Every record defaults
 * operator==, so a value read back can be compared member by member with the one written.
 */
#pragma once
// The five snapshot documents and their element records. Each is a plain
// value with its field table; record_json.hpp writes and reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/record.hpp"
#include "utils/time.hpp"
#include "utils/uuid.hpp"

namespace velk {

// The order of these enumerators must match EnumTexts<PackageManagerKind>::texts entry by entry.
// Adding a manager means inserting its text at the same position and raising the array size from
// 14. An array with too few initializers would compile and leave an empty text at the end. Too
// many would fail to compile.
enum class PackageManagerKind {
    winget,
    chocolatey,
    scoop,
    npm,
    pip,
    cargo,
    pipx,
    pnpm,
    yarn,
    dotnet,
    go,
    uv,
    manual,
    unknown,
};

// Also serves as PathEntry::source. The default is process in both EnvironmentVariable and
// PathEntry.
enum class VariableScope { process, user, machine };

}  // namespace velk

namespace velk::record {

// One written form per PackageManagerKind value, in the same order as the enumerators. For
// example, PackageManagerKind::dotnet is the tenth enumerator and pairs with "dotnet", the tenth
// text.
template <>
struct EnumTexts<PackageManagerKind> {
    static constexpr std::string_view name = "PackageManagerKind";
    static constexpr std::array<std::string_view, 14> texts = {
        "winget", "chocolatey", "scoop", "npm",    "pip", "cargo",  "pipx",
        "pnpm",   "yarn",       "dotnet", "go",    "uv",  "manual", "unknown"};
};

// Three texts for the three scopes, in enumerator order: process, user, machine.
template <>
struct EnumTexts<VariableScope> {
    static constexpr std::string_view name = "VariableScope";
    static constexpr std::array<std::string_view, 3> texts = {"process", "user", "machine"};
};

}  // namespace velk::record

namespace velk {

// "winget", "chocolatey", … as written in the documents.
constexpr std::string_view to_string(PackageManagerKind kind) { return record::enum_text(kind); }
// Gives "process", "user" or "machine", the same text the documents carry for a scope.
constexpr std::string_view to_string(VariableScope scope) { return record::enum_text(scope); }

// One package manager as seen on the machine. The installed flag is separate from the name, so a
// listed manager need not be installed. Its executable and version may be absent.
struct PackageManagerInfo {
    std::string name;
    bool installed = false;
    std::optional<std::string> executable;
    std::optional<std::string> version;

    static constexpr std::string_view record_name = "PackageManagerInfo";
    // Keys follow member order. Executable and version use the optional rule, while name and
    // installed are required.
    static constexpr auto fields() {
        using namespace record;
        using R = PackageManagerInfo;
        return std::tuple{required("name", &R::name), required("installed", &R::installed),
                          optional("executable", &R::executable), optional("version", &R::version)};
    }
    // Defaulted equality compares every member, including whether each optional holds a value.
    friend bool operator==(const PackageManagerInfo&, const PackageManagerInfo&) = default;
};

// A developer tool with its name and executable always set. Its path, version, install source and
// install command may each be absent.
struct DeveloperTool {
    std::string name;
    std::string executable;
    std::optional<std::string> path;
    std::optional<std::string> version;
    std::optional<std::string> install_source;
    std::optional<std::string> install_command;

    static constexpr std::string_view record_name = "DeveloperTool";
    static constexpr auto fields() {
        using namespace record;
        using R = DeveloperTool;
        return std::tuple{required("name", &R::name),
                          required("executable", &R::executable),
                          optional("path", &R::path),
                          optional("version", &R::version),
                          optional("install_source", &R::install_source),
                          optional("install_command", &R::install_command)};
    }
    friend bool operator==(const DeveloperTool&, const DeveloperTool&) = default;
};

// Plain string items grouped under one manager's name, with no per-item structure.
struct ToolchainInfo {
    std::string manager;
    std::vector<std::string> items;

    static constexpr std::string_view record_name = "ToolchainInfo";
    static constexpr auto fields() {
        using namespace record;
        using R = ToolchainInfo;
        return std::tuple{required("manager", &R::manager), required("items", &R::items)};
    }
    friend bool operator==(const ToolchainInfo&, const ToolchainInfo&) = default;
};

// "machine.json"
struct MachineSnapshot {
    // Identifies this capture.
    Uuid snapshot_id;
    // Value-initialized, so a default-constructed snapshot has a defined capture time to compare.
    UtcTime captured_at{};
    std::string hostname;
    std::string username;
    std::string os_name;
    std::string os_version;
    std::string kernel_version;
    std::string cpu_brand;
    // Both counts start at 0 in a default-constructed snapshot and take the stored numbers when
    // read.
    std::uint64_t cpu_count = 0;
    std::uint64_t total_memory_bytes = 0;
    std::string shell;
    // Lists of nested records, each written through that element record's own field table.
    std::vector<PackageManagerInfo> package_managers;
    std::vector<DeveloperTool> developer_tools;
    // Both paths may be absent. The captured contents of these files live in EnvironmentSnapshot,
    // not here.
    std::optional<std::string> powershell_profile_path;
    std::optional<std::string> terminal_settings_path;
    // Marked defaulted in the table below, unlike the required package_managers and
    // developer_tools lists. It is the only list in this record given that rule.
    std::vector<ToolchainInfo> toolchains;

    static constexpr std::string_view record_name = "MachineSnapshot";
    static constexpr auto fields() {
        using namespace record;
        using R = MachineSnapshot;
        // Keys are listed in member order. When adding a member, add its key at the matching
        // position so the two stay in step.
        return std::tuple{required("snapshot_id", &R::snapshot_id),
                          required("captured_at", &R::captured_at),
                          required("hostname", &R::hostname),
                          required("username", &R::username),
                          required("os_name", &R::os_name),
                          required("os_version", &R::os_version),
                          required("kernel_version", &R::kernel_version),
                          required("cpu_brand", &R::cpu_brand),
                          required("cpu_count", &R::cpu_count),
                          required("total_memory_bytes", &R::total_memory_bytes),
                          required("shell", &R::shell),
                          required("package_managers", &R::package_managers),
                          required("developer_tools", &R::developer_tools),
                          optional("powershell_profile_path", &R::powershell_profile_path),
                          optional("terminal_settings_path", &R::terminal_settings_path),
                          defaulted("toolchains", &R::toolchains)};
    }
    friend bool operator==(const MachineSnapshot&, const MachineSnapshot&) = default;
};

// One installed package. id and name are required, version and install_command may be absent, and
// source names the manager.
struct InstalledPackage {
    std::string id;
    std::string name;
    std::optional<std::string> version;
    // Written as the enum's text, e.g. "winget". It is unknown when default-constructed.
    PackageManagerKind source = PackageManagerKind::unknown;
    std::optional<std::string> install_command;

    static constexpr std::string_view record_name = "InstalledPackage";
    static constexpr auto fields() {
        using namespace record;
        using R = InstalledPackage;
        return std::tuple{required("id", &R::id), required("name", &R::name),
                          optional("version", &R::version), required("source", &R::source),
                          optional("install_command", &R::install_command)};
    }
    friend bool operator==(const InstalledPackage&, const InstalledPackage&) = default;
};

// "packages.json"
struct PackageSnapshot {
    // The one list in this document, required.
    std::vector<InstalledPackage> packages;

    static constexpr std::string_view record_name = "PackageSnapshot";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("packages", &PackageSnapshot::packages)};
    }
    friend bool operator==(const PackageSnapshot&, const PackageSnapshot&) = default;
};

// One named variable with its value as a single string and the scope it was read from.
struct EnvironmentVariable {
    std::string name;
    std::string value;
    VariableScope scope = VariableScope::process;

    static constexpr std::string_view record_name = "EnvironmentVariable";
    static constexpr auto fields() {
        using namespace record;
        using R = EnvironmentVariable;
        return std::tuple{required("name", &R::name), required("value", &R::value),
                          required("scope", &R::scope)};
    }
    friend bool operator==(const EnvironmentVariable&, const EnvironmentVariable&) = default;
};

// One PATH entry, with the scope it came from held in source and an exists flag.
struct PathEntry {
    std::string value;
    bool exists = false;
    VariableScope source = VariableScope::process;

    static constexpr std::string_view record_name = "PathEntry";
    static constexpr auto fields() {
        using namespace record;
        using R = PathEntry;
        return std::tuple{required("value", &R::value), required("exists", &R::exists),
                          required("source", &R::source)};
    }
    friend bool operator==(const PathEntry&, const PathEntry&) = default;
};

// A captured file as its path, its full text and its sha256 text. The same record serves the
// PowerShell profile, terminal settings, and VS Code settings, keybindings and snippets. Nothing
// here checks sha256 against content.
struct ProfileSnapshot {
    std::string path;
    std::string content;
    std::string sha256;

    static constexpr std::string_view record_name = "ProfileSnapshot";
    static constexpr auto fields() {
        using namespace record;
        using R = ProfileSnapshot;
        return std::tuple{required("path", &R::path), required("content", &R::content),
                          required("sha256", &R::sha256)};
    }
    friend bool operator==(const ProfileSnapshot&, const ProfileSnapshot&) = default;
};

// "env.json"
struct EnvironmentSnapshot {
    // User and machine variables are kept in separate lists, and each element also carries its own
    // scope.
    std::vector<EnvironmentVariable> user_variables;
    std::vector<EnvironmentVariable> machine_variables;
    std::vector<PathEntry> path_entries;
    // Each file may be absent, in which case the optional is empty.
    std::optional<ProfileSnapshot> powershell_profile;
    std::optional<ProfileSnapshot> terminal_settings;

    static constexpr std::string_view record_name = "EnvironmentSnapshot";
    static constexpr auto fields() {
        using namespace record;
        using R = EnvironmentSnapshot;
        return std::tuple{required("user_variables", &R::user_variables),
                          required("machine_variables", &R::machine_variables),
                          required("path_entries", &R::path_entries),
                          optional("powershell_profile", &R::powershell_profile),
                          optional("terminal_settings", &R::terminal_settings)};
    }
    friend bool operator==(const EnvironmentSnapshot&, const EnvironmentSnapshot&) = default;
};

// An extension identifier with an optional version.
struct VsCodeExtension {
    std::string identifier;
    std::optional<std::string> version;

    static constexpr std::string_view record_name = "VsCodeExtension";
    static constexpr auto fields() {
        using namespace record;
        using R = VsCodeExtension;
        return std::tuple{required("identifier", &R::identifier), optional("version", &R::version)};
    }
    friend bool operator==(const VsCodeExtension&, const VsCodeExtension&) = default;
};

// "vscode_extensions.json"
struct VsCodeExtensionsSnapshot {
    std::vector<VsCodeExtension> extensions;
    // Settings and keybindings are single optional files.
    std::optional<ProfileSnapshot> settings;
    std::optional<ProfileSnapshot> keybindings;
    // Snippets can be several files, so they form a list of ProfileSnapshot. It is the one
    // defaulted field of this record.
    std::vector<ProfileSnapshot> snippets;

    static constexpr std::string_view record_name = "VsCodeExtensionsSnapshot";
    static constexpr auto fields() {
        using namespace record;
        using R = VsCodeExtensionsSnapshot;
        return std::tuple{required("extensions", &R::extensions), optional("settings", &R::settings),
                          optional("keybindings", &R::keybindings),
                          defaulted("snippets", &R::snippets)};
    }
    friend bool operator==(const VsCodeExtensionsSnapshot&, const VsCodeExtensionsSnapshot&) = default;
};

// One git configuration key and value, with an optional origin.
struct GitConfigEntry {
    std::string key;
    std::string value;
    std::optional<std::string> origin;

    static constexpr std::string_view record_name = "GitConfigEntry";
    static constexpr auto fields() {
        using namespace record;
        using R = GitConfigEntry;
        return std::tuple{required("key", &R::key), required("value", &R::value),
                          optional("origin", &R::origin)};
    }
    friend bool operator==(const GitConfigEntry&, const GitConfigEntry&) = default;
};

// "git_config.json"
struct GitConfigSnapshot {
    // The one list in this document, required.
    std::vector<GitConfigEntry> entries;

    static constexpr std::string_view record_name = "GitConfigSnapshot";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("entries", &GitConfigSnapshot::entries)};
    }
    friend bool operator==(const GitConfigSnapshot&, const GitConfigSnapshot&) = default;
};

}  // namespace velk
