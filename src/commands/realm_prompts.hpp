#pragma once
// The questions the realm wizard and editor share: yes/no, optional texts,
// a window's state and layout, one browser URL, one startup app typed by
// hand or picked from the installed apps, and the section heading.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asgard/profile.hpp"
#include "asgard/start_apps.hpp"
#include "asgard/window_manager.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

// What the questions reach: the user, the desktop's monitors and the list of
// installed apps.
struct RealmIo {
    ui::Prompter& prompter;
    asgard::WindowSystem& windows;
    asgard::StartAppCache& start_apps;
};

// The real desktop and this process's app list.
RealmIo system_realm_io(ui::Prompter& prompter);

// A yes/no question whose default is yes.
bool confirm(ui::Prompter& prompter, const std::string& question);

// 58 "─", dimmed.
std::string realm_rule();

// An empty line, then "  {glyph}  {title}".
void print_section_heading(std::string_view glyph, std::string_view title);

// The first line of the text; empty when it has none.
std::string first_line(std::string_view text);

// None for an answer that is blank after trimming; otherwise as typed.
std::optional<std::string> prompt_optional(ui::Prompter& prompter, const std::string& prompt);

// A variable line "KEY=VALUE": the trimmed name and the value as typed, or
// none when there is no "=" or nothing before it.
std::optional<std::pair<std::string, std::string>> parse_env_line(std::string_view line);

asgard::WindowState prompt_window_state(ui::Prompter& prompter);
std::optional<asgard::WindowLayout> prompt_window_layout(const RealmIo& io);
std::optional<asgard::BrowserEntry> prompt_browser_entry(ui::Prompter& prompter);

// The words of an argument line: blanks separate them outside double quotes;
// the quotes are dropped, and so are empty words.
std::vector<std::string> split_args(std::string_view line);

// What a typed command proposes as its label: "url" for a web address, else
// the file stem of its last path component ("\" and "/" both separate), else
// the whole command.
std::string command_label(const std::string& command);

// A startup app typed by hand; none for a blank command.
std::optional<asgard::StartupApp> prompt_startup_app(const RealmIo& io);

// A startup app picked from the installed apps or typed by hand; none when
// the user cancels.
std::optional<asgard::StartupApp> pick_startup_app(const RealmIo& io);

}  // namespace velk::commands
