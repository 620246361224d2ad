/*
 * Works out, for each package manager the restore plan lacks, how it could be installed, and runs
 * that install. bootstrap_command maps a manager kind to a program, an argument list and a display
 * string. bootstrap_hint falls back to fixed advice text. bootstrap_missing walks the plan's
 * missing managers, skips those it cannot or may not install, runs the command and then looks for
 * the manager again. Only a manager that is found changes the plan: its manager_missing packages
 * become will_install and it leaves missing_managers.
 */
#include "services/manager_bootstrap.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/process.hpp"
#include "base/text.hpp"
#include "integrations/package_managers.hpp"
#include "utils/fs.hpp"

namespace velk::manager_bootstrap {
namespace {

using restore_service::ApplyOutput;
using restore_service::Glyph;
using restore_service::PlanAction;
using restore_service::Tone;
using K = PackageManagerKind;

// Used only for the display text; the program receives the words as separate arguments, so spaces
// inside a word are not quoted here.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// A braced initialiser evaluates left to right, so joined(args) reads the words before
// std::move(args) empties them, and the shown command matches the one that runs. The last field
// makes the command depend on winget being on PATH.
BootstrapCommand winget_install_command(const std::string& id, std::optional<std::string> note) {
    std::vector<std::string> args = {"install", "--id", id, "-e", "--source", "winget",
                                     "--accept-package-agreements", "--accept-source-agreements"};
    return {"winget " + joined(args), std::move(args), "winget", std::move(note), "winget"};
}

// Requires npm itself, so a missing npm makes the caller skip pnpm and yarn with a message.
BootstrapCommand npm_install_command(const std::string& package) {
    return {fmt::format("npm install -g {}", package), {"install", "-g", package}, "npm", std::nullopt, "npm"};
}

// The doubled braces are literal braces in fmt, not placeholders; only the elevated form passes
// -RunAsAdmin to the installer.
std::string scoop_one_liner(bool elevated) {
    if (elevated) return fmt::format("iex \"& {{$(irm {})}} -RunAsAdmin\"", k_scoop_installer_url);
    return fmt::format("iwr -useb {} | iex", k_scoop_installer_url);
}

// The first line, trimmed, of the first non-empty text.
std::string first_line(const std::string& text) {
    std::string line;
    // Keeps the first line that is not empty. A line of only blanks is kept and then trims to "",
    // so "  \nerror" yields "".
    text::for_each_line(text, [&](std::string_view l) {
        if (line.empty()) line = std::string(l);
    });
    const auto begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    // The length runs from the first to the last non-blank byte; for "  ab \r", begin is 2 and the
    // last is 3, giving "ab".
    return line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1);
}

// Chocolatey and scoop are looked up through their own resolvers; every other kind counts as
// findable when its name runs as a command.
bool findable(PackageManagerKind kind) {
    if (kind == K::chocolatey) return package_managers::resolve_choco().has_value();
    if (kind == K::scoop) return package_managers::resolve_scoop().has_value();
    return fs::command_exists(std::string(package_managers::manager_name(kind)));
}

}  // namespace

// elevated only changes the scoop command. Kinds not listed get none, and bootstrap_hint then
// gives fixed advice for them. Scoop's command names no required program, so it is never skipped
// on that check.
std::optional<BootstrapCommand> bootstrap_command(PackageManagerKind kind, bool elevated) {
    switch (kind) {
        case K::chocolatey:
            return winget_install_command("Chocolatey.Chocolatey", "Chocolatey needs an elevated (admin) shell");
        case K::scoop: {
            const std::string one_liner = scoop_one_liner(elevated);
            std::optional<std::string> note;
            if (elevated) note = "elevated shell detected — using scoop's -RunAsAdmin installer";
            return BootstrapCommand{fmt::format("powershell -NoProfile -Command \"{}\"", one_liner),
                                    {"-NoProfile", "-Command", one_liner},
                                    "powershell",
                                    note,
                                    std::nullopt};
        }
        case K::pipx:
            return BootstrapCommand{"pip install --user pipx",
                                    {"install", "--user", "pipx"},
                                    "pip",
                                    "run `pipx ensurepath` afterwards so pipx apps land on PATH",
                                    "pip"};
        case K::pnpm: return npm_install_command("pnpm");
        case K::yarn: return npm_install_command("yarn");
        case K::uv: return winget_install_command("astral-sh.uv", std::nullopt);
        default: return std::nullopt;
    }
}

// Calls bootstrap_command with elevated false, so the hint never shows scoop's -RunAsAdmin form.
std::optional<std::string> bootstrap_hint(PackageManagerKind kind) {
    if (auto command = bootstrap_command(kind, false)) return command->display;
    switch (kind) {
        case K::winget: return "install App Installer from the Microsoft Store";
        case K::npm: return "install Node.js: winget install OpenJS.NodeJS.LTS";
        case K::pip: return "install Python: winget install Python.Python.3.12";
        case K::cargo: return "install Rust: winget install Rustlang.Rustup";
        case K::dotnet: return "install the .NET SDK: winget install Microsoft.DotNet.SDK.8";
        case K::go: return "install Go: winget install GoLang.Go";
        default: return std::nullopt;
    }
}

