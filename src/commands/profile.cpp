/*
 * Implements the `velk profile` subcommands (list, create, delete, edit, export and import) over
 * the asgard store under the Velk directory. run_profile_command supplies the terminal prompter
 * and the interactivity test and hands off to run_profile_command_with, which dispatches on the
 * parsed subcommand. Create and edit throw when there is no terminal, while delete then proceeds
 * without asking. Create runs the wizard and, if the user agrees, activates the new profile at
 * once and prints the activation report.
 */
#include "commands/profile.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cerrno>

#include "asgard/asgard_service.hpp"
#include "asgard/bundle.hpp"
#include "asgard/store.hpp"
#include "base/error.hpp"
#include "base/overloaded.hpp"
#include "base/platform.hpp"
#include "base/text.hpp"
#include "commands/activate.hpp"
#include "commands/profile_editor.hpp"
#include "commands/profile_wizard.hpp"
#include "ui/output.hpp"
#include "ui/width.hpp"
#include "utils/fs.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// One row of the listing; its counts are taken once at load, so the JSON and table views print the
// same numbers.
struct ProfileSummary {
    std::string name;
    std::string description;
    std::size_t startup_app_count = 0;
    std::size_t browser_url_count = 0;
    bool has_vscode = false;
};

std::string realm_name(const std::string& name) { return ui::paint_data(name, ui::bold(Color::bright_yellow)); }

