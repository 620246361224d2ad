#include "commands/activate.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "asgard/asgard_service.hpp"
#include "asgard/store.hpp"
#include "base/text.hpp"
#include "base/error.hpp"
#include "ui/output.hpp"
#include "ui/progress.hpp"

namespace velk::commands {
namespace {

using ui::Color;

bool is_selector_word(const std::string& name) { return text::equals_ignoring_ascii_case(name, "asgard"); }

nlohmann::json failures_json(const std::vector<asgard::ActivationFailure>& failures) {
    auto out = nlohmann::json::array();
    for (const auto& f : failures) out.push_back({{"error", f.error}, {"target", f.target}});
    return out;
}

std::string rule54() {
    std::string rule;
    for (int i = 0; i < 54; ++i) rule += "─";
    return rule;
}

void print_section(std::string_view heading, const std::vector<std::string>& items) {
    if (items.empty()) return;
    ui::println(fmt::format("  {}  {}({})", ui::paint("·", ui::dim()), heading,
                            ui::paint(std::to_string(items.size()), ui::bold(Color::bright_blue))));
    for (const auto& item : items) {
        ui::println(fmt::format("      {} {}", ui::paint("→", ui::fg(Color::green)), text::escape_controls(item)));
    }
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
    if (report.started.empty() && report.failed.empty()) {
        ui::println(fmt::format("  {}  the realm is bound, but quiet — no warriors, ravens, or workspace declared",
                                ui::paint("·", ui::dim())));
        ui::println();
        return;
    }
    std::vector<std::string> warriors, ravens, workspace;
    for (const auto& label : report.started) {
        auto strip = [&](std::string_view prefix, std::vector<std::string>& into) {
            if (label.rfind(prefix, 0) != 0) return false;
            into.push_back(label.substr(prefix.size()));
            return true;
        };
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
    asgard::SystemPhaseHost host([&](const std::string& message) { phase.emplace(ui::ProgressBar::spinner(message)); },
                                 [&] {
                                     if (phase) phase->finish_and_clear();
                                 });
    // An error leaves the spinner's last frame on the screen (its destructor).
    const auto report = asgard::activate_profile(velk_dir, name, asgard::system_windows(), host);
    spinner.finish_and_clear();
    if (json) {
        ui::print(activation_report_json(report));
    } else {
        render_activation_report(report);
    }
}

void run_activate_command(CommandContext ctx, cli::ActivateArgs args) {
    // The selector is not part of this build: no name, or the selector's own
    // word, keeps failing as before.
    if (!args.name || is_selector_word(*args.name)) {
        throw Error("`velk activate` is not available in this build yet");
    }
    asgard::store::ensure(asgard::store::root_dir(ctx.velk_dir));
    activate_with_report(ctx.velk_dir, *args.name, args.json);
}

}  // namespace velk::commands
