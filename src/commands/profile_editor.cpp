/*
 * Runs an interactive editor for one stored profile. Each pass of its loop clears the screen,
 * draws the card from profile_card and asks for an action from menu(), whose chosen index is cast
 * straight to Action. Actions change only an in-memory copy; save writes it back to the same
 * folder unless it still equals the copy taken at load, and cancel returns without writing. The
 * removal and edit pickers share choose_or_cancel, which appends a cancel entry and preselects it.
 */
#include "commands/profile_editor.hpp"

#include <fmt/format.h>

#include "asgard/store.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// The enumerators must stay in the same order as the texts in menu(), because the selected index
// is cast straight to this type; there are 11 of each.
enum class Action {
    add_app,
    add_url,
    add_variable,
    edit_description,
    set_workspace,
    edit_app,
    remove_app,
    remove_url,
    remove_variable,
    save,
    cancel,
};

const std::vector<std::string>& menu() {
    // Built once, so every pass of the editor loop gets the same list.
    static const std::vector<std::string> items{"Add startup app",
                                                "Add browser URL",
                                                "Add environment variable",
                                                "Edit description",
                                                "Set VS Code workspace",
                                                "Edit a startup app",
                                                "Remove a startup app",
                                                "Remove a browser URL",
                                                "Remove an environment variable",
                                                "Save & exit",
                                                "Cancel (discard changes)"};
    return items;
}

std::string dot() { return ui::paint("·", ui::dim()); }

std::string count_text(std::size_t count, std::string_view unit) {
    // Zero reads "(none)"; 3 with "item(s)" reads "3 item(s)".
    return ui::paint(count == 0 ? std::string("(none)") : fmt::format("{} {}", count, unit), ui::dim());
}

std::string section(std::string_view title, std::size_t count, std::string_view unit) {
    return fmt::format("  {}  {}", ui::paint(title, ui::bold(Color::bright_yellow)), count_text(count, unit));
}

std::string layout_text(const std::optional<asgard::WindowLayout>& layout) {
    // An app without a layout adds nothing to its line.
    if (!layout) return {};
    using Texts = record::EnumTexts<asgard::LayoutPreset>;
    return std::visit(Overloaded{
                          [](asgard::LayoutPreset p) {
                              // The preset's name comes from indexing the enum's text table with
                              // its numeric value, so that table must follow the enum's order.
                              return fmt::format("  [{}]", Texts::texts[static_cast<std::size_t>(p)]);
                          },
                          [](const asgard::TargetedPreset& t) {
                              return fmt::format("  [{} monitor {}]", Texts::texts[static_cast<std::size_t>(t.preset)],
                                                 t.monitor);
                          },
                          [](const asgard::LayoutBounds&) { return std::string("  [bounds]"); },
                      },
                      *layout);
}

std::string app_line(std::size_t number, const asgard::StartupApp& app) {
    std::string detail;
    if (!app.args.empty()) {
        detail += " ";
        // Arguments are joined with single spaces after one leading space: {"-n", "file"} gives "
        // -n file".
        for (std::size_t i = 0; i < app.args.size(); ++i) detail += (i ? " " : "") + app.args[i];
    }
    // Only minimized and maximized add a tag; any other window state adds nothing.
    if (app.window == asgard::WindowState::minimized) detail += "  [min]";
    if (app.window == asgard::WindowState::maximized) detail += "  [max]";
    detail += layout_text(app.layout);
    // The number is right-aligned in two columns, so 3 becomes " 3." and 12 becomes "12.".
    return fmt::format("          {}  {}  {}{}", ui::paint(fmt::format("{:>2}.", number), ui::dim()),
                       ui::paint_data(app.name, ui::fg(Color::bright_blue)), ui::paint_data(app.command, {}),
                       detail.empty() ? "" : ui::paint_data(detail, ui::dim()));
}

// A choice over the texts with "(cancel)" last, starting there; none for it.
std::optional<std::size_t> choose_or_cancel(ui::Prompter& prompter, const std::string& prompt,
                                            std::vector<std::string> items) {
    // Cancel sits at index items.size(): with three items it is index 3, which is also the
    // preselected entry.
    const std::size_t cancel = items.size();
    items.emplace_back("(cancel)");
    const std::size_t chosen = prompter.select(prompt, items, cancel);
    if (chosen == cancel) return std::nullopt;
    return chosen;
}