void list(const std::filesystem::path& velk_dir, const cli::ProfileListArgs& args) {
    const auto root = asgard::store::root_dir(velk_dir);
    std::vector<ProfileSummary> summaries;
    // Summaries follow the order list_profiles returns.
    for (const auto& name : asgard::store::list_profiles(root)) {
        asgard::Profile profile;
        try {
            profile = asgard::store::load_profile(root, name);
        } catch (const Error&) {
            continue;  // an unreadable profile is left out of the list
        }
        summaries.push_back(ProfileSummary{profile.name, profile.description, profile.startup_apps.size(),
                                           profile.browser_urls.size(), profile.vscode_workspace.has_value()});
    }
    // The state is read once and used only to mark which profile, if any, is active.
    const asgard::AsgardState state = asgard::store::load_state(root);

    if (args.json) {
        auto profiles = nlohmann::json::array();
        for (const auto& s : summaries) {
            profiles.push_back({{"name", s.name},
                                {"description", s.description},
                                {"startup_app_count", s.startup_app_count},
                                {"browser_url_count", s.browser_url_count},
                                {"has_vscode", s.has_vscode}});
        }
        // With no active profile, "active" is JSON null.
        nlohmann::json doc = {{"active", state.active_profile ? nlohmann::json(*state.active_profile) : nullptr},
                              {"profiles", std::move(profiles)}};
        // The replace handler keeps invalid UTF-8 in a name or description from making dump throw.
        ui::print(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        return;
    }

    ui::println(ui::heading("ᚨ", "ASGARD — realms in the vault"));
    if (summaries.empty()) {
        ui::println(ui::status_line("○", ui::dim(), fmt::format("no realms forged yet — run {} to forge one",
                                                                ui::paint("velk asgard", ui::bold(Color::cyan)))));
        ui::println();
        return;
    }
    for (const auto& s : summaries) {
        // Comparing the empty optional with a name is false, so with no active profile every row
        // gets the hollow marker.
        const bool active = state.active_profile == s.name;
        const std::string marker = active ? ui::paint("●", ui::bold(Color::bright_green)) : ui::paint("○", ui::dim());
        // Names are padded to 18 display columns measured on the escaped text; "work" (width 4)
        // gets 14 spaces, and a name of 18 columns or more gets none.
        const int pad = std::max(0, 18 - ui::display_width(text::escape_controls(s.name)));
        const std::string name = realm_name(s.name) + std::string(static_cast<std::size_t>(pad), ' ');
        const std::string counts = ui::paint(
            fmt::format("⚒:{} ⌒:{}{}", s.startup_app_count, s.browser_url_count, s.has_vscode ? " ◇" : ""), ui::dim());
        if (s.description.empty()) {
            ui::println(fmt::format("  {} {}  {}", marker, name, counts));
        } else {
            ui::println(
                fmt::format("  {} {}  {}  {}", marker, name, counts, ui::paint_data(s.description, ui::italic())));
        }
    }
    ui::println("  " + ui::paint(ui::horizontal_rule(), ui::dim()));
    ui::println(ui::note("legend:  ⚒ warriors · ⌒ ravens · ◇ vscode"));
    ui::println();
}

void remove(const std::filesystem::path& velk_dir, const cli::ProfileDeleteArgs& args, ui::Prompter& prompter,
            bool interactive) {
    // Without a terminal there is nobody to ask: the deletion goes ahead.
    if (!args.force && interactive &&
        !prompter.confirm(fmt::format("delete profile `{}`?", args.name), false)) {
        ui::println(ui::paint("·", ui::dim()) + " cancelled");
        return;
    }
    // --force skips the question entirely; a refused question has already returned above before
    // anything is deleted.
    asgard::delete_profile(velk_dir, args.name);
    ui::println(ui::success(fmt::format("realm {} dissolved", realm_name(args.name))));
}

void export_bundle(const std::filesystem::path& velk_dir, const cli::ProfileExportArgs& args) {
    const auto root = asgard::store::root_dir(velk_dir);
    if (!asgard::store::profile_exists(root, args.name)) {
        throw Error(fmt::format("profile `{}` not found", args.name));
    }
    // Without --out the bundle is "<name>.tar.gz" with no parent path, so the folder check below
    // is skipped and it lands in the working directory.
    const std::filesystem::path out = args.out.value_or(platform::from_utf8(args.name + ".tar.gz"));
    // The bundle goes only where a folder stands; none is made for it.
    std::error_code ec;
    // The error_code keeps is_directory from throwing; a parent that is missing or cannot be
    // checked is reported through throw_io with ENOENT.
    if (out.has_parent_path() && !std::filesystem::is_directory(out.parent_path(), ec)) throw_io(ENOENT);
    asgard::export_profile_bundle(out, args.name, root / platform::from_utf8(args.name));
    ui::println(ui::success(fmt::format("realm {} bundled to {}", realm_name(args.name),
                                        ui::paint_data(platform::to_utf8(out), ui::fg(Color::cyan)))));
}

void import_bundle(const std::filesystem::path& velk_dir, const cli::ProfileImportArgs& args) {
    const auto root = asgard::store::root_dir(velk_dir);
    // ensure is called on the root before the bundle is unpacked into it.
    asgard::store::ensure(root);
    const std::string name = asgard::import_profile_bundle(args.path, root, args.force);
    // The folder name comes from the archive, so it is checked as a profile name only after
    // import_profile_bundle has returned it.
    asgard::validate_profile_name(name);
    const asgard::Profile profile = asgard::store::load_profile(root, name);
    // The archive's folder name and the name inside the profile must agree; a mismatch throws
    // after import_profile_bundle has already run.
    if (profile.name != name) {
        throw Error(fmt::format("archive directory `{}` doesn't match profile name `{}` in YAML", name, profile.name));
    }
    ui::println(ui::success(fmt::format("realm {} imported", realm_name(name))));
}

void create(const std::filesystem::path& velk_dir, const cli::ProfileCreateArgs& args, ui::Prompter& prompter,
            bool interactive) {
    if (!interactive) {
        // The wizard needs a terminal, so the message points to writing the YAML by hand and
        // importing it.
        throw Error("`velk profile create` requires a TTY; pre-author a YAML and use `velk profile import`");
    }
    const asgard::Profile profile = create_profile_wizard(prompter, velk_dir, args.name);
    // Declining returns after the wizard has run, and nothing is activated.
    if (!confirm(prompter, "Activate it now?")) return;
    // The report alone tells what happened: no spinner while binding.
    asgard::SystemPhaseHost host([](const std::string&) {}, [] {});
    render_activation_report(asgard::activate_profile(velk_dir, profile.name, asgard::system_windows(), host));
}

void edit(const std::filesystem::path& velk_dir, const cli::ProfileEditArgs& args, ui::Prompter& prompter,
          bool interactive) {
    // The existence check comes before the TTY check, so a missing profile is reported as not
    // found even without a terminal.
    if (!asgard::store::profile_exists(asgard::store::root_dir(velk_dir), args.name)) {
        throw Error(fmt::format("profile `{}` not found", args.name));
    }
    if (!interactive) throw Error("`velk profile edit` requires a TTY");
    edit_profile(prompter, velk_dir, args.name);
}

}  // namespace

void run_profile_command_with(const CommandContext& ctx, const cli::ProfileArgs& args, ui::Prompter& prompter,
                         bool interactive) {
    std::visit(Overloaded{
                   [&](const cli::ProfileListArgs& sub) { list(ctx.velk_dir, sub); },
                   [&](const cli::ProfileCreateArgs& sub) { create(ctx.velk_dir, sub, prompter, interactive); },
                   [&](const cli::ProfileDeleteArgs& sub) { remove(ctx.velk_dir, sub, prompter, interactive); },
                   [&](const cli::ProfileEditArgs& sub) { edit(ctx.velk_dir, sub, prompter, interactive); },
                   [&](const cli::ProfileExportArgs& sub) { export_bundle(ctx.velk_dir, sub); },
                   [&](const cli::ProfileImportArgs& sub) { import_bundle(ctx.velk_dir, sub); },
               },
               args.command);
}

void run_profile_command(CommandContext ctx, cli::ProfileArgs args) {
    run_profile_command_with(ctx, args, ui::terminal_prompter(), fs::is_interactive());
}

}  // namespace velk::commands
