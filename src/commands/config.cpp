/*
 * Handles `velk config` and its three subcommands: show, github and platform. config_flow picks
 * the subcommand from the argument variant. Each setting is taken from its option first, then from
 * a prompt when interactive, and otherwise the command fails with the option's own error text. The
 * github path checks the token against the GitHub API before storing anything, then saves the
 * token under a key derived from the URL, writes the repository and sync settings, and can
 * initialize and push the snapshot repository. The platform path checks the token through the
 * platform's identity call before it stores the login and the auto-upload choice.
 */
#include "commands/config.hpp"

#include <fmt/format.h>

#include <functional>

#include "commands/sync.hpp"
#include "integrations/hosted_platform.hpp"
#include "base/text.hpp"
#include "integrations/token_store.hpp"
#include "base/error.hpp"
#include "model/record_json.hpp"
#include "services/config_service.hpp"
#include "services/platform_service.hpp"
#include "services/sync_service.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"
#include "utils/fs.hpp"
#include "base/overloaded.hpp"
#include "base/utf8.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// The option's value, else (interactive) the answer to `ask`, else the error.
std::string given_or_asked(const std::optional<std::string>& option, bool interactive,
                           const std::function<std::string()>& ask, const char* missing) {
    // An option given on the command line wins even in an interactive session, so the prompt is
    // only a fallback.
    if (option) return *option;
    if (interactive) return ask();
    // Reached only when the session is non-interactive and no option was given; the `missing` text
    // becomes the command's error.
    throw Error(missing);
}

std::string cyan(std::string_view text) { return ui::paint_data(text, ui::fg(Color::cyan)); }

void show(const CommandContext& ctx, const cli::ConfigShowArgs& args) {
    // Reads the configuration from the velk directory instead of ctx.config, so show prints what
    // is on disk at this moment.
    const VelkConfig config = config_service::load(ctx.velk_dir);
    if (args.json) {
        // The JSON form prints only the configuration and skips the platform identity check below.
        ui::println(record::to_json_pretty(config));
        return;
    }
    ui::println(ui::heading("ᛏ", "CONFIG — runes carved into the vault", ui::Rule::light54));
    // Control characters in values are escaped, but newlines are kept so the YAML keeps its line
    // structure.
    ui::println(text::escape_controls(config.to_yaml(), text::Newlines::keep));
    // The platform is queried only when it is connected; otherwise the output ends after the YAML.
    if (!config.platform.connected()) return;
    try {
        const auto identity = platform_service::whoami(config);
        // The label falls back from name to email to userId, and finally to "unknown".
        const std::string label = identity.name.value_or(identity.email.value_or(identity.userId.value_or("unknown")));
        ui::println(ui::success(
            fmt::format("platform: connected as {}", ui::paint_data(label, ui::fg(Color::bright_yellow)))));
    } catch (const std::exception&) {
        ui::println(ui::warning(fmt::format("platform: token invalid or unreachable (run {})",
                                            ui::paint("velk login", ui::fg(Color::cyan)))));
    }
}

