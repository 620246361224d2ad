/*
 * Carries out the batmode subcommands over batmode.yaml in the velk folder, a map from profile
 * name to an ordered list of entries, each a path with arguments. run_batmode_command dispatches
 * the parsed subcommand; add and remove load the whole config, change it in memory and save the
 * whole file back before printing the result, while list and show only read. Launching starts
 * every entry detached and gathers failures instead of stopping at the first, then reports how
 * many started. entry_label turns an entry's path into the short name shown in messages and
 * tables.
 */
#include "commands/batmode.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/error.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "base/process.hpp"
#include "model/record_json.hpp"
#include "services/batmode_service.hpp"
#include "ui/output.hpp"
#include "ui/table.hpp"

namespace velk::commands {
namespace {

using ui::Color;

std::string yellow(std::string_view text) { return ui::paint_data(text, ui::bold(Color::bright_yellow)); }
std::string cyan_bold(std::string_view text) { return ui::paint_data(text, ui::bold(Color::cyan)); }

// Shared by remove, show and launch, so every missing profile is reported with the same message.
[[noreturn]] void not_found(const std::string& name) { throw Error(fmt::format("profile '{}' not found", name)); }

// Returns a reference into config so callers can edit the list in place; throws when the name is
// absent.
std::vector<BatmodeEntry>& list_named(BatmodeConfig& config, const std::string& name) {
    auto it = config.profiles.find(name);
    if (it == config.profiles.end()) not_found(name);
    return it->second;
}

void add(const std::filesystem::path& file, const cli::BatmodeAddArgs& args) {
    BatmodeConfig config = batmode_service::load(file);
    // operator[] creates the profile on its first add; entries are appended with no duplicate
    // check.
    config.profiles[args.profile].push_back(BatmodeEntry{args.path, args.args});
    batmode_service::save(file, config);
    ui::println(ui::success(fmt::format("bound {} to profile {}", yellow(entry_label(args.path)), cyan_bold(args.profile))));
}

void remove(const std::filesystem::path& file, const cli::BatmodeRemoveArgs& args) {
    // --all drops the whole profile; erase returning 0 means it did not exist, and the error is
    // thrown before anything is saved.
    if (args.all) {
        BatmodeConfig config = batmode_service::load(file);
        if (config.profiles.erase(args.profile) == 0) not_found(args.profile);
        batmode_service::save(file, config);
        ui::println(ui::success(fmt::format("profile {} dissolved", yellow(args.profile))));
        return;
    }
    // Without --all an index is required, checked before the file is loaded.
    if (!args.index) throw Error("specify --index <N> or --all");
    BatmodeConfig config = batmode_service::load(file);
    auto& entries = list_named(config, args.profile);
    const std::uint64_t index = *args.index;
    // Zero-based: a profile with 2 entries accepts 0 and 1 and rejects 2.
    if (index >= entries.size()) {
        throw Error(fmt::format("index {} out of range; profile '{}' has {} entries", index, args.profile,
                                entries.size()));
    }
    // Copied before the erase so its label can still be printed afterwards.
    const BatmodeEntry removed = entries[index];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    // A profile left with no entries is removed rather than kept empty.
    if (entries.empty()) config.profiles.erase(args.profile);
    batmode_service::save(file, config);
    ui::println(ui::success(
        fmt::format("removed {} from profile {}", yellow(entry_label(removed.path)), cyan_bold(args.profile))));
}

void list(const std::filesystem::path& file, const cli::BatmodeListArgs& args) {
    const BatmodeConfig config = batmode_service::load(file);
    if (args.json) {
        // JSON output is the whole config, with no heading or table.
        ui::print(record::to_json_pretty(config) + "\n");
        return;
    }
    ui::println(ui::heading("ᛒ", "BATMODE — bound profiles"));
    if (config.profiles.empty()) {
        ui::println(ui::note(fmt::format("no profiles bound — use {} to add one",
                                         ui::paint("velk batmode add <profile> <path>", ui::bold(Color::cyan)))));
        ui::println();
        return;
    }
    ui::Table table = ui::new_table({"Profile", "Entries", "Apps"});
    for (const auto& [name, entries] : config.profiles) {
        std::vector<std::string> labels;
        // At most three labels are listed: 5 entries show three names and then ", +2 more".
        for (std::size_t i = 0; i < entries.size() && i < 3; ++i) labels.push_back(entry_label(entries[i].path));
        std::string apps = fmt::format("{}", fmt::join(labels, ", "));
        if (entries.size() > 3) apps += fmt::format(", +{} more", entries.size() - 3);
        // Names and labels come from the file, so control characters are escaped before display.
        table.add_row({text::escape_controls(name), std::to_string(entries.size()), text::escape_controls(apps)});
    }
    ui::println(table.to_string());
    ui::println();
}

void show(const std::filesystem::path& file, const cli::BatmodeShowArgs& args) {
    BatmodeConfig config = batmode_service::load(file);
    const auto& entries = list_named(config, args.profile);
    if (args.json) {
        ui::print(BatmodeEntry::list_to_json(entries) + "\n");
        return;
    }
    ui::println();
    ui::println(ui::status_line("ᛒ", ui::bold(Color::bright_yellow), "profile " + yellow(args.profile)));
    ui::println("  " + ui::paint(ui::horizontal_rule(), ui::dim()));
    if (entries.empty()) {
        ui::println(ui::note("(no entries)"));
        ui::println();
        return;
    }
    ui::Table table = ui::new_table({"#", "Path", "Args"});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The # column is the zero-based index that remove --index expects.
        table.add_row({std::to_string(i), text::escape_controls(entries[i].path),
                       text::escape_controls(fmt::format("{}", fmt::join(entries[i].args, " ")))});
    }
    ui::println(table.to_string());
    ui::println();
}

void launch_batmode_profile(const std::filesystem::path& file, const cli::BatmodeLaunchArgs& args) {
    BatmodeConfig config = batmode_service::load(file);
    const auto& entries = list_named(config, args.profile);
    ui::println(ui::hint(fmt::format("launching profile {}", yellow(args.profile))));
    // Every entry is listed before any is started.
    for (const auto& entry : entries) {
        ui::println("    " + ui::paint("→", ui::fg(Color::bright_blue)) + "  " +
                    ui::paint_data(entry_label(entry.path), ui::fg(Color::cyan)));
    }
    std::vector<std::string> failures;
    for (const auto& entry : entries) {
        // Each entry gets its own try, so one failure does not stop the rest from starting.
        try {
            process::start_detached(entry.path, entry.args);
        } catch (const std::exception& e) {
            failures.push_back(fmt::format("{}: {}", entry.path, e.what()));
        }
    }
    for (const auto& failure : failures) {
        ui::println("    " + ui::paint("✗", ui::bold(Color::red)) + "  " + text::escape_controls(failure));
    }
    // Entries minus failures: 4 entries with 1 failure print "3/4" under the partial status.
    const std::size_t started = entries.size() - failures.size();
    const std::string counts = fmt::format("{}/{}", ui::paint(std::to_string(started), ui::bold(Color::cyan)),
                                           ui::paint(std::to_string(entries.size()), ui::dim()));
    if (failures.empty()) {
        ui::println(ui::success(ui::paint("launched", ui::bold(Color::green)) + " " + counts));
    } else {
        const ui::Style look = ui::bold(Color::yellow);
        ui::println(ui::status_line("!", look, ui::paint("partial", look) + " " + counts));
    }
}

}  // namespace