// Any exception from starting the command counts as not elevated, the same as a non-zero exit.
bool is_elevated() {
    try {
        return process::run_command("net", {"session"}).code == 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> bootstrap_missing(restore_service::RestorePlan& plan,
                                           const restore_service::RestoreOptions& options, bool can_prompt,
                                           ApplyOutput& output) {
    std::vector<std::string> bootstrapped;
    if (plan.missing_managers.empty()) return bootstrapped;
    // In JSON mode every message is dropped, but output.confirm can still prompt.
    auto say = [&](Glyph glyph, std::vector<restore_service::Span> spans, bool to_stderr = false) {
        if (!options.json) output.line(glyph, spans, to_stderr);
    };
    const bool elevated = is_elevated();
    // A copy, because a successful bootstrap erases its kind from plan.missing_managers inside
    // this loop.
    const std::vector<PackageManagerKind> missing = plan.missing_managers;
    for (const PackageManagerKind kind : missing) {
        const std::string name(package_managers::manager_name(kind));
        auto waiting = [&] {
            return std::count_if(plan.packages.begin(), plan.packages.end(), [&](const auto& item) {
                return item.source == kind && item.action == PlanAction::manager_missing;
            });
        };
        // Counted once, before this manager's run changes any package, and used only in messages.
        const auto n = waiting();
        const auto command = bootstrap_command(kind, elevated);
        if (!command) {
            say(Glyph::attention, {{name, Tone::cyan},
                                   {fmt::format(" is not installed ({} package(s) need it) — {}", n,
                                                bootstrap_hint(kind).value_or("install it manually"))}});
            continue;
        }
        // Checked before any prompt, so the user is never asked to install something whose
        // installer cannot start.
        if (command->requires_program && !fs::command_exists(*command->requires_program)) {
            say(Glyph::attention, {{"can't bootstrap "},
                                   {name, Tone::cyan},
                                   {" — it needs "},
                                   {*command->requires_program, Tone::cyan},
                                   {" which is also missing"}});
            continue;
        }
        // Without --bootstrap-managers, a caller that cannot prompt only gets a note. Otherwise
        // the user is asked, with no as the default, and a refusal skips this manager.
        if (!options.bootstrap_managers) {
            if (!can_prompt) {
                say(Glyph::note, {{name, Tone::cyan},
                                  {fmt::format(" missing ({} package(s)) — pass ", n)},
                                  {"--bootstrap-managers", Tone::cyan},
                                  {" or install manually"}});
                continue;
            }
            const std::string question =
                fmt::format("{} is not installed but {} package(s) need it. Install {} now?", name, n, name);
            if (!output.confirm(question, false)) continue;
        }
        if (command->note) say(Glyph::note, {{*command->note, Tone::dim}});
        say(Glyph::hint, {{command->display, Tone::dim}});
        std::string detail;
        // A failed start does not stop the loop. The detail comes from stderr if it is non-empty,
        // else stdout, else the exception text, and it appears only in the failure message.
        try {
            const auto run = process::run_command(command->program, command->args);
            detail = first_line(run.stderr_text.empty() ? run.stdout_text : run.stderr_text);
        } catch (const std::exception& e) {
            detail = first_line(e.what());
        }
        // The exit code is never checked; only finding the manager decides. Chocolatey and scoop,
        // if not found, are reported as failures. Other kinds are assumed installed but not yet on
        // PATH: they join the returned list marked "(restart shell)" while their packages stay
        // manager_missing.
        if (findable(kind)) {
            for (auto& item : plan.packages) {
                if (item.source == kind && item.action == PlanAction::manager_missing) {
                    item.action = PlanAction::will_install;
                }
            }
            // std::erase removes every occurrence of the kind.
            std::erase(plan.missing_managers, kind);
            bootstrapped.push_back(name);
            say(Glyph::success, {{name, Tone::cyan}, {" installed — continuing"}});
        } else if (kind == K::chocolatey || kind == K::scoop) {
            say(Glyph::failure,
                {{"bootstrapping "}, {name, Tone::cyan}, {" failed: " + (detail.empty() ? "(no output)" : detail)}},
                true);
        } else {
            bootstrapped.push_back(name + " (restart shell)");
            say(Glyph::attention,
                {{name, Tone::cyan},
                 {" installed, but not visible in this session's PATH — its packages stay on the manual list; "
                  "restart your shell and re-run velk restore --apply"}});
        }
    }
    return bootstrapped;
}

}  // namespace velk::manager_bootstrap