void github(const CommandContext& ctx, const cli::ConfigGithubArgs& args, ui::Prompter& prompter, bool interactive,
            std::string_view github_api) {
    VelkConfig config = config_service::load(ctx.velk_dir);
    const std::string url = given_or_asked(args.repo, interactive, [&] { return prompter.text({"GitHub repository URL"}); },
                                           "--repo is required in non-interactive mode");
    std::string branch = args.branch;
    // Only a branch equal to "main" is asked for again, with the saved branch offered as the
    // default; any other --branch value stands as given.
    if (args.branch == "main" && interactive) branch = prompter.text({"Branch", config.github.branch});
    const std::string token = given_or_asked(args.token, interactive, [&] { return prompter.hidden("GitHub token"); },
                                             "--token or GITHUB_TOKEN is required in non-interactive mode");

    // If this call throws, nothing has been stored yet: the token store and the config file are
    // both untouched.
    const github::GitHubUser user = github::current_user(token, github_api);
    const std::string key = github_token_key(url);
    token_store::store_token(key, token);

    // The URL and branch go into both the github and the sync sections, so later syncs use the
    // same remote.
    config.github.repository_url = url;
    config.github.branch = branch;
    config.github.token_key = key;
    config.sync.remote = url;
    config.sync.branch = branch;
    // The configuration is saved before the optional repository setup and push, so a failure in
    // either still leaves it written.
    config_service::save(ctx.velk_dir, config);

    // Repository setup is offered only interactively and defaults to yes.
    if (interactive && prompter.confirm("Initialize local snapshot git repository now?", true)) {
        with_context("failed to initialize snapshot git repository",
                     [&] { sync_service::ensure_repo(url, ctx.velk_dir, branch); });
    }
    // --sync-now pushes without asking; otherwise only an interactive yes pushes, and the default
    // is no.
    const bool push = args.sync_now || (interactive && prompter.confirm("Push current Velk state to GitHub now?", false));
    if (push) {
        sync_service::SyncOptions options;
        options.remote = url;
        options.message = "Configure GitHub sync";
        options.dir = ctx.velk_dir;
        options.branch = branch;
        options.github_api = std::string(github_api);
        // A failing sync is rethrown with this context text, naming the step that failed.
        const auto outcome = with_context("failed to push Velk state after GitHub configuration",
                                          [&] { return sync_service::sync(options); });
        print_sync_outcome(outcome, branch);
    }

    ui::println();
    ui::println(ui::success(fmt::format("Durazer raised — connected as {}",
                                        ui::paint_data(user.login, ui::bold(Color::bright_yellow)))));
    ui::println(fmt::format("    {}  {}", ui::paint("repo  ", ui::Style().with_dim()), cyan(url)));
    ui::println(fmt::format("    {}  {}", ui::paint("branch", ui::Style().with_dim()), cyan(branch)));
    // The closing line depends on whether the push ran in this command.
    if (push) {
        ui::println(ui::success("initial backup pushed across the Durazer"));
    } else {
        ui::println(ui::hint(fmt::format("run {} (or {}) to cross the Durazer",
                                         ui::paint("velk sync", ui::bold(Color::cyan)),
                                         ui::paint("velk backup", ui::fg(Color::cyan)))));
    }
    ui::println();
}

void platform(const CommandContext& ctx, const cli::ConfigPlatformArgs& args, ui::Prompter& prompter,
              bool interactive) {
    const std::string url = given_or_asked(args.url, interactive, [&] { return prompter.text({"Platform URL"}); },
                                           "--url is required in non-interactive mode");
    const std::string token =
        given_or_asked(args.token, interactive, [&] { return prompter.hidden("Platform API token (velk_...)"); },
                       "--token or VELK_PLATFORM_TOKEN is required in non-interactive mode");
    const auto client = platform::http_client(url);
    // The token is checked before store_login, so a token the platform rejects leaves nothing
    // stored.
    const auto identity =
        with_context("could not verify the token with the platform", [&] { return platform::me(client, token); });
    platform_service::store_login(ctx.velk_dir, url, token);
    // Interactively, the default is yes. Without a terminal, only --auto-upload turns it on. The
    // result is written either way, so a non-interactive run without the flag switches auto-upload
    // off.
    const bool auto_upload =
        args.auto_upload ||
        (interactive && prompter.confirm("Automatically upload each new snapshot to the platform?", true));
    platform_service::set_auto_upload(ctx.velk_dir, auto_upload);

    ui::println();
    // Shows the account's email, or the platform URL when the identity has no email.
    const std::string who =
        identity.email ? ui::paint_data(*identity.email, ui::bold(Color::bright_yellow)) : cyan(url);
    ui::println(ui::success(fmt::format("Platform connected — {}", who)));
    ui::println();
}

}  // namespace

std::string github_token_key(const std::string& url) {
    // Trimming and lower-casing let URLs that differ only in letter case or surrounding spaces
    // share one stored token.
    return fmt::format("github:{}", text::ascii_lower(utf8::trim(url)));
}

void config_flow(const CommandContext& ctx, const cli::ConfigArgs& args, ui::Prompter& prompter, bool interactive,
                 std::string_view github_api) {
    // Each subcommand's own --non-interactive flag can only turn prompts off, never on.
    std::visit(Overloaded{
                   [&](const cli::ConfigShowArgs& a) { show(ctx, a); },
                   [&](const cli::ConfigGithubArgs& a) { github(ctx, a, prompter, interactive && !a.non_interactive, github_api); },
                   [&](const cli::ConfigPlatformArgs& a) { platform(ctx, a, prompter, interactive && !a.non_interactive); },
               },
               args.command);
}

void run_config_command(CommandContext ctx, cli::ConfigArgs args) {
    // Prompts are allowed only when fs::is_interactive reports an interactive session.
    config_flow(ctx, args, ui::terminal_prompter(), fs::is_interactive());
}

}  // namespace velk::commands
