#pragma once
// The records of a restore: what steers it (RestoreOptions), what it would do
// (RestorePlan), what it did (RestoreReport), and the seam through which the
// apply speaks to whoever shows it (ApplyOutput), so that this layer never
// prints by itself.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/restore_section.hpp"
#include "model/snapshot.hpp"

namespace velk::restore_service {


inline constexpr RestoreSection k_sections[] = {
    RestoreSection::packages, RestoreSection::extensions, RestoreSection::git,
    RestoreSection::env,      RestoreSection::path,       RestoreSection::terminal,
    RestoreSection::ps_profile, RestoreSection::vscode_settings};

// The four documents one restore works from.
struct SnapshotParts {
    const PackageSnapshot& packages;
    const EnvironmentSnapshot& environment;
    const VsCodeExtensionsSnapshot& vscode;
    const GitConfigSnapshot& git;
};

// The documents themselves, as a load returns them.
struct LoadedSnapshot {
    PackageSnapshot packages;
    EnvironmentSnapshot environment;
    VsCodeExtensionsSnapshot vscode;
    GitConfigSnapshot git;

    SnapshotParts parts() const { return {packages, environment, vscode, git}; }
};

struct RestoreOptions {
    std::vector<RestoreSection> sections;
    std::vector<std::pair<RestoreSection, std::string>> section_reasons;
    std::vector<std::string> managers;
    std::vector<std::string> excludes;  // lower-cased
    bool keep_going = true;
    bool bootstrap_managers = false;
    bool non_interactive = false;
    bool json = false;

    bool selected(RestoreSection section) const;
};

enum class PlanAction {
    will_install,
    already_installed,
    disabled_by_config,
    excluded_by_user,
    no_install_command,
    manager_missing,
};

struct PlanItem {
    std::string id;
    std::string name;
    std::optional<std::string> version;
    PackageManagerKind source = PackageManagerKind::unknown;
    std::optional<std::string> install_command;
    PlanAction action = PlanAction::will_install;
};

struct SectionSummary {
    RestoreSection section = RestoreSection::packages;
    bool enabled = false;
    std::string reason;
    std::uint64_t item_count = 0;
};

struct RestorePlan {
    std::vector<PlanItem> packages;
    std::vector<SectionSummary> sections;
    std::vector<PackageManagerKind> missing_managers;
};

enum class OutcomeKind {
    installed,
    already_installed,
    skipped,
    unavailable_in_manager,
    manager_missing,
    no_install_command,
    failed,
};

struct PackageOutcome {
    std::string id;
    std::string name;
    std::optional<std::string> version;
    PackageManagerKind source = PackageManagerKind::unknown;
    std::optional<std::string> install_command;
    OutcomeKind outcome = OutcomeKind::installed;
    std::string reason;  // skipped
    std::int32_t code = 0;  // failed
    std::string detail;     // failed
};

struct SectionOutcome {
    std::uint64_t attempted = 0;
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
    std::vector<std::string> errors;

    SectionOutcome& operator+=(const SectionOutcome& other);
};

struct ManualEntry {
    std::string id;
    std::string name;
    std::optional<std::string> version;
    PackageManagerKind source = PackageManagerKind::unknown;
    std::string reason;
    std::optional<std::string> hint;
};

struct RestoreReport {
    std::string timestamp;
    std::optional<std::string> snapshot;
    bool applied = false;
    RestorePlan plan;
    std::vector<PackageOutcome> packages;
    SectionOutcome extensions, git, environment, path, terminal, ps_profile, vscode_settings;
    std::vector<ManualEntry> manual;
    std::vector<std::string> bootstrapped_managers;
};

// How the apply speaks. Lines are a glyph and pieces of text, each piece
// with the look of what it is (data in cyan, a count, a dimmed path); the
// receiver styles and escapes them. In JSON mode the apply says nothing.
enum class Glyph { hint, success, note, green_note, attention, failure };
enum class Tone { plain, cyan, cyan_bold, dim };
struct Span {
    std::string text;
    Tone tone = Tone::plain;
};

class ApplyOutput {
public:
    virtual ~ApplyOutput() = default;
    virtual void line(Glyph glyph, const std::vector<Span>& spans, bool to_stderr) = 0;
    // A yes/no question; may throw (the terminal went away).
    virtual bool confirm(const std::string& question, bool default_yes) = 0;
    // The install progress of `length` packages.
    virtual void progress_start(std::uint64_t length) = 0;
    virtual void progress_message(const std::string& message) = 0;
    virtual void progress_advance() = 0;
    virtual void progress_end() = 0;
};

}  // namespace velk::restore_service
