/*
 * Plans and applies the restore of a saved snapshot onto this machine, then reports what happened.
 * load_history_snapshot reads the four documents; build_plan probes the installed packages and
 * managers, and plan_against gives each package one PlanAction and each section a summary. apply
 * offers to bootstrap missing managers and installs packages. It then runs each selected section
 * in a fixed order (extensions, git config, user variables, PATH, terminal, PowerShell profile, VS
 * Code files); each section yields a SectionOutcome and speaks through ApplyOutput. Before PATH or
 * a file is overwritten, its old content is saved under the logs folder, and
 * restore_report_to_json serialises the finished report.
 */
#include "services/restore_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "integrations/git_cli.hpp"
#include "integrations/package_managers.hpp"
#include "integrations/powershell.hpp"
#include "integrations/vscode.hpp"
#include "model/record.hpp"
#include "services/history.hpp"
#include "services/manager_bootstrap.hpp"
#include "services/redact.hpp"
#include "services/storage.hpp"
#include "utils/checksum.hpp"
#include "utils/fs.hpp"
#include "utils/lowercase.hpp"
#include "utils/time.hpp"

namespace velk::restore_service {

namespace stdfs = std::filesystem;
using K = PackageManagerKind;
using text::ascii_lower;
using text::equals_ignoring_ascii_case;

bool RestoreOptions::selected(RestoreSection section) const {
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

// Counts add up and errors are appended in order, so the outcomes of several files merge into one
// section total.
SectionOutcome& SectionOutcome::operator+=(const SectionOutcome& other) {
    attempted += other.attempted;
    succeeded += other.succeeded;
    failed += other.failed;
    errors.insert(errors.end(), other.errors.begin(), other.errors.end());
    return *this;
}

std::string_view section_name(RestoreSection section) {
    // The name table is indexed by the enum's value, so it must follow the enum's order.
    return k_restore_section_names[static_cast<std::size_t>(section)];
}

std::optional<std::string> find_section_entry(const std::vector<std::pair<RestoreSection, std::string>>& reasons,
                                              RestoreSection section) {
    // When a section appears more than once, its first entry wins.
    for (const auto& [s, reason] : reasons) {
        if (s == section) return reason;
    }
    return std::nullopt;
}

// Counts only will_install items; the result sizes both the packages row and the progress bar.
std::uint64_t count_will_install(const std::vector<PlanItem>& items) {
    return static_cast<std::uint64_t>(std::count_if(
        items.begin(), items.end(), [](const PlanItem& item) { return item.action == PlanAction::will_install; }));
}

namespace {

// An absent file and an empty file both count as nothing to restore.
bool has_content(const std::optional<ProfileSnapshot>& file) { return file && !file->content.empty(); }

}  // namespace

std::uint64_t count_vscode_settings_items(const VsCodeExtensionsSnapshot& vscode) {
    // One item per non-empty settings file, keybindings file and snippet; e.g. settings plus two
    // snippets, one of them empty, gives 2.
    std::uint64_t count = (has_content(vscode.settings) ? 1 : 0) + (has_content(vscode.keybindings) ? 1 : 0);
    for (const auto& snippet : vscode.snippets) count += snippet.content.empty() ? 0 : 1;
    return count;
}

// Loading needs the per-id history folder; a capture without one cannot be restored by id.
LoadedSnapshot load_history_snapshot(const stdfs::path& velk_dir, const std::string& id) {
    const stdfs::path folder = history::snapshot_folder(velk_dir, id);
    std::error_code ec;
    // A missing folder, or one whose status cannot be read, gets the advice to take a new
    // snapshot.
    if (!stdfs::is_directory(folder, ec)) {
        throw Error(fmt::format("Historical snapshot files not found at {} — was this snapshot captured before "
                                "per-id history was added? Run `velk snapshot` again to create a restorable "
                                "snapshot.",
                                fs::display(folder)));
    }
    LoadedSnapshot out;
    // Each load runs under a context text that names the document and the snapshot id.
    out.packages = with_context(fmt::format("reading packages for snapshot {}", id),
                                [&] { return storage::load_packages(folder); });
    out.environment = with_context(fmt::format("reading environment for snapshot {}", id),
                                   [&] { return storage::load_env(folder); });
    out.vscode = with_context(fmt::format("reading vscode extensions for snapshot {}", id),
                              [&] { return storage::load_vscode(folder); });
    out.git = with_context(fmt::format("reading git config for snapshot {}", id),
                           [&] { return storage::load_git_config(folder); });
    return out;
}

bool is_machine_defined(std::string_view name) {
    // Empty names and names starting with '=' count as the machine's own, so they are never
    // restored.
    if (name.empty() || name.starts_with('=')) return true;
    static constexpr std::array<std::string_view, 23> exact = {
        "allusersprofile", "appdata",     "computername", "comspec",     "driverdata",   "homedrive",
        "homepath",        "localappdata", "logonserver", "number_of_processors",       "os",
        "pathext",         "programdata", "programw6432", "psmodulepath", "public",      "systemdrive",
        "systemroot",      "temp",        "tmp",          "username",    "userprofile", "windir"};
    static constexpr std::array<std::string_view, 4> prefixes = {"commonprogram", "processor_", "programfiles",
                                                                 "userdomain"};
    // The name is compared in ASCII lower case, so 'TEMP' and 'Temp' both match, and the prefixes
    // cover whole families such as 'PROCESSOR_ARCHITECTURE'.
    const std::string lower = ascii_lower(name);
    if (std::find(exact.begin(), exact.end(), lower) != exact.end()) return true;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

// Only a value equal to the whole marker counts; a value that merely contains it is restored as
// written.
bool is_redacted_value(std::string_view value) { return value == redact::REDACTED; }

std::vector<const EnvironmentVariable*> restorable_variables(const EnvironmentSnapshot& environment) {
    std::vector<const EnvironmentVariable*> out;
    // PATH is left to the path section, and machine-defined and redacted values are skipped. The
    // result points into environment, which must outlive it.
    for (const auto& variable : environment.user_variables) {
        if (equals_ignoring_ascii_case(variable.name, "PATH") || is_machine_defined(variable.name) ||
            is_redacted_value(variable.value)) {
            continue;
        }
        out.push_back(&variable);
    }
    return out;
}

bool holds_redacted_lines(const ProfileSnapshot& file) {
    // A profile counts as redacted only when it holds the marker and its content no longer matches
    // its recorded sha256, so a profile whose own text contained the marker still restores.
    return file.content.find(redact::REDACTED) != std::string::npos && checksum::sha256_hex(file.content) != file.sha256;
}

std::string rebuilt_winget_command(const std::string& id, std::string_view captured) {
    const auto words = utf8::split_whitespace(captured);
    std::string source = "winget";
    // The last --source pair wins; a trailing --source with no value is ignored, and the source
    // stays winget.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "--source") source = std::string(words[i + 1]);
    }
    // Only the id and the source carry over; every other flag of the captured command is dropped.
    return package_managers::winget_package_command(id, source);
}

namespace {

std::uint64_t restorable_profile_count(const std::optional<ProfileSnapshot>& file) {
    // A redacted profile counts 0, so the plan agrees with apply, which skips such a profile.
    return has_content(file) && !holds_redacted_lines(*file) ? 1 : 0;
}

// Key of the live-package set: the manager kind plus the lower-cased id.
struct LiveKey {
    K source;
    std::string id;
    bool operator==(const LiveKey&) const = default;
};
struct LiveKeyHash {
    std::size_t operator()(const LiveKey& key) const {
        // Ids are stored lower-cased, so the same id from one manager matches whatever its case.
        return std::hash<std::string>()(key.id) * 31 + static_cast<std::size_t>(key.source);
    }
};

}  // namespace

RestorePlan plan_against(const SnapshotParts& parts, const RestoreOptions& options,
                         const std::vector<InstalledPackage>& live,
                         const std::vector<std::string>& installed_managers) {
    // A package counts as installed only under the same source and the same id, ignoring ASCII
    // case.
    std::unordered_set<LiveKey, LiveKeyHash> live_keys;
    live_keys.reserve(live.size());
    for (const auto& package : live) live_keys.insert({package.source, ascii_lower(package.id)});
    const std::unordered_set<std::string> excludes(options.excludes.begin(), options.excludes.end());
    // Filter and manager answers per source, so a large snapshot asks once.
    std::array<std::optional<bool>, 14> filter_matches;
    std::array<std::optional<bool>, 14> manager_present;
    const bool packages_on = options.selected(RestoreSection::packages);

    RestorePlan plan;
    plan.packages.reserve(parts.packages.packages.size());
    for (const auto& package : parts.packages.packages) {
        const auto index = static_cast<std::size_t>(package.source);
        // The item starts as a copy of the captured package; only its command and its action may
        // change below.
        PlanItem item{package.id, package.name, package.version, package.source, package.install_command,
                      PlanAction::will_install};
        // Winget commands are rebuilt from the id and the source instead of being run as captured.
        if (package.source == K::winget && package.install_command) {
            item.install_command = rebuilt_winget_command(package.id, *package.install_command);
        }
        // The checks run in a fixed order and the first one that matches decides: section off,
        // excluded, manager filtered out, installed, no command, then whether the manager is
        // present.
        auto action = [&] {
            if (!packages_on) return PlanAction::disabled_by_config;
            // The id is fully lower-cased before lookup, matching the lower-cased excludes in the
            // options.
            if (!excludes.empty() && excludes.count(text_case::to_lower_full(package.id))) {
                return PlanAction::excluded_by_user;
            }
            if (!filter_matches[index]) {
                filter_matches[index] = package_managers::manager_matches_filter(package.source, options.managers);
            }
            if (!*filter_matches[index]) return PlanAction::disabled_by_config;
            if (live_keys.count({package.source, ascii_lower(package.id)})) return PlanAction::already_installed;
            if (!package.install_command) return PlanAction::no_install_command;
            // Manual and unknown sources have no manager to look for, so a command alone makes
            // them installable.
            if (package.source == K::manual || package.source == K::unknown) return PlanAction::will_install;
            if (!manager_present[index]) {
                const auto name = package_managers::manager_name(package.source);
                // Compared with the probed manager names ignoring ASCII case, and the answer is
                // cached for this source.
                manager_present[index] =
                    std::any_of(installed_managers.begin(), installed_managers.end(),
                                [&](const std::string& installed) { return equals_ignoring_ascii_case(installed, name); });
            }
            return *manager_present[index] ? PlanAction::will_install : PlanAction::manager_missing;
        };
        item.action = action();
        // Each missing manager is listed once, in the order of its first package.
        if (item.action == PlanAction::manager_missing &&
            std::find(plan.missing_managers.begin(), plan.missing_managers.end(), item.source) ==
                plan.missing_managers.end()) {
            plan.missing_managers.push_back(item.source);
        }
        plan.packages.push_back(std::move(item));
    }

    // The packages row counts only the items that will be installed, not every captured package.
    const std::uint64_t will_install = count_will_install(plan.packages);
    for (const RestoreSection section : k_sections) {
        // A section with no stated reason gets an empty reason text.
        plan.sections.push_back({section, options.selected(section),
                                 find_section_entry(options.section_reasons, section).value_or(""),
                                 section_item_count(parts, section, will_install)});
    }
    return plan;
}

std::uint64_t section_item_count(const SnapshotParts& parts, RestoreSection section, std::uint64_t packages) {
    const auto& env = parts.environment;
    switch (section) {
        case RestoreSection::packages: return packages;
        case RestoreSection::extensions: return parts.vscode.extensions.size();
        case RestoreSection::git: return parts.git.entries.size();
        // Counts what apply would set, after PATH, machine-defined and redacted variables are
        // dropped.
        case RestoreSection::env: return restorable_variables(env).size();
        case RestoreSection::path: return env.path_entries.size();
        case RestoreSection::terminal: return has_content(env.terminal_settings) ? 1 : 0;
        case RestoreSection::ps_profile: return restorable_profile_count(env.powershell_profile);
        case RestoreSection::vscode_settings: return count_vscode_settings_items(parts.vscode);
    }
    // Reached only for a value outside the listed sections.
    return 0;
}

RestorePlan build_plan(const SnapshotParts& parts, const RestoreOptions& options) {
    // The live package list and the installed managers are probed now, then passed to
    // plan_against, which takes them as given.
    const auto live = package_managers::probe_all_packages();
    std::vector<std::string> installed;
    for (const auto& manager : package_managers::probe_package_managers()) {
        if (manager.installed) installed.push_back(manager.name);
    }
    return plan_against(parts, options, live, installed);
}

std::string cut_characters(std::string_view text, std::size_t limit) {
    std::size_t pos = 0;
    // Counts code points, not bytes: with a limit of 3, 'héllo' stops after 'hél' and gains an
    // ellipsis.
    for (std::size_t n = 0; n < limit && pos < text.size(); ++n) utf8::next_code_point(text, pos);
    // Text that fits is returned unchanged, with no ellipsis.
    if (pos >= text.size()) return std::string(text);
    return std::string(text.substr(0, pos)) + "…";
}

namespace {

// judge_install treats this exit code like a 'No package found' message.
constexpr std::int32_t k_winget_no_package = -1978335212;  // 0x8A150014

std::string first_nonempty_line(const std::string& text) {
    std::string found;
    text::for_each_line(text, [&](std::string_view line) {
        // Keeps the first line that is non-empty after trimming; later lines are read but ignored.
        if (found.empty()) found = std::string(utf8::trim(line));
    });
    return found;
}

// The first line of an error's own message.
std::string message_of(const std::exception& e) {
    std::string_view text = e.what();
    // A message spanning several lines is cut at its first LF, so each error stays on one line.
    return std::string(text.substr(0, text.find('\n')));
}

class Say {
public:
    Say(ApplyOutput& output, bool quiet) : m_output(output), m_quiet(quiet) {}
    // Quiet mode drops every line; callers set it from the JSON option.
    void operator()(Glyph glyph, const std::vector<Span>& spans, bool to_stderr = false) const {
        if (!m_quiet) m_output.line(glyph, spans, to_stderr);
    }

private:
    ApplyOutput& m_output;
    bool m_quiet;
};

// Compact UTC time stamp used in backup file names.
std::string stamp() { return time::format_utc(time::now(), "%Y%m%dT%H%M%S"); }

}  // namespace

// The outcome starts from the plan item's identity; only the outcome, the code and the detail are
// filled in below.
PackageOutcome judge_install(const PlanItem& item, const InstallRun& run) {
    PackageOutcome out{item.id, item.name, item.version, item.source, item.install_command};
    // For winget, the 'No package found' text or that exit code wins over everything else, even an
    // exit of 0.
    if (item.source == K::winget &&
        (run.stdout_text.find("No package found") != std::string::npos || run.code == k_winget_no_package)) {
        out.outcome = OutcomeKind::unavailable_in_manager;
    } else if (run.code == 0) {
        out.outcome = OutcomeKind::installed;
    } else {
        out.outcome = OutcomeKind::failed;
        out.code = run.code;
        std::string detail = first_nonempty_line(run.stderr_text);
        // Standard error comes first; standard output is used when standard error has no non-empty
        // line.
        if (detail.empty()) detail = first_nonempty_line(run.stdout_text);
        // The detail is limited to 200 code points plus an ellipsis.
        out.detail = cut_characters(detail, 200);
    }
    return out;
}

namespace {

std::vector<PackageOutcome> install_packages(const RestorePlan& plan, const RestoreOptions& options,
                                             ApplyOutput& output, const Say& say) {
    const std::uint64_t to_install = count_will_install(plan.packages);
    // No progress bar in JSON mode, nor when nothing will be installed.
    const bool bar = to_install > 0 && !options.json;
    if (bar) output.progress_start(to_install);
    std::vector<PackageOutcome> outcomes;
    bool failed_before = false;
    for (const PlanItem& item : plan.packages) {
        PackageOutcome out{item.id, item.name, item.version, item.source, item.install_command};
        const std::string manager(package_managers::manager_name(item.source));
        // Records the reason only; it prints nothing.
        auto skipped = [&](std::string reason) {
            out.outcome = OutcomeKind::skipped;
            out.reason = std::move(reason);
        };
        switch (item.action) {
            case PlanAction::already_installed:
                out.outcome = OutcomeKind::already_installed;
                // Already installed packages are listed dimmed, and no command is run for them.
                say(Glyph::green_note, {{item.id, Tone::dim}});
                break;
            case PlanAction::disabled_by_config: skipped("manager or section disabled"); break;
            case PlanAction::excluded_by_user: skipped("excluded by --exclude"); break;
            case PlanAction::no_install_command: out.outcome = OutcomeKind::no_install_command; break;
            case PlanAction::manager_missing: out.outcome = OutcomeKind::manager_missing; break;
            case PlanAction::will_install: {
                // After one install fails, and keep_going is off, the remaining installs are
                // skipped, but every item still gets an outcome.
                if (failed_before && !options.keep_going) {
                    skipped("aborted after earlier failure");
                    break;
                }
                if (bar) output.progress_message(item.id);
                const std::string command = item.install_command.value_or("");
                say(Glyph::hint, {{command, Tone::dim}});
                // The first word is the program and the rest are its arguments, split on white
                // space.
                const auto words = utf8::split_whitespace(command);
                const std::string program = words.empty() ? std::string() : std::string(words.front());
                std::vector<std::string> args;
                for (std::size_t i = 1; i < words.size(); ++i) args.emplace_back(words[i]);
                std::optional<process::CommandOutput> run;
                try {
                    run = process::run_command(program, args);
                } catch (const std::exception&) {
                }
                // A start failure was swallowed above and left run empty; it counts as a missing
                // manager.
                if (!run) {
                    out.outcome = OutcomeKind::manager_missing;
                    say(Glyph::attention, {{item.id, Tone::cyan}, {fmt::format(" — {} could not be run", manager)}});
                } else {
                    // judge_install classifies the exit. Only a failed outcome sets failed_before,
                    // so a package that is unavailable never stops the run.
                    out = judge_install(item, {run->code, run->stdout_text, run->stderr_text});
                    if (out.outcome == OutcomeKind::unavailable_in_manager) {
                        say(Glyph::attention, {{item.id, Tone::cyan}, {" is not available via " + manager}});
                    } else if (out.outcome == OutcomeKind::failed) {
                        failed_before = true;
                        say(Glyph::failure,
                            {{item.id, Tone::cyan}, {fmt::format(" failed (exit {}): {}", out.code, out.detail)}},
                            true);
                    }
                }
                if (bar) output.progress_advance();
                break;
            }
        }
        outcomes.push_back(std::move(out));
    }
    if (bar) output.progress_end();
    return outcomes;
}

// A step whose tool is missing: every item counts as failed, under one error.
SectionOutcome tool_missing(std::uint64_t count, std::string error, std::string line, const Say& say) {
    SectionOutcome out;
    // attempted and failed both equal count and succeeded stays 0, so the section shows as fully
    // failed.
    out.attempted = out.failed = count;
    out.errors.push_back(std::move(error));
    say(Glyph::attention, {{std::move(line)}});
    return out;
}

// One item failed: counted, its error kept and shown on standard error.
void item_failed(SectionOutcome& out, const std::string& subject, const std::string& message, const Say& say) {
    ++out.failed;
    out.errors.push_back(fmt::format("{}: {}", subject, message));
    // The stored text is 'subject: message', and the same text is shown on standard error.
    say(Glyph::failure, {{out.errors.back()}}, true);
}

SectionOutcome install_extensions(const VsCodeExtensionsSnapshot& vscode, const RestoreOptions& options,
                                  const Say& say) {
    SectionOutcome out;
    // An empty list returns a zero outcome without looking for VS Code.
    if (vscode.extensions.empty()) return out;
    const auto program = vscode::resolve_vscode_cli();
    // Without the CLI, every extension counts as failed under one error instead of being tried one
    // by one.
    if (!program) {
        return tool_missing(vscode.extensions.size(), "VS Code (code) not found on this machine",
                            fmt::format("VS Code not found — {} extension(s) skipped", vscode.extensions.size()), say);
    }
    for (const auto& extension : vscode.extensions) {
        ++out.attempted;
        say(Glyph::hint, {{"code --install-extension "}, {extension.identifier, Tone::dim}});
        try {
            process::run_checked(*program, {"--install-extension", extension.identifier});
            ++out.succeeded;
        } catch (const std::exception& e) {
            item_failed(out, extension.identifier, message_of(e), say);
            // Without keep_going the loop stops at the first failure, and later extensions are
            // neither attempted nor counted.
            if (!options.keep_going) break;
        }
    }
    return out;
}

SectionOutcome write_git_config(const GitConfigSnapshot& git, const RestoreOptions& options, const Say& say) {
    SectionOutcome out;
    if (git.entries.empty()) return out;
    const auto program = git_cli::resolve_git();
    if (!program) {
        return tool_missing(git.entries.size(), "git not found on this machine",
                            fmt::format("git not found — {} config entrie(s) skipped", git.entries.size()), say);
    }
    // A key listed more than once (several url.*.insteadOf, include.path)
    // is written as all its values: the first replaces every old one, the
    // others are added after it.
    std::unordered_map<std::string, std::size_t> occurrences;
    // Occurrences are counted first, so the first write of a repeated key can replace all of its
    // old values.
    for (const auto& entry : git.entries) ++occurrences[entry.key];
    std::unordered_set<std::string> started;
    for (const auto& entry : git.entries) {
        ++out.attempted;
        std::vector<std::string> args = {"config", "--global"};
        // E.g. with two url.x.insteadOf entries, the first runs with --replace-all and the second
        // with --add; a key seen once gets neither flag.
        if (occurrences[entry.key] > 1) args.push_back(started.insert(entry.key).second ? "--replace-all" : "--add");
        args.push_back(entry.key);
        std::string command = "git";
        // The shown command leaves out the last argument, the key, which is added separately so it
        // can be coloured.
        for (std::size_t i = 0; i + 1 < args.size(); ++i) command += " " + args[i];
        const std::string shown = command + " " + entry.key + " <value>";
        say(Glyph::hint, {{command + " "}, {entry.key, Tone::cyan}, {" <value>"}});
        // The value is added only after the display text is built, so neither the hint nor the
        // shown command includes it.
        args.push_back(entry.value);
        std::string error;
        try {
            const auto run = process::run_command(*program, args);
            if (run.code == 0) {
                ++out.succeeded;
                continue;
            }
            // A non-zero exit becomes the first line of a CommandFailed message built on the
            // command text without the value.
            error = message_of(CommandFailed(shown, run.code, run.stderr_text));
        } catch (const std::exception&) {
            // The start error names the whole command line, value included.
            error = fmt::format("failed to start `{}`", shown);
        }
        item_failed(out, entry.key, error, say);
        if (!options.keep_going) break;
    }
    return out;
}

std::string joined_names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

SectionOutcome set_variables(const EnvironmentSnapshot& env, const RestoreOptions& options, const Say& say) {
    SectionOutcome out;
    std::vector<std::string> redacted;
    std::uint64_t machine_defined = 0;
    // This first pass only counts, for the two notices; the writes below go through
    // restorable_variables, which applies the same filters.
    for (const auto& variable : env.user_variables) {
        if (equals_ignoring_ascii_case(variable.name, "PATH")) continue;
        if (is_machine_defined(variable.name)) {
            ++machine_defined;
        } else if (is_redacted_value(variable.value)) {
            redacted.push_back(variable.name);
        }
    }
    // Redacted variables are named in one notice, so the user can see which ones to set by hand.
    if (!redacted.empty()) say(Glyph::attention, {{"not restored, redacted on upload: "}, {joined_names(redacted)}});
    if (machine_defined > 0) {
        say(Glyph::note, {{fmt::format("{} machine-defined variable(s) left to this machine", machine_defined),
                           Tone::dim}});
    }
    for (const EnvironmentVariable* variable : restorable_variables(env)) {
        ++out.attempted;
        try {
            powershell::set_user_env_var(variable->name, variable->value);
            ++out.succeeded;
        } catch (const std::exception& e) {
            // Failures here are counted and kept but not shown one by one, unlike in the other
            // sections.
            ++out.failed;
            out.errors.push_back(fmt::format("{}: {}", variable->name, message_of(e)));
            if (!options.keep_going) break;
        }
    }
    // The success line appears only when at least one variable was set.
    if (out.succeeded > 0) {
        say(Glyph::success,
            {{"carved "}, {std::to_string(out.succeeded), Tone::cyan_bold}, {" rune(s) into the environment"}});
    }
    return out;
}

}  // namespace

std::string normalize_path_entry(std::string_view entry) {
    std::string_view trimmed = utf8::trim(entry);
    while (!trimmed.empty() && trimmed.back() == '\\') trimmed.remove_suffix(1);
    return ascii_lower(trimmed);
}

std::vector<std::string> split_nonempty(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The <= lets a separator at the very end produce one last empty piece, which trimming drops:
    // 'a;;b;' gives a and b.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = utf8::trim(text.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

PathMerge merge_path_entries(std::string_view current, const std::vector<PathEntry>& captured) {
    // Current entries keep their order; a captured entry is appended only when its normalised form
    // is new, and the number appended is kept.
    PathMerge out{split_nonempty(current, ';'), 0};
    std::unordered_set<std::string> keys;
    for (const auto& entry : out.entries) keys.insert(normalize_path_entry(entry));
    for (const auto& entry : captured) {
        const std::string_view trimmed = utf8::trim(entry.value);
        if (trimmed.empty()) continue;
        // Duplicates within the captured list also collapse, since each key enters the set once.
        if (keys.insert(normalize_path_entry(trimmed)).second) {
            // Appended trimmed, but keeping its captured case and any trailing backslashes.
            out.entries.emplace_back(trimmed);
            ++out.appended;
        }
    }
    return out;
}

// Reads the user-scope value through PowerShell, and throws when PowerShell is missing or exits
// non-zero.
std::optional<std::string> read_user_env_var(const std::string& name) {
    const auto program = powershell::resolve_powershell();
    if (!program) throw Error(fmt::format("PowerShell not found; cannot read environment variable '{}'", name));
    const auto run = process::run_command(
        *program,
        powershell::command_args(
            fmt::format("[Environment]::GetEnvironmentVariable({}, 'User')", powershell::ps_single_quote(name))));
    if (run.code != 0) throw Error(fmt::format("reading environment variable '{}' failed: {}", name, run.stderr_text));
    // Empty output counts as the variable being unset; otherwise the output is returned as
    // printed.
    if (run.stdout_text.empty()) return std::nullopt;
    return run.stdout_text;
}

SectionOutcome merge_user_path(const std::vector<PathEntry>& captured, const RestoreOptions& options,
                               const stdfs::path& logs, ApplyOutput& output) {
    const Say say(output, options.json);
    SectionOutcome out;
    if (captured.empty()) return out;
    const std::uint64_t n = captured.size();
    out.attempted = n;
    // Any failure marks all captured entries as failed at once.
    auto fail = [&](std::string error) {
        out.failed = n;
        out.errors.push_back(std::move(error));
        return out;
    };
    std::string current;
    try {
        // An unset user Path is merged as if it were empty.
        current = read_user_env_var("Path").value_or("");
    } catch (const std::exception& e) {
        return fail("PATH: " + message_of(e));
    }
    const PathMerge merged = merge_path_entries(current, captured);
    // When nothing is new, nothing is written and no backup is made, yet every entry counts as
    // succeeded.
    if (merged.appended == 0) {
        out.succeeded = n;
        say(Glyph::green_note,
            {{"PATH already contains all "}, {std::to_string(n), Tone::cyan_bold}, {" entrie(s)"}});
        return out;
    }
    stdfs::path backup;
    try {
        // The old value is saved before the write; if saving fails, PATH is never touched.
        backup = fs::write_new_file(logs / ("path-backup-" + stamp() + ".txt"), current);
    } catch (const std::exception& e) {
        return fail("PATH: backup failed, PATH left untouched: " + message_of(e));
    }
    std::string value;
    // The entries are joined with ';' and written as the whole new user Path value.
    for (const auto& entry : merged.entries) value += (value.empty() ? "" : ";") + entry;
    try {
        powershell::set_user_env_var("Path", value);
    } catch (const std::exception& e) {
        return fail("PATH: " + message_of(e));
    }
    out.succeeded = n;
    say(Glyph::success, {{"PATH merged — "},
                         {std::to_string(merged.appended), Tone::cyan_bold},
                         {" new entrie(s) appended (backup: "},
                         {fs::display(backup), Tone::dim},
                         {")"}});
    return out;
}

// The shared file step: read the current file, stop if it is equal, back up its old bytes, then
// overwrite in place; each failure stops before the next step.
SectionOutcome restore_file_with_backup(const std::optional<stdfs::path>& target, const stdfs::path& logs,
                                        const std::string& label, const RestoreOptions& options,
                                        const std::optional<ProfileSnapshot>& file, ApplyOutput& output) {
    const Say say(output, options.json);
    SectionOutcome out;
    // An absent or empty captured file is no item at all, and attempted stays 0.
    if (!has_content(file)) return out;
    if (!target) {
        // A missing target is announced but counted neither as attempted nor as failed.
        say(Glyph::attention, {{label + " skipped — no target location on this machine"}});
        return out;
    }
    out.attempted = 1;
    auto fail = [&](std::string error) {
        out.failed = 1;
        out.errors.push_back(std::move(error));
        return out;
    };
    std::optional<std::string> current;
    std::error_code ec;
    const auto status = stdfs::symlink_status(*target, ec);
    // Anything present at the target, even a link, is read first; a status error counts as no
    // current file.
    if (!ec && status.type() != stdfs::file_type::not_found) {
        try {
            current = fs::read_file(*target);
        } catch (const std::exception& e) {
            return fail(fmt::format("{}: {}", label, message_of(e)));
        }
    }
    // Identical content counts as success, with no write and no backup.
    if (current && *current == file->content) {
        out.succeeded = 1;
        say(Glyph::green_note, {{label + " already current"}});
        return out;
    }
    if (current) {
        // Kept byte for byte, also when it is not text.
        stdfs::path name = target->filename();
        // A target without a file name falls back to 'profile' for the backup name.
        if (name.empty()) name = "profile";
        // E.g. settings.json is backed up as settings.json.<stamp>.bak in the logs folder.
        name += "." + stamp() + ".bak";
        try {
            const stdfs::path backup = fs::write_new_file(logs / name, *current);
            say(Glyph::note, {{label + " backup: "}, {fs::display(backup), Tone::dim}});
        } catch (const std::exception& e) {
            return fail(fmt::format("{}: backup failed, file left untouched: {}", label, message_of(e)));
        }
    }
    try {
        fs::write_file_in_place(*target, file->content);
    } catch (const std::exception& e) {
        return fail(fmt::format("{}: {}", label, message_of(e)));
    }
    out.succeeded = 1;
    say(Glyph::success, {{label + " restored to "}, {fs::display(*target), Tone::cyan}});
    return out;
}

std::optional<stdfs::path> restore_terminal_target(const stdfs::path& home) {
    const auto candidates = powershell::terminal_settings_candidates(home);
    // An existing candidate wins; otherwise the first one whose folder exists, so that settings
    // can be created there.
    for (const auto& candidate : candidates) {
        if (platform::target_exists(candidate)) return candidate;
    }
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (stdfs::is_directory(candidate.parent_path(), ec)) return candidate;
    }
    return std::nullopt;
}

std::string snippet_file_name(std::string_view captured_path) {
    const auto slash = captured_path.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? captured_path : captured_path.substr(slash + 1);
    // Only the last component is kept, whatever the separator, so 'x\y/c.json' gives 'c.json'; an
    // empty name, '.' and '..' become 'snippet.json'.
    if (name.empty() || name == "." || name == "..") return "snippet.json";
    return std::string(name);
}

SectionOutcome restore_vscode_settings(const VsCodeExtensionsSnapshot& vscode, const RestoreOptions& options,
                                       const stdfs::path& logs, ApplyOutput& output) {
    SectionOutcome out;
    // With nothing to restore, a zero outcome is returned before the user folder is looked up.
    if (count_vscode_settings_items(vscode) == 0) return out;
    const auto dir = vscode::vscode_user_dir();
    if (!dir) {
        Say(output, options.json)(Glyph::attention, {{"VS Code settings skipped — no user config dir on this machine"}});
        return out;
    }
    // Each file gets its own backup and outcome, and the outcomes are summed into one section.
    out += restore_file_with_backup(*dir / "settings.json", logs, "VS Code settings", options, vscode.settings, output);
    out += restore_file_with_backup(*dir / "keybindings.json", logs, "VS Code keybindings", options,
                                    vscode.keybindings, output);
    for (const auto& snippet : vscode.snippets) {
        const std::string name = snippet_file_name(snippet.path);
        out += restore_file_with_backup(*dir / "snippets" / platform::from_utf8(name), logs, "VS Code snippet " + name,
                                        options, snippet, output);
    }
    return out;
}

RestoreReport apply(RestorePlan plan, const stdfs::path& velk_dir, const SnapshotParts& parts,
                    const RestoreOptions& options, std::optional<std::string> snapshot, ApplyOutput& output) {
    const Say say(output, options.json);
    // Prompts are allowed only when non-interactive mode is off, JSON mode is off and the terminal
    // is interactive.
    const bool can_prompt = !options.non_interactive && !options.json && fs::is_interactive();
    RestoreReport report;
    // Managers are bootstrapped before any package install starts.
    report.bootstrapped_managers = manager_bootstrap::bootstrap_missing(plan, options, can_prompt, output);
    // Packages run whatever the section flag; plan_against already marked disabled items, and they
    // become skipped.
    report.packages = install_packages(plan, options, output, say);
    const stdfs::path logs = velk_dir / "logs";
    const auto& env = parts.environment;
    // The sections run in this fixed order, each only when selected, and a failing section never
    // stops the ones after it.
    if (options.selected(RestoreSection::extensions)) report.extensions = install_extensions(parts.vscode, options, say);
    if (options.selected(RestoreSection::git)) report.git = write_git_config(parts.git, options, say);
    if (options.selected(RestoreSection::env)) report.environment = set_variables(env, options, say);
    if (options.selected(RestoreSection::path)) report.path = merge_user_path(env.path_entries, options, logs, output);
    if (options.selected(RestoreSection::terminal)) {
        std::optional<stdfs::path> target;
        try {
            // A home-folder lookup that throws Error leaves no target, which is then reported as
            // skipped.
            target = restore_terminal_target(fs::home_dir());
        } catch (const Error&) {
        }
        report.terminal =
            restore_file_with_backup(target, logs, "terminal settings", options, env.terminal_settings, output);
    }
    if (options.selected(RestoreSection::ps_profile)) {
        // A profile with redacted lines is announced and skipped, so ps_profile keeps zero counts.
        if (has_content(env.powershell_profile) && holds_redacted_lines(*env.powershell_profile)) {
            say(Glyph::attention, {{"PowerShell profile skipped — it holds redacted lines"}});
        } else if (has_content(env.powershell_profile)) {
            std::optional<stdfs::path> target;
            // When no profile path is found, the target stays empty and the restore is reported as
            // skipped.
            if (auto path = powershell::profile_path_or_warn()) target = platform::from_utf8(*path);
            report.ps_profile =
                restore_file_with_backup(target, logs, "PowerShell profile", options, env.powershell_profile, output);
        }
    }
    if (options.selected(RestoreSection::vscode_settings)) {
        report.vscode_settings = restore_vscode_settings(parts.vscode, options, logs, output);
    }
    // Manual entries come from the package outcomes only, after every section has run.
    report.manual = manual_install_reasons(report.packages);
    report.timestamp = time::format_rfc3339(time::now(), time::Offset::numeric);
    report.snapshot = std::move(snapshot);
    report.applied = true;
    // The plan is moved in last, after every step that reads it.
    report.plan = std::move(plan);
    return report;
}

std::vector<ManualEntry> manual_install_reasons(const std::vector<PackageOutcome>& outcomes) {
    std::vector<ManualEntry> out;
    for (const auto& o : outcomes) {
        const std::string manager(package_managers::manager_name(o.source));
        ManualEntry entry{o.id, o.name, o.version, o.source, "", std::nullopt};
        // The search hint quotes the display name; it serves the unavailable and no-command
        // outcomes.
        const std::string search = fmt::format("winget search \"{}\"", o.name);
        switch (o.outcome) {
            case OutcomeKind::unavailable_in_manager:
                entry.reason = "not available via " + manager;
                entry.hint = search;
                break;
            case OutcomeKind::manager_missing:
                entry.reason = fmt::format("package manager `{}` is not installed", manager);
                entry.hint = manager_bootstrap::bootstrap_hint(o.source);
                break;
            case OutcomeKind::no_install_command:
                entry.reason = "no install command captured in the snapshot";
                entry.hint = search;
                break;
            case OutcomeKind::failed:
                entry.reason = fmt::format("install failed (exit {}): {}", o.code, o.detail);
                // A failed install's hint is its own install command, which may be absent.
                entry.hint = o.install_command;
                break;
            // Installed, already installed and skipped outcomes need no manual step.
            default: continue;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

bool report_has_failures(const RestoreReport& report) {
    // Only failed packages count here; unavailable, missing-manager and skipped ones do not make
    // the report failing.
    if (std::any_of(report.packages.begin(), report.packages.end(),
                    [](const PackageOutcome& o) { return o.outcome == OutcomeKind::failed; })) {
        return true;
    }
    for (const SectionOutcome* section : {&report.extensions, &report.git, &report.environment, &report.path,
                                          &report.terminal, &report.ps_profile, &report.vscode_settings}) {
        // Any section with a failed item makes the whole report failing.
        if (section->failed > 0) return true;
    }
    return false;
}

// A dry run carries the plan but no outcomes: applied is false and every section stays at zero.
RestoreReport dry_run_report(RestorePlan plan, std::optional<std::string> snapshot) {
    RestoreReport report;
    report.timestamp = time::format_rfc3339(time::now(), time::Offset::numeric);
    report.snapshot = std::move(snapshot);
    report.applied = false;
    report.plan = std::move(plan);
    return report;
}

namespace {

using Json = nlohmann::ordered_json;

// Absent text becomes JSON null, not an empty string.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::string_view action_text(PlanAction action) {
    static constexpr std::string_view texts[] = {"will_install",       "already_installed", "disabled_by_config",
                                                 "excluded_by_user",   "no_install_command", "manager_missing"};
    // These tables are indexed by enum value, so they must list the kinds in enum order.
    return texts[static_cast<std::size_t>(action)];
}

std::string_view outcome_text(OutcomeKind kind) {
    static constexpr std::string_view texts[] = {"installed",          "already_installed", "skipped",
                                                 "unavailable_in_manager", "manager_missing", "no_install_command",
                                                 "failed"};
    return texts[static_cast<std::size_t>(kind)];
}

Json write_section_outcome(const SectionOutcome& outcome) {
    Json out = Json::object();
    out["attempted"] = outcome.attempted;
    out["succeeded"] = outcome.succeeded;
    out["failed"] = outcome.failed;
    out["errors"] = outcome.errors;
    return out;
}

// Serves PlanItem, PackageOutcome and ManualEntry, which share these four fields.
template <class T>
void write_package_head(Json& out, const T& p) {
    out["id"] = p.id;
    out["name"] = p.name;
    out["version"] = optional_text(p.version);
    out["source"] = to_string(p.source);
}

}  // namespace

std::string restore_report_to_json(const RestoreReport& report) {
    // ordered_json keeps insertion order, so the keys come out in the order written below.
    Json root = Json::object();
    root["timestamp"] = report.timestamp;
    root["snapshot"] = optional_text(report.snapshot);
    root["applied"] = report.applied;
    Json plan = Json::object();
    plan["packages"] = Json::array();
    for (const auto& item : report.plan.packages) {
        Json j = Json::object();
        write_package_head(j, item);
        j["install_command"] = optional_text(item.install_command);
        j["action"] = action_text(item.action);
        plan["packages"].push_back(std::move(j));
    }
    plan["sections"] = Json::array();
    for (const auto& row : report.plan.sections) {
        Json j = Json::object();
        j["section"] = section_name(row.section);
        j["enabled"] = row.enabled;
        j["reason"] = row.reason;
        j["item_count"] = row.item_count;
        plan["sections"].push_back(std::move(j));
    }
    plan["missing_managers"] = Json::array();
    for (const auto kind : report.plan.missing_managers) plan["missing_managers"].push_back(to_string(kind));
    root["plan"] = std::move(plan);
    root["packages"] = Json::array();
    for (const auto& o : report.packages) {
        Json j = Json::object();
        write_package_head(j, o);
        j["install_command"] = optional_text(o.install_command);
        j["outcome"] = outcome_text(o.outcome);
        // reason is written only for skipped packages, and code and detail only for failed ones.
        if (o.outcome == OutcomeKind::skipped) j["reason"] = o.reason;
        if (o.outcome == OutcomeKind::failed) {
            j["code"] = o.code;
            j["detail"] = o.detail;
        }
        root["packages"].push_back(std::move(j));
    }
    root["extensions"] = write_section_outcome(report.extensions);
    root["git"] = write_section_outcome(report.git);
    root["environment"] = write_section_outcome(report.environment);
    root["path"] = write_section_outcome(report.path);
    root["terminal"] = write_section_outcome(report.terminal);
    root["ps_profile"] = write_section_outcome(report.ps_profile);
    root["vscode_settings"] = write_section_outcome(report.vscode_settings);
    root["manual"] = Json::array();
    for (const auto& m : report.manual) {
        Json j = Json::object();
        write_package_head(j, m);
        j["reason"] = m.reason;
        j["hint"] = optional_text(m.hint);
        root["manual"].push_back(std::move(j));
    }
    root["bootstrapped_managers"] = report.bootstrapped_managers;
    // Indented by two spaces; non-ASCII text is kept as UTF-8, and invalid UTF-8 is replaced
    // instead of throwing.
    return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velk::restore_service
