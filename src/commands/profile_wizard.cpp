/*
 * Walks the user through a new realm. The existing realm names are listed once, and the name comes
 * from a preset or is asked for. Then a description, environment variables, startup apps, a VS
 * Code workspace and browser URLs are gathered into one Profile. Only after the last section is
 * the profile saved through the store. The summary is printed from that same object, so its counts
 * are what was saved.
 */
#include "commands/profile_wizard.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "asgard/store.hpp"
#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "ui/output.hpp"
#include "utils/fs.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// Exact, case-sensitive string match against the listed folder names; with an empty list no name
// counts as taken.
bool taken(const std::vector<std::string>& existing, const std::string& name) {
    return std::find(existing.begin(), existing.end(), name) != existing.end();
}

std::string bang() { return ui::paint("!", ui::fg(Color::yellow)); }

// Windows drops trailing blanks of a folder name, so a name is only ever
// used trimmed.
std::string ask_name(ui::Prompter& prompter, const std::vector<std::string>& existing) {
    // Loops until a name passes validation and is not taken. Either failure prints a yellow-bang
    // line and asks again, so bad input never leaves this function.
    for (;;) {
        const std::string name(utf8::trim(prompter.text(ui::TextPrompt{"Realm name", std::nullopt, false})));
        try {
            asgard::validate_profile_name(name);
        } catch (const Error& e) {
            ui::println(fmt::format("  {} {}", bang(), e.what()));
            continue;
        }
        if (!taken(existing, name)) return name;
        ui::println(fmt::format("  {} `{}` is already a realm — choose another rune", bang(), text::escape_controls(name)));
    }
}

// Unlike ask_name, a preset gets one chance: a validation Error propagates as thrown, and a taken
// name becomes an Error, both before any question is asked.
std::string preset(const std::string& given, const std::vector<std::string>& existing) {
    std::string name(utf8::trim(given));
    asgard::validate_profile_name(name);
    if (taken(existing, name)) throw Error(fmt::format("realm `{}` already exists in Asgard", name));
    return name;
}

// Collects lines until a blank one. A line without '=' or with a blank key is rejected and asked
// again; a repeated key overwrites the earlier value, so "A=1" then "A=2" leaves A=2.
void ask_variables(ui::Prompter& prompter, asgard::EnvMap& env) {
    for (;;) {
        const std::string line = prompter.text(ui::TextPrompt{"  KEY=VALUE", std::nullopt, true});
        if (utf8::trim(line).empty()) return;
        auto parsed = parse_env_line(line);
        if (!parsed) {
            ui::println(fmt::format("    {} expected `KEY=VALUE`", bang()));
            continue;
        }
        env[parsed->first] = std::move(parsed->second);
    }
}

// The label arguments carry their own trailing spaces, which line the counts up in one column.
void print_count(std::string_view label, std::size_t count) {
    ui::println(fmt::format("  {}  {}{}", ui::paint("·", ui::dim()), label,
                            ui::paint(std::to_string(count), ui::bold(Color::bright_blue))));
}

void print_summary(const asgard::Profile& profile, const std::filesystem::path& file) {
    ui::println();
    ui::println(fmt::format("  {}  {}", ui::paint("✓", ui::bold(Color::green)),
                            ui::paint_data(fmt::format("realm {} forged in Asgard", profile.name),
                                           ui::bold(Color::bright_white))));
    ui::println("  " + realm_rule());
    if (!profile.description.empty()) {
        ui::println(fmt::format("  {}  {}", ui::paint("·", ui::dim()), ui::paint_data(profile.description, ui::italic())));
    }
    print_count("ᚱ runes      ", profile.env.size());
    print_count("⚒ warriors   ", profile.startup_apps.size());
    print_count("⌒ ravens     ", profile.browser_urls.size());
    if (profile.vscode_workspace) {
        ui::println(fmt::format("  {}  ◇ vscode     {}", ui::paint("·", ui::dim()), ui::paint("linked", ui::fg(Color::green))));
    }
    ui::println("  " + realm_rule());
    ui::println(fmt::format("  {}  scribed at {}", ui::paint("→", ui::fg(Color::bright_blue)),
                            ui::paint_data(fs::display(file), ui::dim())));
    ui::println();
}

}  // namespace

asgard::Profile create_profile_wizard(ui::Prompter& prompter, const std::filesystem::path& velk_dir,
                                      std::optional<std::string> preset_name) {
    return create_profile_wizard(system_realm_io(prompter), velk_dir, std::move(preset_name));
}

asgard::Profile create_profile_wizard(const RealmIo& io, const std::filesystem::path& velk_dir,
                                      std::optional<std::string> preset_name) {
    const auto root = asgard::store::root_dir(velk_dir);
    std::vector<std::string> existing;
    try {
        existing = asgard::store::list_profiles(root);
    } catch (const std::exception&) {
        // An unreadable store hides no name: the save will say what is wrong.
    }

    ui::println(ui::heading("ᚨ", "ASGARD — forge a new realm", ui::Rule::light54));
    asgard::Profile profile;
    // With a preset the check happens here, after the heading but before any prompt, so a rejected
    // preset ends the wizard with nothing asked.
    profile.name = preset_name ? preset(*preset_name, existing) : ask_name(io.prompter, existing);
    profile.description = io.prompter.text(ui::TextPrompt{"Description (optional)", std::nullopt, true});

    print_section_heading("ᚱ", "Runes — environment variables");
    ui::println("  " + ui::paint("carve KEY=VALUE one at a time — blank line to finish", ui::dim()));
    ask_variables(io.prompter, profile.env);

    print_section_heading("⚒", "Warriors — startup apps");
    ui::println("  " + ui::paint("summon the warriors that ride out at activation", ui::dim()));
    while (auto app = pick_startup_app(io)) profile.startup_apps.push_back(std::move(*app));

    print_section_heading("◇", "Forge — VS Code workspace");
    profile.vscode_workspace = prompt_optional(io.prompter, "VS Code workspace path (blank to skip)");

    print_section_heading("⌒", "Ravens — browser URLs");
    ui::println("  " + ui::paint("send ravens to these URLs on activation — blank URL to finish", ui::dim()));
    while (auto entry = prompt_browser_entry(io.prompter)) profile.browser_urls.push_back(std::move(*entry));

    // The profile holds the trimmed name, and the summary path is rebuilt from that same name, so
    // it names the folder just written.
    asgard::store::save_profile(root, profile);
    print_summary(profile, asgard::store::profile_path(root, profile.name));
    return profile;
}

}  // namespace velk::commands
