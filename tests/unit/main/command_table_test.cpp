/*
 * Checks velk's command-line parser, its help and error text, and command dispatch. Argument
 * lists, with "velk" put in front, go through parse along with a lookup into a fake environment
 * map. Each comes back either as a Cli (the --velk-dir folder plus the chosen command's argument
 * struct) or as a ParseExit carrying status, stdout and stderr. Table-driven tests cover accepted
 * lines and usage errors. Other tests walk the tree from build_cli_command, so its subcommand
 * order must match the order of alternatives in Commands. The last tests call dispatch and
 * command_table directly.
 */
#include "main/command_table.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/error.hpp"
#include "model/version.hpp"
#include "support/test_support.hpp"

namespace velk::app {
namespace {

using namespace cli;

using Env = std::map<std::string, std::string>;
using Argv = std::vector<std::string>;

// Only the map's variables are visible to the parser, so the real process environment cannot
// change an outcome.
ParseOutcome run(Argv argv, const Env& env = {}) {
    argv.insert(argv.begin(), "velk");
    return parse(argv, [&env](const std::string& name) { return test::lookup(env, name); });
}

std::string joined(const Argv& argv) { return test::joined("velk", argv); }

// If the line parses instead of exiting, the failure is recorded and a default ParseExit is
// returned, so the caller's checks still run.
ParseExit exit_of(const Argv& argv, const Env& env = {}) {
    auto outcome = run(argv, env);
    if (auto* exit = std::get_if<ParseExit>(&outcome)) return *exit;
    ADD_FAILURE() << joined(argv) << ": parsed, expected an exit";
    return {};
}

// Help and version output must exit 0 with nothing on stderr; the text returned is stdout.
std::string help_of(const Argv& argv, const Env& env = {}) {
    auto exit = exit_of(argv, env);
    EXPECT_EQ(exit.status, 0) << joined(argv) << "\n" << exit.err;
    EXPECT_EQ(exit.err, "");
    return exit.out;
}

struct ParseCase {
    Argv argv;
    Env env;
    Cli expected;
};

// Builds a case's expected Cli: the command, plus the folder that --velk-dir or VELK_DIR would
// give (none by default).
Cli with(Commands command, std::optional<std::filesystem::path> dir = std::nullopt) {
    return Cli{std::move(dir), std::move(command)};
}

// --velk-dir on the line beats VELK_DIR, and it may stand before, after or inside a subcommand. An
// empty VELK_DIR counts as unset. Repeated --only lists are split at commas and joined in order,
// so "git,env" then "path" gives git, env, path. After "--", a leading dash is a plain positional.
TEST(CliParse, CommandLinesBecomeArgumentStructs) {
    using RS = RestoreSection;
    // d is what --velk-dir D yields. The batmode and plugin rows use it to show who owns an
    // option. batmode --args takes values up to the next option without splitting commas, and
    // "--args=-x" takes just "-x", leaving work and app as positionals. For plugin run, --velk-dir
    // right after the name is velk's and a leading "--" is dropped. From the first plugin argument
    // on, everything (--velk-dir and --help included) goes to the plugin.
    const std::filesystem::path d = "D";
    // This is what `config github` gets with no flags and no GITHUB_TOKEN: only the branch has a
    // default, "main".
    const ConfigGithubArgs github_default{std::nullopt, "main", std::nullopt, false, false};
    // Environment values fill options (VELK_PLATFORM_URL for login, GITHUB_TOKEN for sync), but a
    // flag on the line wins, as with login --url and config github --token. Aliases parse to the
    // main command's struct: backup-online and sync-global to SyncArgs, dashboard to AllEyeArgs,
    // kill to FreeportArgs. Numbers accept a leading "+" and the full 64-bit range, so "+7" gives
    // 7 and 18446744073709551615 gives UINT64_MAX.
    const std::vector<ParseCase> cases = {
        {{}, {}, Cli{}},
        {{"--velk-dir", "D"}, {}, Cli{d, std::nullopt}},
        {{}, {{"VELK_DIR", "E"}}, Cli{std::filesystem::path("E"), std::nullopt}},
        {{}, {{"VELK_DIR", ""}}, Cli{}},
        {{"--velk-dir=D", "snapshot"}, {{"VELK_DIR", "E"}}, with(SnapshotArgs{}, d)},
        {{"snapshot", "--velk-dir", "D"}, {{"VELK_DIR", "E"}}, with(SnapshotArgs{}, d)},
        {{"config", "github", "--velk-dir", "D"}, {}, with(ConfigArgs{github_default}, d)},
        {{"config", "--velk-dir", "D", "github"}, {}, with(ConfigArgs{github_default}, d)},
        {{"snapshot", "--include-machine-env", "--tag=before migration", "--no-push"},
         {},
         with(SnapshotArgs{true, "before migration", false, true})},
        {{"snapshot", "--tag="}, {}, with(SnapshotArgs{false, "", false, false})},
        {{"restore"}, {}, with(RestoreArgs{})},
        {{"restore", "--only", "git,env", "--only", "path"},
         {},
         with(RestoreArgs{.only = {RS::git, RS::env, RS::path}})},
        {{"restore", "snap-1", "-i", "--managers=winget,scoop", "--managers", "npm", "--exclude", "Git.Git",
          "--continue-on-error", "--skip=ps-profile,vscode-settings,terminal", "--fail-fast", "--apply", "--json",
          "--bootstrap-managers"},
         {},
         with(RestoreArgs{"snap-1", true, true, true, {}, {RS::ps_profile, RS::vscode_settings, RS::terminal},
                          {"winget", "scoop", "npm"}, {"Git.Git"}, true, false, true, true})},
        {{"restore", "--", "-odd"}, {}, with(RestoreArgs{.snapshot = "-odd"})},
        {{"login"}, {}, with(LoginArgs{.url = "https://platform.velk.dev"})},
        {{"login"}, {{"VELK_PLATFORM_URL", "https://env.test"}}, with(LoginArgs{.url = "https://env.test"})},
        {{"login", "--url", "https://cli.test", "--yes", "--no-browser"},
         {{"VELK_PLATFORM_URL", "https://env.test"}},
         with(LoginArgs{"https://cli.test", false, true, false, false, true, false})},
        {{"sync"}, {{"GITHUB_TOKEN", "tok"}}, with(SyncArgs{.github_token = "tok", .branch = "main"})},
        {{"backup-online", "--branch", "dev"}, {}, with(SyncArgs{.branch = "dev"})},
        {{"sync-global", "--create-private-repo", "--github-repo", "vault", "--message", "m", "--remote", "origin"},
         {},
         with(SyncArgs{"origin", true, "vault", std::nullopt, "main", "m"})},
        {{"config", "github", "--token", "T"},
         {{"GITHUB_TOKEN", "E"}},
         with(ConfigArgs{ConfigGithubArgs{std::nullopt, "main", "T", false, false}})},
        {{"config", "platform", "--auto-upload"},
         {{"VELK_PLATFORM_URL", "https://u"}, {"VELK_PLATFORM_TOKEN", "velk_x"}},
         with(ConfigArgs{ConfigPlatformArgs{"https://u", "velk_x", true, false}})},
        {{"dashboard"}, {}, with(AllEyeArgs{})},
        {{"kill", "8080"}, {}, with(FreeportArgs{"8080", false})},
        {{"batmode", "add", "work", "C:\\Tools\\app.exe"}, {}, with(BatmodeArgs{BatmodeAddArgs{"work", "C:\\Tools\\app.exe", {}}})},
        {{"batmode", "add", "work", "app", "--args", "a", "b,c"}, {}, with(BatmodeArgs{BatmodeAddArgs{"work", "app", {"a", "b,c"}}})},
        {{"batmode", "add", "work", "app", "--args"}, {}, with(BatmodeArgs{BatmodeAddArgs{"work", "app", {}}})},
        {{"batmode", "add", "--args", "a", "--velk-dir", "D", "--args=-x", "work", "app"},
         {},
         with(BatmodeArgs{BatmodeAddArgs{"work", "app", {"a", "-x"}}}, d)},
        {{"batmode", "remove", "work"}, {}, with(BatmodeArgs{BatmodeRemoveArgs{"work", std::nullopt, false}})},
        {{"batmode", "remove", "work", "--index", "+7", "--all"}, {}, with(BatmodeArgs{BatmodeRemoveArgs{"work", 7, true}})},
        {{"batmode", "remove", "w", "--index=18446744073709551615"},
         {},
         with(BatmodeArgs{BatmodeRemoveArgs{"w", UINT64_MAX, false}})},
        {{"plugin", "run", "fmt", "--check", "-q"}, {}, with(PluginArgs{PluginRunArgs{"fmt", {"--check", "-q"}}})},
        {{"plugin", "run", "fmt", "--", "--help"}, {}, with(PluginArgs{PluginRunArgs{"fmt", {"--help"}}})},
        {{"plugin", "run", "fmt"}, {}, with(PluginArgs{PluginRunArgs{"fmt", {}}})},
        {{"plugin", "run", "fmt", "--velk-dir", "D", "--x", "--", "y", "-h"},
         {},
         with(PluginArgs{PluginRunArgs{"fmt", {"--x", "--", "y", "-h"}}}, d)},
        {{"plugin", "run", "fmt", "a", "--velk-dir", "D", "--help"},
         {},
         with(PluginArgs{PluginRunArgs{"fmt", {"a", "--velk-dir", "D", "--help"}}})},
        {{"plugin", "install", "./dir"}, {}, with(PluginArgs{PluginInstallArgs{"./dir"}})},
        {{"plugin", "enable", "x"}, {}, with(PluginArgs{PluginEnable{{"x"}}})},
        {{"plugin", "disable", "x"}, {}, with(PluginArgs{PluginDisable{{"x"}}})},
        {{"plugin", "remove", "x"}, {}, with(PluginArgs{PluginRemove{{"x"}}})},
        {{"watch"}, {}, with(WatchArgs{60, false, std::nullopt, false})},
        {{"watch", "--interval", "0"}, {}, with(WatchArgs{0, false, std::nullopt, false})},
        {{"watch", "--interval=+15", "--record", "r.jsonl", "--follow"},
         {},
         with(WatchArgs{15, true, std::filesystem::path("r.jsonl"), false})},
        {{"archive", "export", "abc", "--output", "out.tar.gz"},
         {},
         with(ArchiveArgs{ArchiveExportArgs{"abc", "out.tar.gz"}})},
        {{"archive", "extract", "in.tar.gz", "out"}, {}, with(ArchiveArgs{ArchiveExtractArgs{"in.tar.gz", "out"}})},
        {{"activate"}, {}, with(ActivateArgs{})},
        {{"activate", "work", "--non-interactive"}, {}, with(ActivateArgs{"work", true, false})},
        {{"asgard", "--json"}, {}, with(AsgardArgs{false, true})},
        {{"profile", "create"}, {}, with(ProfileArgs{ProfileCreateArgs{std::nullopt}})},
        {{"profile", "create", "--name", "w"}, {}, with(ProfileArgs{ProfileCreateArgs{"w"}})},
        {{"profile", "delete", "work", "--force"}, {}, with(ProfileArgs{ProfileDeleteArgs{"work", true}})},
        {{"profile", "export", "work", "--out", "w.tar.gz"},
         {},
         with(ProfileArgs{ProfileExportArgs{"work", std::filesystem::path("w.tar.gz")}})},
        {{"net"}, {}, with(NetArgs{false, ""})},
        {{"net", "--target", "a,b"}, {}, with(NetArgs{false, "a,b"})},
        {{"schedule", "enable"}, {}, with(ScheduleArgs{ScheduleEnableArgs{ScheduleFrequency::daily, "09:00", false}})},
        {{"schedule", "enable", "--interval", "hourly", "--time=22:30", "--push"},
         {},
         with(ScheduleArgs{ScheduleEnableArgs{ScheduleFrequency::hourly, "22:30", true}})},
    };
    // A row that exits instead of parsing reports its stderr, and the loop moves on, so one bad
    // row does not hide the rest.
    for (const auto& c : cases) {
        auto outcome = run(c.argv, c.env);
        const Cli* cli = std::get_if<Cli>(&outcome);
        if (!cli) {
            ADD_FAILURE() << joined(c.argv) << ": " << std::get<ParseExit>(outcome).err;
            continue;
        }
        EXPECT_TRUE(*cli == c.expected) << joined(c.argv);
    }
}

// Mentions are plain substrings looked up in stderr. env defaults to no variables at all.
struct ErrorCase {
    Argv argv;
    std::vector<std::string> mentions;  // each must appear in the error text
    Env env = {};
};

// Every usage error exits 2 with empty stdout, and stderr follows one layout: "error: ...", a
// blank line, the usage of the command reached, then the --help hint. Conflicts are named in the
// order the flags came, and choices are case-sensitive. "git," fails on its empty element. -5,
// 2^64 and a lone "+" are refused. An option after --interval is not taken as its value. A bare
// --token fails even when GITHUB_TOKEN is set.
TEST(CliParse, UsageErrorsGoToStderrWithStatus2) {
    const std::string sections =
        "[possible values: packages, extensions, git, env, path, terminal, ps-profile, vscode-settings]";
    const std::vector<ErrorCase> cases = {
        {{"snapshot", "--version"}, {"unexpected argument '--version'", "Usage: velk snapshot [OPTIONS]\n"}},
        {{"snapshot", "-V"}, {"unexpected argument '-V'"}},
        {{"nosuch"}, {"unrecognized subcommand 'nosuch'", "Usage: velk [OPTIONS] [COMMAND]"}},
        {{"config", "nosuch"}, {"unrecognized subcommand 'nosuch'", "Usage: velk config [OPTIONS] <COMMAND>"}},
        {{"config", "--velk-dir", "D"}, {"subcommand is required", "github, platform, show, help"}},
        {{"snapshot", "--push", "--no-push"}, {"'--push' cannot be used with '--no-push'"}},
        {{"snapshot", "--no-push", "--push"}, {"'--no-push' cannot be used with '--push'"}},
        {{"restore", "--only", "packages", "--skip", "git"}, {"'--only <ONLY>' cannot be used with '--skip <SKIP>'"}},
        {{"restore", "--skip", "git", "--only", "env", "--skip", "path"},
         {"'--skip <SKIP>' cannot be used with '--only <ONLY>'"}},
        {{"restore", "-i", "--non-interactive"}, {"'--interactive' cannot be used with '--non-interactive'"}},
        {{"restore", "--non-interactive", "-i"}, {"'--non-interactive' cannot be used with '--interactive'"}},
        {{"restore", "--only", "Git"}, {"invalid value 'Git' for '--only <ONLY>'", sections}},
        {{"restore", "--skip", "git,"}, {"invalid value '' for '--skip <SKIP>'"}},
        {{"restore", "a", "b"}, {"unexpected argument 'b' found"}},
        {{"push", "--all", "--all"}, {"'--all' cannot be used multiple times"}},
        {{"snapshot", "--tag", "a", "--tag=b"}, {"'--tag <TAG>' cannot be used multiple times"}},
        {{"--velk-dir", "a", "snapshot", "--velk-dir", "b"}, {"'--velk-dir <VELK_DIR>' cannot be used multiple times"}},
        {{"--velk-dir", ""}, {"a value is required for '--velk-dir <VELK_DIR>'"}},
        {{"snapshot", "--tag"}, {"a value is required for '--tag <TAG>' but none was supplied"}},
        {{"config", "github", "--token"}, {"a value is required for '--token <TOKEN>'"}, {{"GITHUB_TOKEN", "E"}}},
        {{"init", "--force=yes"}, {"unexpected value 'yes' for '--force'"}},
        {{"rollback"}, {"required arguments were not provided:\n  <SNAPSHOT_ID>", "Usage: velk rollback [OPTIONS] <SNAPSHOT_ID>"}},
        {{"batmode", "add", "work"}, {"required arguments were not provided:\n  <PATH>", "Usage: velk batmode add [OPTIONS] <PROFILE> <PATH>"}},
        {{"batmode", "add", "work", "app", "--args", "--verbose"}, {"unexpected argument '--verbose' found"}},
        {{"batmode", "remove", "work", "--index", "x"}, {"invalid value 'x' for '--index <INDEX>'"}},
        {{"batmode", "remove", "work", "--index", "18446744073709551616"}, {"'18446744073709551616'", "too large"}},
        {{"watch", "--interval", "-5"}, {"invalid value '-5' for '--interval <INTERVAL>'"}},
        {{"batmode", "remove", "w", "--index", "-1"}, {"invalid value '-1' for '--index <INDEX>'"}},
        {{"watch", "--interval", "--follow"}, {"a value is required for '--interval <INTERVAL>'"}},
        {{"watch", "--interval=-5"}, {"invalid value '-5' for '--interval <INTERVAL>'"}},
        {{"watch", "--interval", "+"}, {"invalid value '+'"}},
        {{"archive", "create", "one"}, {"<OUTPUT>"}},
        {{"archive", "export", "abc"}, {"--output <OUTPUT>", "Usage: velk archive export [OPTIONS] --output <OUTPUT> <SNAPSHOT>"}},
        {{"profile", "create", "work"}, {"unexpected argument 'work' found"}},
        {{"schedule", "enable", "--interval", "weekly"}, {"'weekly'", "[possible values: daily, hourly]"}},
        {{"schedule", "enable", "--interval", "Daily"}, {"'Daily'"}},
        {{"help", "nosuch"}, {"unrecognized subcommand 'nosuch'"}},
        {{"snapshot", "help"}, {"unexpected argument 'help' found"}},
    };
    for (const auto& c : cases) {
        auto exit = exit_of(c.argv, c.env);
        EXPECT_EQ(exit.status, 2) << joined(c.argv);
        EXPECT_EQ(exit.out, "") << joined(c.argv);
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(exit.err.rfind("error: ", 0), 0u) << joined(c.argv) << "\n" << exit.err;
        EXPECT_NE(exit.err.find("\n\nUsage: velk"), std::string::npos) << exit.err;
        EXPECT_TRUE(exit.err.ends_with("\n\nFor more information, try '--help'.\n")) << exit.err;
        for (const auto& mention : c.mentions)
            EXPECT_NE(exit.err.find(mention), std::string::npos) << joined(c.argv) << " lacks " << mention << "\n"
                                                                 << exit.err;
    }
}

// A GITHUB_TOKEN value holding a 0xff byte is rejected with status 2. The error names the
// variable, but the value, secret part included, never reaches stderr.
TEST(CliParse, ValuesFromTheEnvironmentAreCheckedButNeverEchoed) {
    auto exit = exit_of({"sync"}, {{"GITHUB_TOKEN", "ghp_secret\xff"}});
    EXPECT_EQ(exit.status, 2);
    EXPECT_NE(exit.err.find("GITHUB_TOKEN"), std::string::npos) << exit.err;
    EXPECT_EQ(exit.err.find("ghp_secret"), std::string::npos) << exit.err;
}

// -V ends parsing where it is met, so a later unknown subcommand is never reported. help, -h and
// --help print the same root text. For restore, an -h inside a bundle (-ih) or placed before an
// unknown flag still wins.
TEST(CliParse, HelpAndVersionGoToStdoutWithStatus0) {
    const std::string version = "velk " + std::string(k_version) + "\n";
    EXPECT_EQ(help_of({"--version"}), version);
    EXPECT_EQ(help_of({"-V"}), version);
    EXPECT_EQ(help_of({"--velk-dir", "D", "-V", "nosuch"}), version);

    const std::string root = help_of({"--help"});
    EXPECT_EQ(root.rfind("Developer workstation snapshot and restore manager\n\nUsage: velk [OPTIONS] [COMMAND]\n", 0), 0u)
        << root;
    EXPECT_EQ(help_of({"help"}), root);
    EXPECT_EQ(help_of({"-h"}), root);

    const std::string restore = help_of({"restore", "--help"});
    EXPECT_EQ(help_of({"help", "restore"}), restore);
    EXPECT_EQ(help_of({"restore", "-ih"}), restore);
    EXPECT_EQ(help_of({"restore", "--only", "git", "-h", "--bogus"}), restore);

    const std::string github = help_of({"config", "github", "--help"});
    EXPECT_EQ(help_of({"config", "help", "github"}), github);
    EXPECT_EQ(help_of({"help", "config", "github"}), github);
    EXPECT_NE(github.find("Usage: velk config github [OPTIONS]"), std::string::npos) << github;

    // -h directly after the plugin's name is velk's own; later it belongs to the plugin.
    EXPECT_NE(help_of({"plugin", "run", "fmt", "--help"}).find("Usage: velk plugin run [OPTIONS] <NAME> [ARGS]..."),
              std::string::npos);
}

// A group given with no subcommand exits 2 and puts exactly its own --help text on stderr.
// argv.back() is the group name, which also holds for the row with --velk-dir in front.
TEST(CliParse, GroupCommandAloneShowsItsHelpOnStderr) {
    for (const Argv& argv : std::vector<Argv>{{"config"}, {"profile"}, {"schedule"}, {"plugin"}, {"batmode"},
                                              {"archive"}, {"--velk-dir", "D", "config"}}) {
        auto exit = exit_of(argv);
        EXPECT_EQ(exit.status, 2) << joined(argv);
        EXPECT_EQ(exit.out, "");
        const std::string name = argv.back();
        EXPECT_EQ(exit.err, help_of({name, "--help"})) << joined(argv);
    }
}

// Parses a minimal line for every command and, for groups, every subcommand. It checks that the
// Cli's variant index equals k, the position in build_cli_command's list, and that the inner index
// equals j. So the tree's order must match the order of alternatives in Commands and in each
// group's inner variant.
TEST(CliParse, EveryCommandDispatchesToItsOwnAlternative) {
    const Command root = build_cli_command();
    // The root must have exactly one subcommand per alternative of Commands.
    ASSERT_EQ(root.subcommands.size(), std::variant_size_v<Commands>);
    // Each required argument gets the value "x", preceded by "--" plus its long name when it is an
    // option.
    auto minimal = [](const Command& command) {
        Argv argv;
        for (const auto& arg : command.args) {
            if (!arg.required) continue;
            if (arg.is_option()) argv.push_back("--" + arg.long_name);
            argv.push_back("x");
        }
        return argv;
    };
    // Alternatives whose struct has a `command` member with index() are groups and give that inner
    // index. Every other alternative gives variant_npos.
    auto inner_index = [](const Commands& commands) {
        return std::visit(
            [](const auto& args) -> size_t {
                if constexpr (requires { args.command.index(); })
                    return args.command.index();
                else
                    return std::variant_npos;
            },
            commands);
    };
    for (size_t k = 0; k < root.subcommands.size(); ++k) {
        const Command& command = root.subcommands[k];
        // A leaf command runs once, as itself; a group runs once per subcommand.
        const size_t inner_count = command.subcommands.empty() ? 1 : command.subcommands.size();
        for (size_t j = 0; j < inner_count; ++j) {
            Argv argv{command.name};
            const Command& target = command.subcommands.empty() ? command : command.subcommands[j];
            if (!command.subcommands.empty()) argv.push_back(target.name);
            for (auto& a : minimal(target)) argv.push_back(a);
            auto outcome = run(argv);
            const Cli* cli = std::get_if<Cli>(&outcome);
            // Stops at the first line that fails to parse or that parses with no command.
            ASSERT_TRUE(cli && cli->command) << joined(argv);
            EXPECT_EQ(cli->command->index(), k) << joined(argv);
            if (!command.subcommands.empty()) {
                EXPECT_EQ(inner_index(*cli->command), j) << joined(argv);
            }
        }
    }
}

// Each command's line "\n  name " must come after the previous one, so help follows the tree
// order, with the built-in help entry after them all. The alias notes, the env note on --velk-dir
// and -V must appear as well.
TEST(CliHelp, RootListsEveryCommandInOrderWithAliases) {
    const std::string help = help_of({"--help"});
    const Command root = build_cli_command();
    size_t last = 0;
    for (const auto& command : root.subcommands) {
        size_t at = help.find("\n  " + command.name + " ");
        ASSERT_NE(at, std::string::npos) << command.name;
        EXPECT_GT(at, last) << command.name;
        last = at;
    }
    EXPECT_GT(help.find("\n  help "), last);
    for (const char* line : {"[aliases: backup, backup-online, sync-online, sync-global]", "[aliases: dashboard]",
                             "[aliases: kill]", "Hliðskjálf — interactive overview from the high seat",
                             "--velk-dir <VELK_DIR>  [env: VELK_DIR]", "-V, --version"})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
}

// Secret-looking environment values are set while help is rendered, and none of them may appear;
// [env: NAME] notes and defaults do appear. Subcommand help never shows --version. restore omits
// continue-on-error, even though the table test shows it still parses.
TEST(CliHelp, ShowsEnvironmentNamesDefaultsAndChoicesButNoValuesOrHiddenOptions) {
    const Env secrets = {{"GITHUB_TOKEN", "ghp_topsecret"},
                         {"VELK_DIR", "/secret/vault"},
                         {"VELK_PLATFORM_TOKEN", "velk_topsecret"},
                         {"VELK_PLATFORM_URL", "https://secret.test"}};
    const std::string sync = help_of({"sync", "--help"}, secrets);
    const std::string platform = help_of({"config", "platform", "--help"}, secrets);
    const std::string login = help_of({"login", "--help"}, secrets);
    for (const auto& text : {sync, platform, login}) {
        for (const auto& [name, value] : secrets) EXPECT_EQ(text.find(value), std::string::npos) << text;
        EXPECT_NE(text.find("[env: VELK_DIR]"), std::string::npos) << text;
        EXPECT_EQ(text.find("--version"), std::string::npos) << text;
    }
    EXPECT_NE(sync.find("--github-token <GITHUB_TOKEN>  [env: GITHUB_TOKEN]"), std::string::npos) << sync;
    EXPECT_NE(sync.find("[default: main]"), std::string::npos) << sync;
    EXPECT_NE(platform.find("[env: VELK_PLATFORM_TOKEN]"), std::string::npos) << platform;
    EXPECT_NE(login.find("[env: VELK_PLATFORM_URL] [default: https://platform.velk.dev]"), std::string::npos)
        << login;

    const std::string restore = help_of({"restore", "--help"});
    EXPECT_EQ(restore.find("continue-on-error"), std::string::npos) << restore;
    EXPECT_NE(restore.find("-i, --interactive"), std::string::npos) << restore;
    EXPECT_NE(restore.find("[SNAPSHOT]"), std::string::npos) << restore;
    EXPECT_NE(restore.find("[possible values: packages, extensions, git, env, path, terminal, ps-profile, "
                           "vscode-settings]"),
              std::string::npos)
        << restore;

    const std::string enable = help_of({"schedule", "enable", "--help"});
    EXPECT_NE(enable.find("[default: daily] [possible values: daily, hourly]"), std::string::npos) << enable;
    EXPECT_NE(help_of({"freeport", "--help"}).find("Usage: velk freeport [OPTIONS] <PORT|PID>"), std::string::npos);
    EXPECT_NE(help_of({"batmode", "add", "--help"}).find("--args [<ARGS>...]"), std::string::npos);
}

// Dispatches with the default config and returns the Error's message, or "no error". Other
// exception types pass straight through.
std::string failure_of(Commands command, const std::filesystem::path& velk_dir = "unused") {
    try {
        dispatch(CommandContext{VelkConfig::defaults(), velk_dir}, std::move(command));
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// asgard_as_activate copies both flags, in order, into an ActivateArgs named "asgard", and
// dispatching either struct fails the same way.
TEST(DispatchTest, AsgardGoesToTheActivateHandlerNamedAsgard) {
    EXPECT_EQ(asgard_as_activate(AsgardArgs{false, true}), (ActivateArgs{"asgard", false, true}));
    EXPECT_EQ(asgard_as_activate(AsgardArgs{true, false}), (ActivateArgs{"asgard", true, false}));
    // Without a terminal to ask on: both fail alike, in a store of their own.
    test::TempDir dir;
    EXPECT_EQ(failure_of(AsgardArgs{true, true}, dir.path()), failure_of(ActivateArgs{"asgard", true, true}, dir.path()));
    EXPECT_EQ(failure_of(AsgardArgs{true, false}, dir.path()),
              "interactive selector requires a TTY; pass a profile name or drop --non-interactive");
}

// The fallback not_in_this_build throws a message built from the row's name, here "later".
TEST(DispatchTest, CommandsWithoutAHandlerFailNamingThemselves) {
    // A row of its own: every row of velk's table may have its handler.
    struct LaterArgs {};
    constexpr auto table = command_table<CommandContext>(row<LaterArgs>("later", "Not built yet"));
    std::string message = "no error";
    try {
        table.run(CommandContext{VelkConfig::defaults(), "unused"}, LaterArgs{}, not_in_this_build);
    } catch (const Error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "`velk later` is not available in this build yet");
}

}  // namespace
}  // namespace velk::app