template <class T>
void remove_item(ui::Prompter& prompter, std::vector<T>& list, std::string_view kind) {
    if (list.empty()) {
        ui::println(fmt::format("{} no {}s to remove", dot(), kind));
        return;
    }
    std::vector<std::string> texts;
    // The shown texts are kept so the success line can still name the item after it has been
    // erased from the list.
    for (const auto& item : list) texts.push_back(format_name_with_detail(item));
    const auto chosen = choose_or_cancel(prompter, fmt::format("Which {} to remove?", kind), texts);
    if (!chosen) return;
    // choose_or_cancel returns only positions among the original texts, and those match the list
    // one to one.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*chosen));
    ui::println(ui::success("removed " + ui::paint_data(texts[*chosen], ui::fg(Color::cyan))));
}

void add_variable(ui::Prompter& prompter, asgard::EnvMap& env) {
    const std::string line = prompter.text(ui::TextPrompt{"KEY=VALUE", std::nullopt, true});
    // A blank or whitespace-only answer leaves the variables unchanged, with no warning.
    if (utf8::trim(line).empty()) return;
    auto parsed = parse_env_line(line);
    if (!parsed) {
        ui::println(ui::paint("!", ui::fg(Color::yellow)) + " expected `KEY=VALUE`");
        return;
    }
    // An existing key is overwritten, so entering "PATH=x" twice leaves one entry.
    env[parsed->first] = std::move(parsed->second);
}

void edit_app(const RealmIo& io, std::vector<asgard::StartupApp>& apps) {
    if (apps.empty()) {
        ui::println(dot() + " no startup apps to edit");
        return;
    }
    std::vector<std::string> texts;
    for (const auto& app : apps) texts.push_back(format_name_with_detail(app));
    const auto chosen = choose_or_cancel(io.prompter, "Which startup app to edit?", texts);
    if (!chosen) return;
    ui::println(fmt::format("  {} {}", ui::paint("Editing", ui::fg(Color::cyan)), text::escape_controls(texts[*chosen])));
    // Only the window state and layout are asked again; name, command and arguments stay as they
    // were.
    auto& app = apps[*chosen];
    app.window = prompt_window_state(io.prompter);
    app.layout = prompt_window_layout(io);
}

void remove_variable(ui::Prompter& prompter, asgard::EnvMap& env) {
    if (env.empty()) {
        ui::println(dot() + " no env vars to remove");
        return;
    }
    std::vector<std::string> names;
    // Names are collected in the map's iteration order, and the chosen one is then erased by key.
    for (const auto& [name, value] : env) names.push_back(name);
    const auto chosen = choose_or_cancel(prompter, "Which env var to remove?", names);
    if (!chosen) return;
    env.erase(names[*chosen]);
    ui::println(ui::success("removed " + ui::paint_data(names[*chosen], ui::bold(Color::bright_blue))));
}

}  // namespace

std::string format_name_with_detail(const asgard::StartupApp& app) {
    // Name "Editor" with command "code" gives "Editor (code)".
    return fmt::format("{} ({})", app.name, app.command);
}

std::string format_name_with_detail(const asgard::BrowserEntry& entry) {
    return fmt::format("{} ({})", entry.name, entry.url);
}

