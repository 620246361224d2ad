/*
 * Turns the `velk restore` arguments into restore options, loads a snapshot and either prints a
 * plan or applies it. The snapshot comes from the vault's documents, a local history snapshot or
 * the platform. run_restore sets the order: options from flags and configuration, then the source,
 * then an optional interactive picker that rewrites the options, then build_plan, then either the
 * dry-run output or apply through ConsoleApplyOutput. After an apply, the JSON report is written
 * into `logs` before it is printed. An error from that write, or from failed items, is raised only
 * after the report has been shown.
 */
#include "commands/restore.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/error.hpp"
#include "commands/restore_output.hpp"
#include "integrations/package_managers.hpp"
#include "services/history.hpp"
#include "services/platform_service.hpp"
#include "services/restore_service.hpp"
#include "services/storage.hpp"
#include "ui/output.hpp"
#include "utils/fs.hpp"
#include "utils/lowercase.hpp"
#include "utils/time.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using namespace restore_service;
using ui::Color;

// Packages have no switch of their own, so they are always on. The final false only covers a value
// outside the listed cases.
bool config_switch(const RestoreConfig& config, RestoreSection section) {
    switch (section) {
        case RestoreSection::packages: return true;
        case RestoreSection::extensions: return config.restore_vscode_extensions;
        case RestoreSection::git: return config.restore_git_config;
        case RestoreSection::env: return config.restore_user_environment;
        case RestoreSection::path: return config.restore_path;
        case RestoreSection::terminal: return config.restore_terminal_settings;
        case RestoreSection::ps_profile: return config.restore_powershell_profile;
        case RestoreSection::vscode_settings: return config.restore_vscode_settings;
    }
    return false;
}

// A linear membership test, used for the --only and --skip lists.
bool contains(const std::vector<RestoreSection>& list, RestoreSection section) {
    return std::find(list.begin(), list.end(), section) != list.end();
}

// The picker counts every captured package, the plan only those to install.
std::uint64_t picker_count(const LoadedSnapshot& snapshot, RestoreSection section) {
    return section_item_count(snapshot.parts(), section, snapshot.packages.packages.size());
}

// Rewrites the options from up to two multi-select prompts, starting with the current selection
// ticked. The reasons list is then rebuilt: chosen sections lose any reason, and unchosen sections
// with no earlier reason get "not selected in picker", so an existing "disabled by config" stays.
// The manager prompt only appears while packages remain selected.
void pick(const LoadedSnapshot& snapshot, RestoreOptions& options, ui::Prompter& prompter) {
    std::vector<std::string> items;
    std::vector<bool> preselected;
    for (const RestoreSection section : k_sections) {
        items.push_back(fmt::format("{} ({})", section_name(section), picker_count(snapshot, section)));
        preselected.push_back(options.selected(section));
    }
    // The returned indices point back into k_sections, because the items were built in that same
    // order.
    const auto chosen = prompter.multi_select("Sections to restore (space toggles, enter confirms)", items, preselected);
    options.sections.clear();
    for (const auto index : chosen) options.sections.push_back(k_sections[index]);
    // For example, a section that was "disabled by config" but is now ticked loses that reason
    // here.
    std::erase_if(options.section_reasons, [&](const auto& pair) { return options.selected(pair.first); });
    for (const RestoreSection section : k_sections) {
        if (!options.selected(section) && !find_section_entry(options.section_reasons, section)) {
            options.section_reasons.emplace_back(section, "not selected in picker");
        }
    }
    if (!options.selected(RestoreSection::packages)) return;
    std::vector<std::pair<PackageManagerKind, std::size_t>> groups;
    for (const auto& package : snapshot.packages.packages) {
        // Manual and unknown sources have no manager to restore from, so they are kept out of the
        // manager picker.
        if (package.source == PackageManagerKind::manual || package.source == PackageManagerKind::unknown) continue;
        // Groups keep first-seen order with a count per manager: sources A, B, A give [(A, 2), (B,
        // 1)].
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == package.source; });
        if (it == groups.end()) {
            groups.emplace_back(package.source, 1);
        } else {
            ++it->second;
        }
    }
    // With no manager-backed packages, options.managers is left as it was.
    if (groups.empty()) return;
    items.clear();
    preselected.clear();
    for (const auto& [kind, count] : groups) {
        items.push_back(fmt::format("{} ({})", package_managers::manager_name(kind), count));
        preselected.push_back(package_managers::manager_matches_filter(kind, options.managers));
    }
    const auto managers = prompter.multi_select("Package managers to restore from", items, preselected);
    // The filter is replaced by the display names of the ticked managers; ticking none leaves it
    // empty.
    options.managers.clear();
    for (const auto index : managers) {
        options.managers.emplace_back(package_managers::manager_name(groups[index].first));
    }
}

