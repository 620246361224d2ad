/*
 * Turns a command line into velk's parse result and runs the chosen command, both through the row
 * table k_commands. parse builds the root grammar and leaves help, version and grammar errors to
 * cli::parse_command_line. It then converts the single matched subcommand. dispatch hands that
 * converted command back to the same table, which runs the row's handler.
 */
#include "main/command_table.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "model/version.hpp"

namespace velk::app {

// Only the two flags carry over and the realm name is fixed: `velk asgard --json` becomes the
// activate command with name asgard, non_interactive false and json true.
cli::ActivateArgs asgard_as_activate(const cli::AsgardArgs& args) {
    return cli::ActivateArgs{"asgard", args.non_interactive, args.json};
}

void run_asgard_command(CommandContext ctx, cli::AsgardArgs args) {
    dispatch(std::move(ctx), asgard_as_activate(args));
}

cli::Command build_cli_command() {
    cli::Command root("velk");
    root.with_about("Developer workstation snapshot and restore manager")
        .with_version(std::string(k_version))
        .with_arg(cli::Arg::value("velk_dir", "VELK_DIR")
                      .with_type(cli::ValueType::path)
                      .with_env("VELK_DIR")
                      .as_global());
    define_subcommands(root);
    return root;
}

void define_subcommands(cli::Command& root) { k_commands.define(root); }

Commands commands_from_matches(const cli::Matches& matches) { return k_commands.convert(matches); }

ParseOutcome parse(const std::vector<std::string>& args, const cli::EnvLookup& env) {
    const cli::Command root = build_cli_command();
    auto parsed = cli::parse_command_line(root, args, env);
    if (auto* exit = std::get_if<cli::ParseExit>(&parsed)) return std::move(*exit);
    const cli::Matches& matches = std::get<cli::Matches>(parsed);

    Cli cli;
    if (auto dir = matches.value("velk_dir")) cli.velk_dir = cli::to_path(*dir);
    if (!matches.subcommand) return cli;
    try {
        cli.command = commands_from_matches(*matches.subcommand);
    } catch (const cli::MatchError& error) {
        // The usage error names the command path that was matched, one level or two (e.g. config
        // github), so its text fits that command.
        std::vector<std::string> path{matches.subcommand->name};
        if (matches.subcommand->subcommand) path.push_back(matches.subcommand->subcommand->name);
        return cli::ParseExit{2, "", cli::usage_error_text(root, path, error.what())};
    }
    return cli;
}

void dispatch(CommandContext ctx, Commands command) {
    k_commands.run(std::move(ctx), std::move(command), not_in_this_build);
}

void not_in_this_build(std::string_view name) {
    throw Error(fmt::format("`velk {}` is not available in this build yet", name));
}

}  // namespace velk::app
