/*
 * Provides the prompts used to fill a realm profile: free text that may be left blank, KEY=VALUE
 * lines, browser entries, and startup apps with their window state and layout. A RealmIo bundles
 * the prompter with the window and installed-app sources, so monitors and Start apps are read
 * through it. When either source fails or finds nothing, a yellow-bang note is printed and the
 * prompt falls back to a plainer choice instead of ending.
 */
#include "commands/realm_prompts.hpp"

#include <fmt/format.h>

#include <exception>

#include "asgard/launcher.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "ui/output.hpp"
#include "ui/progress.hpp"
#include "ui/width.hpp"

namespace velk::commands {
namespace {

using ui::Color;

bool blank(std::string_view text) { return utf8::trim(text).empty(); }

std::string yellow_bang() { return ui::paint("!", ui::fg(Color::yellow)); }

// The size comes from the work area: left 0, right 1920, top 0, bottom 1040 gives "1920x1040 at
// 0,0"; the device is added only when non-empty.
std::string monitor_item(std::size_t number, const asgard::MonitorInfo& m) {
    return fmt::format("Display {}{} - {}{} ({}x{} at {},{})", number, m.primary ? " primary" : "", m.name,
                       m.device.empty() ? "" : " " + m.device, m.work_area.right - m.work_area.left,
                       m.work_area.bottom - m.work_area.top, m.work_area.left, m.work_area.top);
}

// The installed apps; the query runs under a spinner the first time only.
std::vector<asgard::RawStartApp> installed_apps(asgard::StartAppCache& cache) {
    // The spinner is cleared on success and on failure alike, and the exception is rethrown for
    // the caller's fallback.
    return cache.get([] {
        auto spinner = ui::ProgressBar::spinner("listing installed apps");
        try {
            auto apps = asgard::list_start_apps();
            spinner.finish_and_clear();
            return apps;
        } catch (...) {
            spinner.finish_and_clear();
            throw;
        }
    });
}

void print_fallback(std::string_view why) {
    ui::println(fmt::format("  {} {}; falling back to manual entry", yellow_bang(), why));
}

}  // namespace

RealmIo system_realm_io(ui::Prompter& prompter) {
    return RealmIo{prompter, asgard::system_windows(), asgard::process_start_apps()};
}

bool confirm(ui::Prompter& prompter, const std::string& question) { return prompter.confirm(question, true); }

std::string realm_rule() { return ui::paint(ui::repeat("─", 58), ui::dim()); }

void print_section_heading(std::string_view glyph, std::string_view title) {
    ui::println();
    ui::println(fmt::format("  {}  {}", ui::paint(glyph, ui::bold(Color::bright_yellow)),
                            ui::paint(title, ui::bold(Color::bright_white))));
}

// Keeps only the first line of multi-line text and drops the '\r' of a CRLF ending; text without a
// newline is returned whole.
std::string first_line(std::string_view text) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(line);
}

std::optional<std::string> prompt_optional(ui::Prompter& prompter, const std::string& prompt) {
    std::string answer = prompter.text(ui::TextPrompt{prompt, std::nullopt, true});
    // A whitespace-only answer counts as none; a real answer is returned untrimmed.
    if (blank(answer)) return std::nullopt;
    return answer;
}

std::optional<std::pair<std::string, std::string>> parse_env_line(std::string_view line) {
    const auto eq = line.find('=');
    // Splits at the first '=', so "A=b=c" gives the value "b=c". The key is trimmed but the value
    // is kept as typed: " A = 1" gives ("A", " 1").
    if (eq == std::string_view::npos || blank(line.substr(0, eq))) return std::nullopt;
    return std::pair{std::string(utf8::trim(line.substr(0, eq))), std::string(line.substr(eq + 1))};
}

asgard::WindowState prompt_window_state(ui::Prompter& prompter) {
    static const std::vector<std::string> items{"normal", "minimized", "maximized"};
    // The selected index is cast straight to WindowState, so the list order must match the enum's
    // order.
    return static_cast<asgard::WindowState>(prompter.select("  window state", items, 0));
}

