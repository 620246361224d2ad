#pragma once
// Restore: the plan (what would happen to every captured package and every
// section, decided without touching the machine) and the apply (which does
// it and reports each outcome).
//
// The plan probes the live packages and managers once and decides each
// captured package by the first rule that applies: section off, excluded,
// manager filtered out, already installed (same manager, id equal ignoring
// ASCII case), no install command, manual/unknown source, manager present or
// missing. The apply runs the steps in a fixed order — manager bootstrap,
// packages, extensions, git, environment, PATH, the three file sections —
// and never stops at a failed step: failures become outcomes, and only a
// failing prompt ends it early. Install commands are the captured text split
// at whitespace and run without a shell, so nothing in them is evaluated.
//
// Two kinds of captured data are never written back: values that an upload
// replaced by the redaction marker, and the variables every Windows machine
// defines for itself (its folders, processor, user and domain), which a
// capture of the process environment carries along.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/restore_plan.hpp"

namespace velk::restore_service {

// "packages", "extensions", "git", "env", "path", "terminal", "ps-profile",
// "vscode-settings".
std::string_view section_name(RestoreSection section);

// The reason of the first pair for that section, or none.
std::optional<std::string> find_section_entry(const std::vector<std::pair<RestoreSection, std::string>>& reasons,
                                              RestoreSection section);

std::uint64_t count_will_install(const std::vector<PlanItem>& items);

// Settings and keybindings with content, plus the snippets with content.
std::uint64_t count_vscode_settings_items(const VsCodeExtensionsSnapshot& vscode);

// The four documents of history/<id>.
LoadedSnapshot load_history_snapshot(const std::filesystem::path& velk_dir, const std::string& id);

// Names Windows gives every machine itself (its folders, processor, user and
// domain, PATHEXT), compared ignoring ASCII case; also empty names and names
// beginning with "=". A restore leaves them to the machine.
bool is_machine_defined(std::string_view name);

// A value an upload replaced by the redaction marker.
bool is_redacted_value(std::string_view value);

// The captured user variables the env step sets: not PATH, not
// machine-defined, not redacted.
std::vector<const EnvironmentVariable*> restorable_variables(const EnvironmentSnapshot& environment);

// A captured file whose content holds redacted lines (the marker present and
// the content no longer matching its recorded hash).
bool holds_redacted_lines(const ProfileSnapshot& file);

// The plan against the live machine's packages and installed managers
// (`installed_managers` as probe_package_managers names them).
RestorePlan plan_against(const SnapshotParts& parts, const RestoreOptions& options,
                         const std::vector<InstalledPackage>& live,
                         const std::vector<std::string>& installed_managers);

// The count a section row shows; `packages` is the packages row's own.
std::uint64_t section_item_count(const SnapshotParts& parts, RestoreSection section, std::uint64_t packages);

// Probes the live packages, then the managers, and plans against them.
RestorePlan build_plan(const SnapshotParts& parts, const RestoreOptions& options);

// The winget command for a captured one: rebuilt from the id with the source
// the captured command names after "--source" (winget when it names none).
std::string rebuilt_winget_command(const std::string& id, std::string_view captured);

// Carries the plan out; see the header comment. `snapshot` is recorded in the
// report as given.
RestoreReport apply(RestorePlan plan, const std::filesystem::path& velk_dir, const SnapshotParts& parts,
                    const RestoreOptions& options, std::optional<std::string> snapshot, ApplyOutput& output);

// One package outcome of an install that ran: its exit code and output.
struct InstallRun {
    std::int32_t code = 0;
    std::string stdout_text;
    std::string stderr_text;
};
// installed, unavailable_in_manager or failed (with code and detail).
PackageOutcome judge_install(const PlanItem& item, const InstallRun& run);

std::vector<ManualEntry> manual_install_reasons(const std::vector<PackageOutcome>& outcomes);

bool report_has_failures(const RestoreReport& report);

// PATH entry comparison key: trimmed, trailing "\" removed, ASCII lower-case.
std::string normalize_path_entry(std::string_view entry);

// The pieces of a ";"-list, trimmed, empty ones left out.
std::vector<std::string> split_nonempty(std::string_view text, char separator);

// The user PATH with the entries it lacks appended (nothing removed), or
// none when it lacks none.
struct PathMerge {
    std::vector<std::string> entries;
    std::uint64_t appended = 0;
};
PathMerge merge_path_entries(std::string_view current, const std::vector<PathEntry>& captured);

// A user-scope variable as PowerShell reads it; none when unset.
std::optional<std::string> read_user_env_var(const std::string& name);

SectionOutcome merge_user_path(const std::vector<PathEntry>& captured, const RestoreOptions& options,
                               const std::filesystem::path& logs, ApplyOutput& output);

// Replaces the target with the captured file, keeping what it replaces as a
// backup in `logs` first.
SectionOutcome restore_file_with_backup(const std::optional<std::filesystem::path>& target,
                                        const std::filesystem::path& logs, const std::string& label,
                                        const RestoreOptions& options, const std::optional<ProfileSnapshot>& file,
                                        ApplyOutput& output);

// The Windows Terminal settings file to write under the profile folder: the
// first candidate that exists, else the first whose folder exists.
std::optional<std::filesystem::path> restore_terminal_target(const std::filesystem::path& home);

// The file name of a snippet's captured path: its last piece after "\" or
// "/"; "snippet.json" for "", "." and "..".
std::string snippet_file_name(std::string_view captured_path);

SectionOutcome restore_vscode_settings(const VsCodeExtensionsSnapshot& vscode, const RestoreOptions& options,
                                       const std::filesystem::path& logs, ApplyOutput& output);

// The report as pretty JSON (two-space indent), without a final newline.
std::string restore_report_to_json(const RestoreReport& report);

// A report of a dry run: the plan, nothing applied.
RestoreReport dry_run_report(RestorePlan plan, std::optional<std::string> snapshot);

// The first `limit` characters of the text and "…" when it is longer.
std::string cut_characters(std::string_view text, std::size_t limit);

}  // namespace velk::restore_service