// Used when no --snapshot is given. Errors from the storage loads propagate to the caller.
LoadedSnapshot load_vault(const stdfs::path& velk_dir) {
    LoadedSnapshot out;
    out.packages = storage::load_packages(velk_dir);
    out.environment = storage::load_env(velk_dir);
    out.vscode = storage::load_vscode(velk_dir);
    out.git = storage::load_git_config(velk_dir);
    return out;
}

// The source is chosen in this order. With no --snapshot, the vault is used. Next, an id that
// resolves locally and whose folder exists gives a history snapshot. Anything else goes to the
// platform pull, whose error carries the "not found locally or on the platform" context.
LoadedSnapshot load_source(const CommandContext& ctx, const cli::RestoreArgs& args) {
    if (!args.snapshot) return load_vault(ctx.velk_dir);
    const std::string& text = *args.snapshot;
    std::optional<std::string> id;
    try {
        id = history::resolve_snapshot_id(ctx.velk_dir, text);
    } catch (const Error&) {
        // Not resolvable here: the platform is asked instead.
    }
    // The error_code form keeps is_directory from throwing. A filesystem error counts as "not a
    // directory", which sends the lookup to the platform.
    std::error_code ec;
    if (id && stdfs::is_directory(history::snapshot_folder(ctx.velk_dir, *id), ec)) {
        return load_history_snapshot(ctx.velk_dir, *id);
    }
    // The note is left out under --json, so standard output holds only the JSON document.
    if (!args.json) {
        ui::println(ui::note(fmt::format("no local history for {} — checking the Velk Platform…",
                                         ui::paint_data(text, ui::fg(Color::cyan)))));
    }
    return with_context(fmt::format("snapshot {} not found locally or on the platform", text), [&] {
        auto remote = platform_service::pull_snapshot(ctx.config, text);
        return LoadedSnapshot{std::move(remote.packages), std::move(remote.environment), std::move(remote.vscode),
                              std::move(remote.git)};
    });
}

// Writes the report into `logs`; the error, when there is one, is the
// caller's to raise once the report has been shown.
std::optional<stdfs::path> write_report(const stdfs::path& velk_dir, const std::string& json,
                                        std::exception_ptr& failure) {
    // Any exception, including one from creating the folder, is stored in `failure` instead of
    // being thrown, so the caller can still print the report.
    try {
        const stdfs::path logs = velk_dir / "logs";
        fs::ensure_private_dir(logs);
        // The file name carries the current UTC time to the second, in the given format.
        const stdfs::path file = logs / fmt::format("restore-{}.json", time::format_utc(time::now(), "%Y%m%dT%H%M%S"));
        fs::write_file(file, json + "\n");
        return file;
    } catch (...) {
        failure = std::current_exception();
        return std::nullopt;
    }
}

}  // namespace

// Used where there are no flags, as in rollback. Each section ends up in exactly one of the two
// lists.
void select_configured_sections(const RestoreConfig& config, RestoreOptions& options) {
    for (const RestoreSection section : k_sections) {
        if (config_switch(config, section)) {
            options.sections.push_back(section);
        } else {
            options.section_reasons.emplace_back(section, "disabled by config");
        }
    }
}

