/*
 * Prints `velk current`: the bound profile from the Asgard state, when it was bound, a summary of
 * what the profile holds, and earlier bindings. With --json it prints the state itself and nothing
 * else. The profile is loaded separately from the state, so a profile that cannot be read still
 * leaves the binding line shown.
 */
#include <fmt/format.h>

#include <fmt/ranges.h>

#include <chrono>

#include "asgard/store.hpp"
#include "base/error.hpp"
#include "base/text.hpp"
#include "commands/profile.hpp"
#include "ui/output.hpp"
#include "utils/relative_time.hpp"

namespace velk::commands {
namespace {

using ui::Color;

std::string ago(UtcTime when) {
    // UtcTime is cast to the system clock's duration, which is the type relative_time is called
    // with here.
    return relative_time(std::chrono::time_point_cast<std::chrono::system_clock::duration>(when));
}

}  // namespace

void run_current_command(CommandContext ctx, cli::CurrentArgs args) {
    const auto root = asgard::store::root_dir(ctx.velk_dir);
    const asgard::AsgardState state = asgard::store::load_state(root);
    if (args.json) {
        ui::print(state.to_json_pretty() + "\n");
        return;
    }
    ui::println(ui::heading("●", "CURRENT — the bound realm", ui::Rule::light54));
    // Both the name and the bind time are required; a name without a time is shown as no binding.
    if (state.active_profile && state.activated_at) {
        const std::string& name = *state.active_profile;
        ui::println(ui::status_line("●", ui::bold(Color::green),
                                    "realm    " + ui::paint_data(name, ui::bold(Color::bright_yellow))));
        ui::println(ui::note(fmt::format("bound    {} ({})", ui::paint(ago(*state.activated_at), ui::fg(Color::cyan)),
                                         ui::paint(time::format_rfc3339(*state.activated_at), ui::dim()))));
        try {
            const asgard::Profile profile = asgard::store::load_profile(root, name);
            std::vector<std::string> parts;
            // Each part appears only when it is non-empty. For example, three env entries and a
            // workspace give "3 runes · vscode".
            if (!profile.env.empty()) parts.push_back(fmt::format("{} runes", profile.env.size()));
            if (!profile.startup_apps.empty()) parts.push_back(fmt::format("{} warriors", profile.startup_apps.size()));
            if (!profile.browser_urls.empty()) parts.push_back(fmt::format("{} ravens", profile.browser_urls.size()));
            if (profile.vscode_workspace) parts.push_back("vscode");
            if (!parts.empty()) {
                ui::println(ui::note("bears    " + ui::paint(fmt::format("{}", fmt::join(parts, " · ")),
                                                               ui::fg(Color::cyan))));
            }
            if (!profile.description.empty()) {
                ui::println(ui::note("scroll   " + ui::paint_data(profile.description, ui::italic())));
            }
        } catch (const Error&) {
            // A bound realm whose profile is gone or unreadable shows no more.
        }
    } else {
        ui::println(ui::status_line("○", ui::dim(), "no realm bound"));
        ui::println(ui::hint(
            fmt::format("enter Asgard with {} to forge or bind one", ui::paint("velk asgard", ui::bold(Color::cyan)))));
    }
    // The first entry is the binding shown above whenever a name is bound.
    std::vector<std::string> recent;
    // With no name bound, every recent entry is listed.
    for (std::size_t i = state.active_profile ? 1 : 0; i < state.recent.size(); ++i) {
        // Names are escaped because they come from the state file.
        recent.push_back(fmt::format("{} ({})", text::escape_controls(state.recent[i].name),
                                     ago(state.recent[i].activated_at)));
    }
    if (!recent.empty()) {
        ui::println(ui::note("recent   " + ui::paint(fmt::format("{}", fmt::join(recent, ", ")), ui::dim())));
    }
    ui::println();
}

}  // namespace velk::commands
