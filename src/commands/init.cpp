/*
 * Runs `velk init`. It creates the vault's config, storage and folders, and exports scripts when a
 * package snapshot exists. It then checks PATH, git, the package managers and the GitHub settings.
 * Problems are collected as warnings rather than errors, and each one is printed again in the
 * closing summary. The PATH checks also offer, through the prompter, to add a directory to the
 * user's PATH.
 */
#include "commands/init.hpp"

#include <fmt/format.h>

#include "integrations/git_cli.hpp"
#include "integrations/package_managers.hpp"
#include "base/platform.hpp"
#include "integrations/self_install.hpp"
#include "integrations/token_store.hpp"
#include "base/error.hpp"
#include "services/config_service.hpp"
#include "services/export_service.hpp"
#include "services/storage.hpp"
#include "services/sync_service.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"
#include "utils/fs.hpp"
#include "base/utf8.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// Stage lines use a bright blue glyph to set them apart from ordinary notes.
void stage(std::string_view text) { ui::println(ui::note(text, {ui::fg(Color::bright_blue)})); }

std::string warning_line(std::string_view text) {
    // The text is escaped because it can hold paths and exception messages.
    return ui::status_line("!", ui::bold(Color::yellow), text::escape_controls(text));
}

// Paths are decoded lossily, so a path that is not valid UTF-8 still prints.
std::string shown(const std::filesystem::path& path) { return utf8::decode_lossy(platform::to_utf8(path)); }

// Asks to add `dir` to the user's Path; a yes that fails ends the command.
void offer_path(ui::Prompter& prompter, const std::string& question, const std::filesystem::path& dir) {
    if (!prompter.confirm(question, true)) return;
    self_install::add_to_user_path(dir);
    ui::println(ui::success("added to User PATH. Restart your terminal to apply changes."));
}

void check_github(const std::filesystem::path& velk_dir, std::vector<std::string>& warnings) {
    const VelkConfig config = config_service::load(velk_dir);
    // With no repository configured there is nothing to check and no warning.
    if (!config.github.repository_url) return;
    if (!config.github.token_key) {
        warnings.emplace_back("github repository is configured but no token key is set");
        return;
    }
    try {
        // Only whether the token loads matters here; its value is not used.
        token_store::load_token(*config.github.token_key);
    } catch (const std::exception&) {
        warnings.emplace_back("github repository is configured but token is missing from credential store");
        return;
    }
    try {
        // Sets up the local snapshot repository with the same call that `velk config github` uses.
        sync_service::ensure_repo(config.github.repository_url, velk_dir, config.github.branch);
    } catch (const std::exception& e) {
        std::string chain;
        // Joins the exception and its causes with ": ", giving for example "github sync
        // initialization failed: outer: inner".
        for (const auto& line : error_chain(e)) chain += (chain.empty() ? "" : ": ") + line;
        warnings.push_back("github sync initialization failed: " + chain);
    }
}

}  // namespace

void init_flow(const CommandContext& ctx, const cli::InitArgs& args, ui::Prompter& prompter) {
    const auto& dir = ctx.velk_dir;
    std::vector<std::string> warnings;
    ui::println(ui::heading("ᚷ", "INIT — forge a fresh vault", ui::Rule::light54));

    stage("carving the vault skeleton");
    // --force is passed through, and the returned path is shown in the summary.
    const auto config_path = config_service::ensure_default(dir, args.force);
    storage::ensure(dir);
    for (const char* folder : {"snapshots", "logs", "cache", "temp", "plugins"}) fs::ensure_dir(dir / folder);
    // Scripts are exported only when a package snapshot already exists, so an init of an empty
    // vault writes none.
    if (std::filesystem::exists(dir / "packages.json")) export_service::export_scripts(dir, args.force);

    stage("validating the bindings");
    const auto status = self_install::install_status();
    // Checks that the name velk resolves on PATH, separately from the directory check below.
    if (!fs::command_exists("velk")) warnings.emplace_back("velk command is not available on current PATH");
    if (!status.dir_on_process_path) {
        warnings.push_back(
            fmt::format("current executable directory is missing from PATH: {}", shown(status.executable_dir)));
        // The warning is printed now so the question that follows has its reason on screen; it is
        // printed again in the summary.
        ui::println(warning_line(warnings.back()));
        offer_path(prompter, "Would you like to add the current executable directory to your User PATH?",
                   status.executable_dir);
    }
    // Warns only when neither the user PATH nor the machine PATH holds its default directory; the
    // offer adds the user directory.
    if (!status.user_path_has_default && !status.machine_path_has_default) {
        warnings.push_back(fmt::format("persistent PATH is missing default Velk install dirs: {} or {}",
                                       shown(status.user_default_dir), shown(status.machine_default_dir)));
        ui::println(warning_line(warnings.back()));
        offer_path(prompter,
                   fmt::format("Would you like to add the default Velk install directory to your User PATH? ({})",
                               shown(status.user_default_dir)),
                   status.user_default_dir);
    }

    stage("divining dependencies");
    if (!git_cli::resolve_git()) warnings.emplace_back("git is not installed or not discoverable");
    std::size_t forges = 0;
    // Counts installed managers; the count is shown as forges in the summary, and zero adds a
    // warning.
    for (const auto& manager : package_managers::probe_package_managers()) forges += manager.installed ? 1 : 0;
    if (forges == 0) warnings.emplace_back("no supported package managers were detected (winget/choco/scoop)");

    stage("checking the Durazer (GitHub)");
    check_github(dir, warnings);

    ui::println();
    ui::println(ui::success(
        fmt::format("vault forged at {}", ui::paint_data(shown(dir), ui::bold(Color::bright_yellow)))));
    const auto detail = [](std::string_view label, const std::string& value) {
        ui::println(fmt::format("    {} {}", ui::paint(label, ui::Style().with_dim()), value));
    };
    detail("config    ", ui::paint_data(shown(config_path), ui::fg(Color::cyan)));
    detail("executable", ui::paint_data(shown(status.executable), ui::fg(Color::cyan)));
    detail("ready     ", ui::paint(std::to_string(forges), ui::bold(Color::cyan)) + " forge(s) detected");
    // The summary ends with a pass line only when no warning was collected.
    if (warnings.empty()) {
        ui::println(ui::success("setup validation passed"));
    } else {
        for (const auto& warning : warnings) ui::println(warning_line(warning));
        ui::println(warning_line("setup completed with warnings"));
    }
    ui::println();
}

// The PATH questions go to the terminal without a check of their own: with
// standard error redirected they fail with the prompt's "not a terminal".
void run_init_command(CommandContext ctx, cli::InitArgs args) { init_flow(ctx, args, ui::terminal_prompter()); }

}  // namespace velk::commands