// Strips trailing slashes or backslashes, keeps the last path component and drops its extension
// after the last dot; "C:\Apps\Code.exe" gives "Code", "/usr/bin/" gives "bin".
std::string entry_label(std::string_view path) {
    std::string_view name = path;
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
    const auto cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    // When no usable name remains, as with "/" or "a/..", the whole path is shown unchanged.
    if (name.empty() || name == "." || name == "..") return std::string(path);
    const auto dot = name.rfind('.');
    // A dot at position 0 is not an extension, so ".bashrc" stays ".bashrc".
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

void run_batmode_command(CommandContext ctx, cli::BatmodeArgs args) {
    // Every subcommand works on this one file under the velk folder.
    const auto file = ctx.velk_dir / "batmode.yaml";
    // std::visit needs a handler for each alternative of args.command, so a new subcommand will
    // not compile until it gets one here.
    std::visit(Overloaded{
                   [&](const cli::BatmodeAddArgs& sub) { add(file, sub); },
                   [&](const cli::BatmodeRemoveArgs& sub) { remove(file, sub); },
                   [&](const cli::BatmodeListArgs& sub) { list(file, sub); },
                   [&](const cli::BatmodeLaunchArgs& sub) { launch_batmode_profile(file, sub); },
                   [&](const cli::BatmodeShowArgs& sub) { show(file, sub); },
               },
               args.command);
}

}  // namespace velk::commands