std::optional<asgard::WindowLayout> prompt_window_layout(const RealmIo& io) {
    std::vector<std::string> items{"None (let OS decide)"};
    // Item i + 1 is preset i, and index 0 means no layout, which is why the chosen index is
    // shifted down by one.
    for (int i = 0; i < 8; ++i) items.emplace_back(asgard::preset_label(static_cast<asgard::LayoutPreset>(i)));
    const std::size_t chosen = io.prompter.select("  window layout (snap position)", items, 0);
    if (chosen == 0) return std::nullopt;
    const auto preset = static_cast<asgard::LayoutPreset>(chosen - 1);

    std::vector<asgard::MonitorInfo> monitors;
    try {
        // DPI awareness is set before monitors are read, and a failure of either keeps the chosen
        // preset without a target.
        io.windows.set_dpi_awareness();
        monitors = io.windows.monitors();
    } catch (const std::exception& e) {
        ui::println(fmt::format("  {} couldn't detect monitors ({}); using primary monitor", yellow_bang(),
                                ui::paint_data(first_line(e.what()), ui::dim())));
        return preset;
    }
    // With one monitor, or none reported, there is nothing to choose.
    if (monitors.size() < 2) return preset;
    std::vector<std::string> displays;
    for (std::size_t i = 0; i < monitors.size(); ++i) displays.push_back(monitor_item(i + 1, monitors[i]));
    const std::size_t monitor = io.prompter.select("  target monitor", displays, 0) + 1;
    // Monitors are numbered from 1 in list order; the first listed yields the bare preset, any
    // other a TargetedPreset with that number.
    if (monitor == 1) return preset;
    return asgard::TargetedPreset{preset, static_cast<std::uint32_t>(monitor)};
}

std::optional<asgard::BrowserEntry> prompt_browser_entry(ui::Prompter& prompter) {
    const auto url = prompt_optional(prompter, "  url");
    if (!url) return std::nullopt;
    const std::string proposed = asgard::url_label(*url);
    std::string label = prompter.text(ui::TextPrompt{"  label", proposed, false});
    // An empty or blank label falls back to the label proposed from the URL.
    if (blank(label)) label = proposed;
    return asgard::BrowserEntry{label, *url};
}

// Splits on whitespace outside double quotes; quotes only toggle and are dropped. `a "b c" d`
// gives a, b c, d, and an empty pair "" adds no word.
std::vector<std::string> split_args(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && std::string_view(" \t\n\r\f\v").find(c) != std::string_view::npos) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string command_label(const std::string& command) {
    if (asgard::is_http_url(command)) return "url";
    // The last component that names something; "." stands for none.
    std::string_view rest = command;
    std::string_view last;
    // Both separator kinds split: "C:\Tools/app.exe" ends with last "app.exe" and is labelled
    // "app", and "tools/." keeps "tools" because "." is skipped.
    while (!rest.empty()) {
        const auto sep = rest.find_first_of("\\/");
        const std::string_view part = rest.substr(0, sep);
        if (!part.empty() && part != ".") last = part;
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 1);
    }
    // Nothing nameable, or a final "..", leaves the whole command as its label.
    if (last.empty() || last == "..") return command;
    // A leading dot belongs to the name (".profile"), not to an extension.
    const auto dot = last.rfind('.');
    std::string_view stem = dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
    return std::string(stem);
}

std::optional<asgard::StartupApp> prompt_startup_app(const RealmIo& io) {
    const auto command = prompt_optional(io.prompter, "  command");
    if (!command) return std::nullopt;
    asgard::StartupApp app;
    app.command = *command;
    // The label defaults to command_label's guess and is taken as typed.
    app.name = io.prompter.text(ui::TextPrompt{"  label", command_label(*command), false});
    app.args = split_args(io.prompter.text(ui::TextPrompt{"  args (space-separated, blank for none)", std::nullopt, true}));
    app.cwd = prompt_optional(io.prompter, "  cwd (blank for none)");
    app.window = prompt_window_state(io.prompter);
    app.layout = prompt_window_layout(io);
    return app;
}

std::optional<asgard::StartupApp> pick_startup_app(const RealmIo& io) {
    static const std::vector<std::string> sources{"Pick from installed warriors", "Carve a command (exe, .lnk, URL)",
                                                  "Cancel"};
    const std::size_t source = io.prompter.select("  Where does this warrior come from?", sources, 0);
    // Index 2 is Cancel and index 1 manual entry, following the order of sources.
    if (source == 2) return std::nullopt;
    if (source == 1) return prompt_startup_app(io);

    std::vector<asgard::RawStartApp> apps;
    try {
        apps = installed_apps(io.start_apps);
    } catch (const std::exception& e) {
        print_fallback(
            fmt::format("couldn't list installed apps ({})", ui::paint_data(first_line(e.what()), ui::dim())));
        return prompt_startup_app(io);
    }
    if (apps.empty()) {
        print_fallback("no installed apps found via Get-StartApps");
        return prompt_startup_app(io);
    }
    std::vector<std::string> names;
    names.reserve(apps.size());
    for (const auto& app : apps) names.push_back(app.name);
    const auto chosen = io.prompter.fuzzy_select("  Search apps", names);
    // Leaving the search returns no app, the same as Cancel.
    if (!chosen) return std::nullopt;
    asgard::StartupApp app;
    app.name = apps[*chosen].name;
    // Installed apps launch through the shell's AppsFolder by their id and get no args or cwd.
    app.command = "shell:AppsFolder\\" + apps[*chosen].app_id;
    app.window = prompt_window_state(io.prompter);
    app.layout = prompt_window_layout(io);
    return app;
}

}  // namespace velk::commands
