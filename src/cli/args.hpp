/*
 * Holds one plain value struct per velk command and subcommand. A command that has subcommands
 * wraps a std::variant of the subcommand structs in a one-field struct. Every struct defaults
 * operator==, so two parsed argument sets compare member by member, variants included. The only
 * parsing here maps text to the two enums through their name tables.
 */
#pragma once
// The argument structs of velk's commands, one per command and second-level
// command, fields in the order of the command's help. Built by
// commands_from_matches and handed to exactly one handler.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/restore_section.hpp"

namespace velk::cli {

using velk::k_restore_section_names;
using velk::RestoreSection;

// The enumerator order must match k_schedule_frequency_names, because a name's index becomes the
// value: "hourly" at index 1 gives hourly.
enum class ScheduleFrequency { daily, hourly };

// The command-line form of each value, in index order.
inline constexpr std::string_view k_schedule_frequency_names[] = {"daily", "hourly"};

// Both functions return nullopt for any text not in the table, and "Daily" is rejected because
// matching is exact.
std::optional<RestoreSection> restore_section_from_text(std::string_view text);
std::optional<ScheduleFrequency> schedule_frequency_from_text(std::string_view text);

// An empty struct still defines ==, so every alternative of a variant can be compared the same
// way.
struct AllEyeArgs {
    bool operator==(const AllEyeArgs&) const = default;
};

struct InitArgs {
    bool force = false;
    bool operator==(const InitArgs&) const = default;
};

// repo and token are optional, so "not given" differs from "given empty"; branch is a plain string
// that is empty when unset.
struct ConfigGithubArgs {
    std::optional<std::string> repo;
    std::string branch;
    std::optional<std::string> token;
    bool non_interactive = false;
    bool sync_now = false;
    bool operator==(const ConfigGithubArgs&) const = default;
};

// url and token may be absent; auto_upload and non_interactive start false.
struct ConfigPlatformArgs {
    std::optional<std::string> url;
    std::optional<std::string> token;
    bool auto_upload = false;
    bool non_interactive = false;
    bool operator==(const ConfigPlatformArgs&) const = default;
};

struct ConfigShowArgs {
    bool json = false;
    bool operator==(const ConfigShowArgs&) const = default;
};

using ConfigSubcommand = std::variant<ConfigGithubArgs, ConfigPlatformArgs, ConfigShowArgs>;

// Holds exactly one config subcommand. A default-built value holds a default ConfigGithubArgs, the
// variant's first alternative.
struct ConfigArgs {
    ConfigSubcommand command;
    bool operator==(const ConfigArgs&) const = default;
};

// url is a plain string that is empty when not given, and every flag defaults to false.
struct LoginArgs {
    std::string url;
    bool force = false;
    bool no_browser = false;
    bool auto_upload = false;
    bool push_existing = false;
    bool yes = false;
    bool non_interactive = false;
    bool operator==(const LoginArgs&) const = default;
};

struct LogoutArgs {
    bool operator==(const LogoutArgs&) const = default;
};

struct PushArgs {
    bool all = false;
    bool operator==(const PushArgs&) const = default;
};

// push and no_push are kept as two separate flags, and tag may be absent.
struct SnapshotArgs {
    bool include_machine_env = false;
    std::optional<std::string> tag;
    bool push = false;
    bool no_push = false;
    bool operator==(const SnapshotArgs&) const = default;
};

// only and skip are typed as RestoreSection, so they hold sections rather than text, while
// managers and exclude hold plain strings. fail_fast and continue_on_error are separate flags.
struct RestoreArgs {
    std::optional<std::string> snapshot;
    bool apply = false;
    bool fail_fast = false;
    bool continue_on_error = false;
    std::vector<RestoreSection> only;
    std::vector<RestoreSection> skip;
    std::vector<std::string> managers;
    std::vector<std::string> exclude;
    bool interactive = false;
    bool non_interactive = false;
    bool json = false;
    bool bootstrap_managers = false;
    bool operator==(const RestoreArgs&) const = default;
};

// remote, github_repo, github_token and message may be absent; branch is empty when unset.
struct SyncArgs {
    std::optional<std::string> remote;
    bool create_private_repo = false;
    std::optional<std::string> github_repo;
    std::optional<std::string> github_token;
    std::string branch;
    std::optional<std::string> message;
    bool operator==(const SyncArgs&) const = default;
};

struct UpdateArgs {
    bool check = false;
    bool operator==(const UpdateArgs&) const = default;
};

struct DoctorArgs {
    bool json = false;
    bool operator==(const DoctorArgs&) const = default;
};

struct DiffArgs {
    bool json = false;
    bool operator==(const DiffArgs&) const = default;
};

struct ExportArgs {
    bool force = false;
    bool operator==(const ExportArgs&) const = default;
};

struct PortsArgs {
    bool json = false;
    bool operator==(const PortsArgs&) const = default;
};

// target is plain text, and its form is not checked here.
struct FreeportArgs {
    std::string target;
    bool force = false;
    bool operator==(const FreeportArgs&) const = default;
};

struct PsArgs {
    bool operator==(const PsArgs&) const = default;
};

struct HistoryArgs {
    bool detailed = false;
    bool json = false;
    bool operator==(const HistoryArgs&) const = default;
};

// snapshot_id is required text with no optional wrapper, so it is empty only in a default-built
// value.
struct RollbackArgs {
    std::string snapshot_id;
    bool apply = false;
    bool json = false;
    bool operator==(const RollbackArgs&) const = default;
};

// profile and path are plain text, and args is a list of plain strings.
struct BatmodeAddArgs {
    std::string profile;
    std::string path;
    std::vector<std::string> args;
    bool operator==(const BatmodeAddArgs&) const = default;
};

// index is an optional uint64_t, so "no index" and index 0 differ; all is a separate flag beside
// it.
struct BatmodeRemoveArgs {
    std::string profile;
    std::optional<uint64_t> index;
    bool all = false;
    bool operator==(const BatmodeRemoveArgs&) const = default;
};

struct BatmodeListArgs {
    bool json = false;
    bool operator==(const BatmodeListArgs&) const = default;
};

struct BatmodeLaunchArgs {
    std::string profile;
    bool operator==(const BatmodeLaunchArgs&) const = default;
};

struct BatmodeShowArgs {
    std::string profile;
    bool json = false;
    bool operator==(const BatmodeShowArgs&) const = default;
};

using BatmodeSubcommand =
    std::variant<BatmodeAddArgs, BatmodeRemoveArgs, BatmodeListArgs, BatmodeLaunchArgs, BatmodeShowArgs>;

// Like ConfigArgs, a default-built value holds the first alternative, BatmodeAddArgs.
struct BatmodeArgs {
    BatmodeSubcommand command;
    bool operator==(const BatmodeArgs&) const = default;
};

// interval is a uint64_t that defaults to 60, and record is a path that is absent when not given.
struct WatchArgs {
    uint64_t interval = 60;
    bool follow = false;
    std::optional<std::filesystem::path> record;
    bool json = false;
    bool operator==(const WatchArgs&) const = default;
};

struct PluginInstallArgs {
    std::filesystem::path source;
    bool operator==(const PluginInstallArgs&) const = default;
};

struct PluginListArgs {
    bool json = false;
    bool operator==(const PluginListArgs&) const = default;
};

// name is plain text and args is a list of plain strings.
struct PluginRunArgs {
    std::string name;
    std::vector<std::string> args;
    bool operator==(const PluginRunArgs&) const = default;
};

struct PluginNameArgs {
    std::string name;
    bool operator==(const PluginNameArgs&) const = default;
};

// enable, disable and remove share PluginNameArgs; the wrapper names the command.
struct PluginEnable {
    PluginNameArgs args;
    bool operator==(const PluginEnable&) const = default;
};
struct PluginDisable {
    PluginNameArgs args;
    bool operator==(const PluginDisable&) const = default;
};
struct PluginRemove {
    PluginNameArgs args;
    bool operator==(const PluginRemove&) const = default;
};

using PluginSubcommand =
    std::variant<PluginInstallArgs, PluginListArgs, PluginRunArgs, PluginEnable, PluginDisable, PluginRemove>;

// PluginSubcommand has six alternatives, so a std::visit over it needs a case for each wrapper as
// well as for the three plain structs.
struct PluginArgs {
    PluginSubcommand command;
    bool operator==(const PluginArgs&) const = default;
};

// Both paths are stored as given, with no check here that they exist.
struct ArchiveCreateArgs {
    std::filesystem::path input_dir;
    std::filesystem::path output;
    bool operator==(const ArchiveCreateArgs&) const = default;
};

struct ArchiveExtractArgs {
    std::filesystem::path input;
    std::filesystem::path output_dir;
    bool operator==(const ArchiveExtractArgs&) const = default;
};

// snapshot is text, and output is a required path.
struct ArchiveExportArgs {
    std::string snapshot;
    std::filesystem::path output;
    bool operator==(const ArchiveExportArgs&) const = default;
};

struct ArchiveImportArgs {
    std::filesystem::path input;
    bool operator==(const ArchiveImportArgs&) const = default;
};

using ArchiveSubcommand = std::variant<ArchiveCreateArgs, ArchiveExtractArgs, ArchiveExportArgs, ArchiveImportArgs>;

struct ArchiveArgs {
    ArchiveSubcommand command;
    bool operator==(const ArchiveArgs&) const = default;
};

// name may be absent; non_interactive and json default to false.
struct ActivateArgs {
    std::optional<std::string> name;
    bool non_interactive = false;
    bool json = false;
    bool operator==(const ActivateArgs&) const = default;
};

struct AsgardArgs {
    bool non_interactive = false;
    bool json = false;
    bool operator==(const AsgardArgs&) const = default;
};

struct DeactivateArgs {
    bool operator==(const DeactivateArgs&) const = default;
};

struct ProfileListArgs {
    bool json = false;
    bool operator==(const ProfileListArgs&) const = default;
};

// name is optional here, but a plain required string in ProfileDeleteArgs and ProfileEditArgs.
struct ProfileCreateArgs {
    std::optional<std::string> name;
    bool operator==(const ProfileCreateArgs&) const = default;
};

struct ProfileDeleteArgs {
    std::string name;
    bool force = false;
    bool operator==(const ProfileDeleteArgs&) const = default;
};

struct ProfileEditArgs {
    std::string name;
    bool operator==(const ProfileEditArgs&) const = default;
};

// out is optional, unlike output in ArchiveExportArgs.
struct ProfileExportArgs {
    std::string name;
    std::optional<std::filesystem::path> out;
    bool operator==(const ProfileExportArgs&) const = default;
};

struct ProfileImportArgs {
    std::filesystem::path path;
    bool force = false;
    bool operator==(const ProfileImportArgs&) const = default;
};

using ProfileSubcommand = std::variant<ProfileListArgs, ProfileCreateArgs, ProfileDeleteArgs, ProfileEditArgs,
                                       ProfileExportArgs, ProfileImportArgs>;

struct ProfileArgs {
    ProfileSubcommand command;
    bool operator==(const ProfileArgs&) const = default;
};

struct CurrentArgs {
    bool json = false;
    bool operator==(const CurrentArgs&) const = default;
};

// target is plain text that is empty when unset.
struct NetArgs {
    bool json = false;
    std::string target;
    bool operator==(const NetArgs&) const = default;
};

// interval defaults to daily; time is plain text, empty when unset, and its format is not checked
// here.
struct ScheduleEnableArgs {
    ScheduleFrequency interval = ScheduleFrequency::daily;
    std::string time;
    bool push = false;
    bool operator==(const ScheduleEnableArgs&) const = default;
};

struct ScheduleDisableArgs {
    bool operator==(const ScheduleDisableArgs&) const = default;
};

struct ScheduleStatusArgs {
    bool operator==(const ScheduleStatusArgs&) const = default;
};

using ScheduleSubcommand = std::variant<ScheduleEnableArgs, ScheduleDisableArgs, ScheduleStatusArgs>;

// A default-built value holds ScheduleEnableArgs with interval daily.
struct ScheduleArgs {
    ScheduleSubcommand command;
    bool operator==(const ScheduleArgs&) const = default;
};

}  // namespace velk::cli