std::string profile_card(const asgard::Profile& p) {
    // The card starts and ends with a blank line, so it stands apart from the menu below it.
    std::string card = "\n";
    auto line = [&](const std::string& text) { card += text + "\n"; };
    line(fmt::format("  {}  {}", ui::paint(" ᚨ ASGARD ", ui::bold(Color::black).with_bg(Color::bright_yellow)),
                     ui::paint_data(p.name, ui::bold(Color::bright_yellow))));
    if (!p.description.empty()) line("  " + ui::paint_data(p.description, ui::italic().with_dim()));
    line("  " + realm_rule());
    line(section("ᚱ runes  ", p.env.size(), "variable(s)"));
    for (const auto& [name, value] : p.env) {
        line(fmt::format("          {} {} {}", ui::paint_data(name, ui::fg(Color::bright_blue)),
                         ui::paint("=", ui::dim()), ui::paint_data(value, {})));
    }
    line("");
    line(section("⚒ warriors", p.startup_apps.size(), "item(s)"));
    // Apps are numbered from 1 in their stored order.
    for (std::size_t i = 0; i < p.startup_apps.size(); ++i) line(app_line(i + 1, p.startup_apps[i]));
    line("");
    line(section("⌒ ravens ", p.browser_urls.size(), "item(s)"));
    for (std::size_t i = 0; i < p.browser_urls.size(); ++i) {
        line(fmt::format("          {}  {}  {}", ui::paint(fmt::format("{:>2}.", i + 1), ui::dim()),
                         ui::paint_data(p.browser_urls[i].name, ui::fg(Color::bright_magenta)),
                         ui::paint_data(p.browser_urls[i].url, ui::dim())));
    }
    line("");
    line(fmt::format("  {}  {}", ui::paint("◇ vscode ", ui::bold(Color::bright_yellow)),
                     p.vscode_workspace ? ui::paint_data(*p.vscode_workspace, {}) : ui::paint("(none)", ui::dim())));
    line("  " + realm_rule());
    line("");
    return card;
}

void edit_profile(ui::Prompter& prompter, const std::filesystem::path& velk_dir, const std::string& folder_name) {
    edit_profile(system_realm_io(prompter), velk_dir, folder_name);
}

void edit_profile(const RealmIo& io, const std::filesystem::path& velk_dir, const std::string& folder_name) {
    const auto root = asgard::store::root_dir(velk_dir);
    asgard::Profile profile = asgard::store::load_profile(root, folder_name);
    // This unchanged copy lets save tell whether anything was edited.
    const asgard::Profile baseline = profile;
    for (;;) {
        // Each pass starts on a clean screen, so an action's notice lasts
        // only until the card is drawn again.
        ui::print("\x1b[2J\x1b[H");  // written through at once, like every print
        ui::print(profile_card(profile));
        // The selection starts on the first item, "Add startup app".
        switch (static_cast<Action>(io.prompter.select("What next?", menu(), 0))) {
            case Action::add_app:
                if (auto app = pick_startup_app(io)) profile.startup_apps.push_back(std::move(*app));
                break;
            case Action::add_url:
                if (auto entry = prompt_browser_entry(io.prompter)) profile.browser_urls.push_back(std::move(*entry));
                break;
            case Action::add_variable:
                add_variable(io.prompter, profile.env);
                break;
            case Action::edit_description: {
                ui::TextPrompt prompt{"Description", std::nullopt, true};
                // The current description is offered as the default only when it is not empty.
                if (!profile.description.empty()) prompt.default_value = profile.description;
                profile.description = io.prompter.text(prompt);
                break;
            }
            case Action::set_workspace:
                // The prompt's result replaces the workspace outright; per the prompt text, a
                // blank answer clears it.
                profile.vscode_workspace = prompt_optional(io.prompter, "VS Code workspace path (blank to clear)");
                break;
            case Action::edit_app:
                edit_app(io, profile.startup_apps);
                break;
            case Action::remove_app:
                remove_item(io.prompter, profile.startup_apps, "startup app");
                break;
            case Action::remove_url:
                remove_item(io.prompter, profile.browser_urls, "URL");
                break;
            case Action::remove_variable:
                remove_variable(io.prompter, profile.env);
                break;
            case Action::save:
                // The comparison uses the profile's equality operator, so edits that restore the
                // original values also count as no change and nothing is written.
                if (profile == baseline) {
                    ui::println(ui::note("no changes"));
                    return;
                }
                // The profile is written back into the folder it was loaded from.
                asgard::store::save_profile_in(root, folder_name, profile);
                ui::println(ui::success(fmt::format("realm {} saved",
                                                    ui::paint_data(profile.name, ui::bold(Color::bright_yellow)))));
                return;
            case Action::cancel:
                // Nothing is written; the edited copy is dropped on return.
                ui::println(dot() + " discarded changes");
                return;
        }
    }
}

}  // namespace velk::commands
