/*
 * Handles `velk login` through the platform's device-code flow. login_flow returns early when
 * already connected and the token still works, unless --force or an interactive yes asks to switch
 * accounts. It then runs platform_service::login with hooks that show the code, open the browser
 * and run a spinner while waiting. After connecting, it records the auto-upload choice and can
 * upload the existing local snapshots.
 */
#include "commands/login.hpp"

#include <fmt/format.h>

#include <memory>
#include <optional>

#include "commands/push.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "services/config_service.hpp"
#include "ui/output.hpp"
#include "ui/progress.hpp"
#include "ui/style.hpp"
#include "utils/fs.hpp"

namespace velk::commands {
namespace {

using ui::Color;

std::string cyan(std::string_view text) { return ui::paint(text, ui::fg(Color::cyan)); }

// Already connected and the platform knows the token: the account's name
// for the greeting; none when the check fails for any reason.
std::optional<std::string> connected_account(const VelkConfig& config) {
    try {
        auto identity = platform_service::whoami(config);
        // Falls back from email to name, and then to the fixed text "your account".
        return identity.email ? *identity.email : identity.name ? *identity.name : "your account";
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> device_label() {
    // COMPUTERNAME is tried before HOSTNAME; with neither set, no device label is sent.
    if (auto name = platform::get_env("COMPUTERNAME")) return name;
    return platform::get_env("HOSTNAME");
}

}  // namespace

platform_service::LoginHooks terminal_login_hooks() {
    // The spinner lives in a shared optional so that the start_waiting and stop_waiting lambdas
    // act on the same bar.
    auto spinner = std::make_shared<std::optional<ui::ProgressBar>>();
    platform_service::LoginHooks hooks;
    hooks.show_code = [](const platform::DeviceCodeResponse& code) {
        ui::println();
        ui::println(ui::hint("Open this URL to approve the device:"));
        ui::println("      " + ui::paint_data(code.verification_uri_complete, ui::bold(Color::cyan)));
        ui::println(ui::note(fmt::format("Verification code: {}",
                                         ui::paint_data(code.user_code, ui::bold(Color::bright_yellow)))));
        ui::println();
    };
    hooks.open_browser = [](const std::string& url) {
        try {
            process::open_in_browser(url);
        } catch (const std::exception&) {
            // The address is on the screen; the login goes on without it.
        }
    };
    hooks.start_waiting = [spinner] {
        spinner->emplace(ui::ProgressBar::spinner("Waiting for approval in the browser…", std::chrono::milliseconds(90)));
    };
    hooks.stop_waiting = [spinner] {
        // When no spinner is running, nothing is cleared and the reset leaves the slot empty.
        if (*spinner) (*spinner)->finish_and_clear();
        spinner->reset();
    };
    return hooks;
}

void login_flow(const CommandContext& ctx, const cli::LoginArgs& args, ui::Prompter& prompter, bool interactive,
                platform_service::LoginHooks hooks) {
    if (!args.force && ctx.config.platform.connected()) {
        // When the check fails, whether from a bad token or an unreachable platform, the code goes
        // on to a fresh login without asking.
        if (auto account = connected_account(ctx.config)) {
            ui::println();
            ui::println(ui::success(
                fmt::format("Already connected as {}", ui::paint_data(*account, ui::bold(Color::bright_yellow)))));
            // A non-interactive run keeps the existing connection and ends here.
            if (!interactive || !prompter.confirm("Reconnect / switch account?", false)) {
                ui::println(ui::note(fmt::format("you're all set — {} to upload, {} to disconnect", cyan("velk sync"),
                                                 cyan("velk logout"))));
                ui::println();
                return;
            }
        }
    }

    const auto outcome =
        platform_service::login(ctx.velk_dir, args.url, device_label(), !args.no_browser, hooks);
    ui::println();
    const std::string url = ui::paint_data(outcome.url, ui::fg(Color::cyan));
    ui::println(ui::success(
        outcome.email
            ? fmt::format("Connected to {} as {}", url, ui::paint_data(*outcome.email, ui::bold(Color::bright_yellow)))
            : fmt::format("Connected to {}", url)));

    // --yes answers both this question and the upload question with yes.
    const bool auto_upload = args.auto_upload || args.yes ||
                             (interactive &&
                              prompter.confirm("Automatically upload each new snapshot to the platform?", true));
    platform_service::set_auto_upload(ctx.velk_dir, auto_upload);

    const bool push_existing =
        args.push_existing || args.yes || (interactive && prompter.confirm("Upload your existing local snapshots now?", true));
    if (push_existing) {
        // The configuration is loaded again because login has just rewritten it; ctx.config was
        // read before the login.
        const auto config = config_service::load(ctx.velk_dir);
        const auto summary = upload_history_with_bar(config, ctx.velk_dir);
        // A total of zero means there was nothing to upload, which is shown as a note rather than
        // as a result.
        ui::println(summary.total == 0 ? ui::note("no local snapshots to upload yet") : uploaded_line(summary));
    }

    ui::println();
    ui::println(auto_upload ? ui::hint(fmt::format("{} now pushes automatically; {} syncs on drift",
                                                   cyan("velk snapshot"), cyan("velk watch --follow")))
                            : ui::hint(fmt::format("run {} to upload snapshots",
                                                   ui::paint("velk push", ui::bold(Color::cyan)))));
    ui::println();
}

void run_login_command(CommandContext ctx, cli::LoginArgs args) {
    // Prompts need an interactive session, and --non-interactive turns them off.
    login_flow(ctx, args, ui::terminal_prompter(), fs::is_interactive() && !args.non_interactive,
               terminal_login_hooks());
}

}  // namespace velk::commands
