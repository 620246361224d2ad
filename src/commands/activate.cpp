/*
 * Runs the activate command, either binding one named realm directly or opening the full-screen
 * selector. A name that is not the selector word goes straight to activate_with_report. With no
 * name, or with the selector word, interactivity is required. selector_flow then either starts the
 * wizard when no profiles exist, or builds an AsgardScreen from the store, runs the selector and
 * carries out the returned action. activate_with_report runs asgard::activate_profile under
 * spinners and prints the report as text or as JSON. SelectorSeams supply the prompter, the
 * interactive flag and the selector, so run_activate_command_with can run without a terminal;
 * run_activate_command wires in the real terminal.
 */
#include "commands/activate.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "asgard/asgard_service.hpp"
#include "asgard/store.hpp"
#include "base/text.hpp"
#include "base/error.hpp"
#include "commands/profile_editor.hpp"
#include "commands/profile_wizard.hpp"
#include "commands/realm_prompts.hpp"
#include "ui/output.hpp"
#include "ui/progress.hpp"
#include "utils/fs.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// The word "asgard" in any ASCII case is taken as a request for the selector, not as a realm name,
// so `activate ASGARD` behaves like giving no name.
bool is_selector_word(const std::string& name) { return text::equals_ignoring_ascii_case(name, "asgard"); }

// Each failure becomes an object with keys error and target. The array is created explicitly, so
// an empty list dumps as [] rather than null.
nlohmann::json failures_json(const std::vector<asgard::ActivationFailure>& failures) {
    auto out = nlohmann::json::array();
    for (const auto& f : failures) out.push_back({{"error", f.error}, {"target", f.target}});
    return out;
}

// "─" is a string literal, not a single char, so std::string(54, c) cannot repeat it; the rule is
// built by appending it 54 times.
std::string rule54() {
    std::string rule;
    for (int i = 0; i < 54; ++i) rule += "─";
    return rule;
}

// An empty section prints nothing at all, so the report shows only the kinds that occurred.
// Callers pad the heading so the counts line up, e.g. "⚒ warriors  (2)".
void print_section(std::string_view heading, const std::vector<std::string>& items) {
    if (items.empty()) return;
    ui::println(fmt::format("  {}  {}({})", ui::paint("·", ui::dim()), heading,
                            ui::paint(std::to_string(items.size()), ui::bold(Color::bright_blue))));
    for (const auto& item : items) {
        ui::println(fmt::format("      {} {}", ui::paint("→", ui::fg(Color::green)), text::escape_controls(item)));
    }
}

// Thrown when the selector is needed (no name, or the selector word) but the session is not
// interactive.
constexpr std::string_view k_needs_tty =
    "interactive selector requires a TTY; pass a profile name or drop --non-interactive";

// A profile whose load throws Error is dropped, and the rest keep the order of names. recent and
// active are read from the stored state regardless, so active may name a realm that is missing
// from the list.
AsgardScreen load_screen(const std::filesystem::path& root, const std::vector<std::string>& names) {
    AsgardScreen screen;
    for (const auto& name : names) {
        try {
            screen.profiles.push_back({name, asgard::store::load_profile(root, name)});
        } catch (const Error&) {  // a profile that does not read is left off the list
        }
    }
    asgard::AsgardState state = asgard::store::load_state(root);
    screen.recent = std::move(state.recent);
    screen.active = std::move(state.active_profile);
    return screen;
}

// The wizard, then whether to bind the realm it forged.
void forge(const std::filesystem::path& velk_dir, ui::Prompter& prompter, bool json) {
    // Declining the question leaves the new profile created but unbound.
    const asgard::Profile profile = create_profile_wizard(prompter, velk_dir, std::nullopt);
    if (confirm(prompter, "Bind this realm now?")) activate_with_report(velk_dir, profile.name, json);
}

// Carries out one action returned by the selector. Dissolve deletes without asking anything
// further here. Quit does nothing.
void carry_out(const AsgardAction& action, const std::filesystem::path& velk_dir, ui::Prompter& prompter, bool json) {
    using Kind = AsgardAction::Kind;
    switch (action.kind) {
        case Kind::Bind: activate_with_report(velk_dir, action.realm, json); return;
        case Kind::Unbind:
            // deactivate_profile returns an optional; when nothing was bound it is empty and no
            // message is printed.
            if (const auto was = asgard::deactivate_profile(velk_dir)) {
                ui::println(ui::success(fmt::format("realm {} unbound", ui::paint_data(*was, ui::fg(Color::cyan)))));
            }
            return;
        case Kind::New: forge(velk_dir, prompter, json); return;
        case Kind::Edit: edit_profile(prompter, velk_dir, action.realm); return;
        case Kind::Dissolve:
            asgard::delete_profile(velk_dir, action.realm);
            ui::println(ui::success(
                fmt::format("realm {} dissolved", ui::paint_data(action.realm, ui::bold(Color::bright_yellow)))));
            return;
        case Kind::Quit: return;
    }
}

// With no profiles at all, the selector is skipped: an introduction is printed and the wizard
// runs, because the screen would have nothing to choose from.
void selector_flow(const CommandContext& ctx, const cli::ActivateArgs& args, const SelectorSeams& seams) {
    const auto root = asgard::store::root_dir(ctx.velk_dir);
    const auto names = asgard::store::list_profiles(root);
    if (names.empty()) {
        ui::println(ui::heading("ᚨ", "ASGARD — the realm stands empty", ui::Rule::light54));
        ui::println(ui::note("no realms have been forged in this Asgard yet."));
        ui::println(ui::note("let's forge your first one — runes, warriors, and all."));
        ui::println();
        forge(ctx.velk_dir, seams.prompter, args.json);
        return;
    }
    const AsgardAction action = seams.run_selector(load_screen(root, names));
    carry_out(action, ctx.velk_dir, seams.prompter, args.json);
}

}  // namespace