// Each section is decided with this precedence. A non-empty --only decides alone and overrides
// both the configuration switches and --skip. Otherwise a switch that is off comes before --skip.
// So `--only git --skip git` restores git even when the configuration disables it.
RestoreOptions restore_options(const VelkConfig& config, const cli::RestoreArgs& args) {
    RestoreOptions options;
    for (const RestoreSection section : k_sections) {
        const char* reason = nullptr;
        if (!args.only.empty()) {
            if (!contains(args.only, section)) reason = "not in --only";
        } else if (!config_switch(config.restore, section)) {
            reason = "disabled by config";
        } else if (contains(args.skip, section)) {
            reason = "skipped by --skip";
        }
        if (reason) {
            options.section_reasons.emplace_back(section, reason);
        } else {
            options.sections.push_back(section);
        }
    }
    // --managers replaces the configured list as a whole; the two are not merged.
    options.managers = args.managers.empty() ? config.restore.package_managers : args.managers;
    // Exclude ids are lowercased as they are stored.
    for (const auto& id : args.exclude) options.excludes.push_back(text_case::to_lower_full(id));
    options.keep_going = !args.fail_fast;
    options.bootstrap_managers = args.bootstrap_managers;
    // --json implies non-interactive, so no prompt can mix into the JSON output.
    options.non_interactive = args.non_interactive || args.json;
    options.json = args.json;
    return options;
}

void run_restore(const CommandContext& ctx, const cli::RestoreArgs& args, ui::Prompter& prompter, bool interactive) {
    // This check runs before anything is loaded or printed.
    if (args.interactive && !interactive) {
        throw Error("--interactive requires a TTY; drop the flag or use --only/--skip/--managers instead");
    }
    RestoreOptions options = restore_options(ctx.config, args);
    if (!args.json) {
        ui::println(ui::heading("ᛞ", args.apply ? "RESTORE — bind realm to vault" : "RESTORE — plan the binding (dry-run)"));
    }
    const LoadedSnapshot snapshot = load_source(ctx, args);
    // The picker runs before build_plan so the plan reflects the picks. It also runs in dry-run
    // mode.
    if (args.interactive) pick(snapshot, options, prompter);
    RestorePlan plan = build_plan(snapshot.parts(), options);
    // Without --apply nothing is changed. The output is either the JSON dry-run report or the plan
    // table plus a hint that gives the install count.
    if (!args.apply) {
        if (args.json) {
            ui::print(restore_report_to_json(dry_run_report(std::move(plan), args.snapshot)) + "\n");
            return;
        }
        render_restore_plan(plan);
        ui::println();
        ui::println(ui::note(fmt::format("plan only — re-run with {} to execute ({} to install)",
                                         ui::paint("--apply", ui::bold(Color::cyan)),
                                         ui::paint(std::to_string(count_will_install(plan.packages)),
                                                   ui::bold(Color::cyan)))));
        ui::println();
        return;
    }
    // An interactive apply shows the plan and asks first. Declining returns normally, not as an
    // error.
    if (args.interactive) {
        render_restore_plan(plan);
        ui::println();
        if (!prompter.confirm("Execute this plan?", true)) {
            ui::println(ui::note("aborted — nothing was changed"));
            ui::println();
            return;
        }
    }
    ConsoleApplyOutput output(prompter);
    const RestoreReport report = apply(std::move(plan), ctx.velk_dir, snapshot.parts(), options, args.snapshot, output);
    const std::string json = restore_report_to_json(report);
    std::exception_ptr write_failure;
    // The report is written before it is printed, so a failed write never stops it from being
    // shown.
    const auto file = write_report(ctx.velk_dir, json, write_failure);
    if (args.json) {
        ui::print(json + "\n");
    } else {
        ui::println();
        render_restore_report(report);
        if (file) ui::println(ui::note("full report: " + ui::paint_data(fs::display(*file), ui::dim())));
        ui::println();
    }
    // A write failure is raised before the failed-items check, so it takes priority.
    if (write_failure) std::rethrow_exception(write_failure);
    if (report_has_failures(report)) throw Error("restore completed with failures — see the report above");
}

// The entry point: it uses the terminal prompter and whether the terminal is interactive.
void run_restore_command(CommandContext ctx, cli::RestoreArgs args) {
    run_restore(ctx, args, ui::terminal_prompter(), fs::is_interactive());
}

}  // namespace velk::commands