std::string activation_report_json(const asgard::ActivationReport& report) {
    const nlohmann::json doc = {{"failed", failures_json(report.failed)},
                                {"layout_applied", report.layout_applied},
                                {"layout_failed", failures_json(report.layout_failed)},
                                {"profile", report.profile},
                                {"started", report.started}};
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void render_activation_report(const asgard::ActivationReport& report) {
    ui::println();
    ui::println(fmt::format("  {}  realm {} bound", ui::paint("✓", ui::bold(Color::green)),
                            ui::paint_data(report.profile, ui::bold(Color::bright_yellow))));
    ui::println(fmt::format("  {}", ui::paint(rule54(), ui::dim())));
    // The quiet message is chosen from started and failed alone; when it applies, the function
    // returns before any section is printed.
    if (report.started.empty() && report.failed.empty()) {
        ui::println(fmt::format("  {}  the realm is bound, but quiet — no warriors, ravens, or workspace declared",
                                ui::paint("·", ui::dim())));
        ui::println();
        return;
    }
    // Started labels are sorted by prefix, with the prefix removed: "app: editor" puts "editor"
    // under warriors, "url: …" goes to ravens and "vscode: …" to workspace. A label with none of
    // these prefixes goes whole to warriors.
    std::vector<std::string> warriors, ravens, workspace;
    for (const auto& label : report.started) {
        auto strip = [&](std::string_view prefix, std::vector<std::string>& into) {
            // rfind with start position 0 only tries a match at index 0, so this is a starts-with
            // test.
            if (label.rfind(prefix, 0) != 0) return false;
            into.push_back(label.substr(prefix.size()));
            return true;
        };
        // The || chain short-circuits, so the first prefix that matches wins and the later strips
        // are not attempted.
        if (!strip("app: ", warriors) && !strip("url: ", ravens) && !strip("vscode: ", workspace)) {
            warriors.push_back(label);
        }
    }
    print_section("⚒ warriors  ", warriors);
    print_section("⌒ ravens    ", ravens);
    print_section("◇ vscode    ", workspace);
    print_section("⊞ layouts   ", report.layout_applied);
    if (!report.failed.empty() || !report.layout_failed.empty()) {
        ui::println();
        // The count joins both failure lists, e.g. 1 launch failure plus 2 layout failures prints
        // "shattered (3)".
        const auto count = report.failed.size() + report.layout_failed.size();
        ui::println(fmt::format("  {}  shattered    ({})", ui::paint("✗", ui::bold(Color::red)),
                                ui::paint(std::to_string(count), ui::bold(Color::red))));
        for (const auto& f : report.failed) {
            ui::println(fmt::format("      {} {} — {}", ui::paint("✗", ui::fg(Color::red)), text::escape_controls(f.target),
                                    ui::paint_data(f.error, ui::dim())));
        }
        for (const auto& f : report.layout_failed) {
            ui::println(fmt::format("      {} layout: {} — {}", ui::paint("✗", ui::fg(Color::red)),
                                    text::escape_controls(f.target), ui::paint_data(f.error, ui::dim())));
        }
    }
    ui::println();
}

void activate_with_report(const std::filesystem::path& velk_dir, const std::string& name, bool json) {
    auto spinner = ui::ProgressBar::spinner(fmt::format("binding realm {}", text::escape_controls(name)));
    std::optional<ui::ProgressBar> phase;
    // Each phase message replaces the previous phase spinner by emplacing a new one into phase,
    // and the end callback clears it only if one exists. phase is declared before host, so it
    // outlives the lambdas that capture it.
    asgard::SystemPhaseHost host([&](const std::string& message) { phase.emplace(ui::ProgressBar::spinner(message)); },
                                 [&] {
                                     if (phase) phase->finish_and_clear();
                                 });
    // An error leaves the spinner's last frame on the screen (its destructor).
    const auto report = asgard::activate_profile(velk_dir, name, asgard::system_windows(), host);
    // Reached only when activate_profile returns, so the report is printed after the spinner line
    // has been cleared.
    spinner.finish_and_clear();
    if (json) {
        ui::print(activation_report_json(report));
    } else {
        render_activation_report(report);
    }
}

void run_activate_command_with(const CommandContext& ctx, const cli::ActivateArgs& args, const SelectorSeams& seams) {
    // The store root is ensured first, even when a name is given, before any profile is listed or
    // bound.
    asgard::store::ensure(asgard::store::root_dir(ctx.velk_dir));
    // Both conditions must hold: the terminal seam must report interactive, and --non-interactive
    // must be absent.
    const bool interactive = seams.interactive && !args.non_interactive;
    // A real name binds directly even when the session is not interactive; only the selector path
    // needs a TTY.
    if (args.name && !is_selector_word(*args.name)) {
        activate_with_report(ctx.velk_dir, *args.name, args.json);
        return;
    }
    if (!interactive) throw Error(std::string(k_needs_tty));
    selector_flow(ctx, args, seams);
}

void run_activate_command(CommandContext ctx, cli::ActivateArgs args) {
    // Production wiring: the terminal prompter, the interactivity check from fs, and the real
    // selector.
    run_activate_command_with(ctx, args, SelectorSeams{ui::terminal_prompter(), fs::is_interactive(), run_asgard_selector});
}

}  // namespace velk::commands
