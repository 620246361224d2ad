/*
 * Declares the compile-time command table and the parse and dispatch entry points built on it. A
 * row adds its arguments to its subcommand through a grammar lambda and reads the same argument
 * names back through a conversion lambda, so both lambdas of a row must agree on every name. A
 * group nests rows as its own subcommands under one handled_by. build_cli_command puts the table's
 * grammar under the root command, parse converts the one matched subcommand into Commands, and
 * dispatch moves the CommandContext and that value into the row's handler.
 */
#pragma once
// velk's commands, one row each, in the order of the help listing (which is
// also the index of the Commands variant). A row names the command and holds
// its one-line help, its grammar, the conversion of its matches into its
// argument struct (cli/args.hpp) and, with `handled_by`, its handler (one file
// per command in src/commands); a row without a handler fails with "is not
// available in this build yet". Adding a command is a row here, its struct
// and its handler file.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/args.hpp"
#include "cli/grammar.hpp"
#include "cli/parser.hpp"
#include "cli/table.hpp"
#include "commands/activate.hpp"
#include "commands/archive.hpp"
#include "commands/batmode.hpp"
#include "commands/config.hpp"
#include "commands/context.hpp"
#include "commands/diff.hpp"
#include "commands/doctor.hpp"
#include "commands/export.hpp"
#include "commands/history.hpp"
#include "commands/init.hpp"
#include "commands/login.hpp"
#include "commands/net.hpp"
#include "commands/logout.hpp"
#include "commands/plugin.hpp"
#include "commands/ports.hpp"
#include "commands/profile.hpp"
#include "commands/ps.hpp"
#include "commands/push.hpp"
#include "commands/restore.hpp"
#include "commands/rollback.hpp"
#include "commands/rud_eri.hpp"
#include "commands/schedule.hpp"
#include "commands/snapshot.hpp"
#include "commands/sync.hpp"
#include "commands/update.hpp"
#include "commands/watch.hpp"

namespace velk::app {

// `velk asgard` is `velk activate asgard` with the same two flags.
cli::ActivateArgs asgard_as_activate(const cli::AsgardArgs& args);
// Runs the row of `activate` with asgard_as_activate(args).
void run_asgard_command(CommandContext ctx, cli::AsgardArgs args);

namespace rows {

using namespace cli;

// Rows with neither lambda (logout, ps, deactivate, schedule disable and status) take no
// arguments, and rud-eri adds only an alias and ignores its matches. Argument names are written
// with underscores here, while the help texts spell the flags with dashes, as in --velk-dir and
// --create-private-repo; the conversions read the underscore names. Aliases such as dashboard,
// kill and backup reach the same row and handler as the main name.
inline constexpr auto k_commands = command_table<CommandContext>(
    row<AllEyeArgs>(
        "rud-eri", "Hliðskjálf — interactive overview from the high seat",
        [](Command& c) { c.with_alias("dashboard"); }, [](const Matches&) { return AllEyeArgs{}; })
        .handled_by(commands::run_all_eye_command),

    row<InitArgs>(
        "init", "Forge a fresh vault at ~/.velk (or --velk-dir)", [](Command& c) { c.with_arg(Arg::flag("force")); },
        [](const Matches& m) { return InitArgs{m.flag("force")}; })
        .handled_by(commands::run_init_command),

    group<ConfigArgs>(
        "config", "Configure the Durazer (GitHub) and view local config",
        row<ConfigGithubArgs>(
            "github", "",
            [](Command& c) {
                // branch has the default main, which is why the conversion can read it with
                // required_value; repo has no default and stays optional, and token falls back to
                // the GITHUB_TOKEN environment variable.
                c.with_arg(Arg::value("repo", "REPO"))
                    .with_arg(Arg::value("branch", "BRANCH").with_default("main"))
                    .with_arg(Arg::value("token", "TOKEN").with_env("GITHUB_TOKEN"))
                    .with_arg(Arg::flag("non_interactive"))
                    .with_arg(Arg::flag("sync_now").with_help(
                        "Immediately commit and push current Velk state after saving GitHub config."));
            },
            [](const Matches& m) {
                // The braces fill ConfigGithubArgs in field order, so a field added to that struct
                // needs its place in this list too; the same holds for every conversion in the
                // table.
                return ConfigGithubArgs{m.value("repo"), m.required_value("branch"), m.value("token"),
                                        m.flag("non_interactive"), m.flag("sync_now")};
            }),
        row<ConfigPlatformArgs>(
            "platform", "",
            [](Command& c) {
                // Both values can come from VELK_PLATFORM_URL and VELK_PLATFORM_TOKEN, so a
                // headless run can configure the platform without passing either flag.
                c.with_arg(Arg::value("url", "URL")
                               .with_env("VELK_PLATFORM_URL")
                               .with_help("Platform URL, e.g. https://velk.example.com"))
                    .with_arg(Arg::value("token", "TOKEN")
                                  .with_env("VELK_PLATFORM_TOKEN")
                                  .with_help("API token (velk_...). Prefer `velk login`; this is for CI/headless "
                                             "setups"))
                    .with_arg(Arg::flag("auto_upload").with_help("Enable automatic upload after each snapshot"))
                    .with_arg(Arg::flag("non_interactive"));
            },
            [](const Matches& m) {
                // url and token stay optional here: with neither the flag nor the environment
                // variable set, they arrive as none.
                return ConfigPlatformArgs{m.value("url"), m.value("token"), m.flag("auto_upload"),
                                          m.flag("non_interactive")};
            }),
        row<ConfigShowArgs>(
            "show", "", [](Command& c) { c.with_arg(json_flag()); },
            [](const Matches& m) { return ConfigShowArgs{m.flag("json")}; }))
        .handled_by(commands::run_config_command),

    row<LoginArgs>(
        "login", "Bind this realm to an Velk Platform account (browser login)",
        [](Command& c) {
            // url takes the flag, then VELK_PLATFORM_URL, then k_default_platform_url, so it ends
            // up with a value even when the user gives none.
            c.with_arg(Arg::value("url", "URL")
                           .with_env("VELK_PLATFORM_URL")
                           .with_default(k_default_platform_url)
                           .with_help("Platform URL. Defaults to the hosted Velk Platform; override for self-hosted"))
                .with_arg(Arg::flag("force").with_help("Re-run the login flow even if already connected"))
                .with_arg(Arg::flag("no_browser").with_help("Print the verification URL instead of opening a browser"))
                .with_arg(Arg::flag("auto_upload").with_help("Enable auto-upload after connecting without prompting"))
                .with_arg(Arg::flag("push_existing")
                              .with_help("Upload all existing local snapshots after connecting without prompting"))
                .with_arg(Arg::flag("yes").with_help("Assume \"yes\" to the post-login consent prompts"))
                .with_arg(Arg::flag("non_interactive").with_help("Skip interactive prompts (requires --url)"));
        },
        [](const Matches& m) {
            // required_value("url") relies on the default above; the six flags follow in LoginArgs
            // field order, each false when absent.
            return LoginArgs{m.required_value("url"), m.flag("force"),         m.flag("no_browser"),
                             m.flag("auto_upload"),   m.flag("push_existing"), m.flag("yes"),
                             m.flag("non_interactive")};
        })
        .handled_by(commands::run_login_command),

    row<LogoutArgs>("logout", "Sever the binding to the Velk Platform on this machine")
        .handled_by(commands::run_logout_command),

    row<PushArgs>(
        "push", "Send runes across to the Velk Platform (upload snapshots)",
        [](Command& c) {
            // Without --all the handler gets false and, per the help text, uploads only the latest
            // snapshot.
            c.with_arg(Arg::flag("all").with_help("Upload every snapshot in local history, not just the latest"));
        },
        [](const Matches& m) { return PushArgs{m.flag("all")}; })
        .handled_by(commands::run_push_command),

    row<SnapshotArgs>(
        "snapshot", "Capture this realm into a rune (snapshot) in the vault",
        [](Command& c) {
            // no_push conflicts with push, so a command line giving both is a usage error. Giving
            // neither passes two false flags and leaves the upload choice to the handler and the
            // auto-upload setting.
            c.with_arg(Arg::flag("include_machine_env"))
                .with_arg(Arg::value("tag", "TAG").with_help(
                    "Optional human-readable tag for this snapshot (e.g. \"prod\", \"before-migration\")"))
                .with_arg(Arg::flag("push").with_help(
                    "Upload this snapshot to the platform after capture (even if auto-upload is off)"))
                .with_arg(Arg::flag("no_push")
                              .conflicting_with("push")
                              .with_help("Do not upload this snapshot, even if auto-upload is enabled"));
        },
        [](const Matches& m) {
            // tag is optional and passed on as given; nothing in this conversion checks its form.
            return SnapshotArgs{m.flag("include_machine_env"), m.value("tag"), m.flag("push"), m.flag("no_push")};
        })
        .handled_by(commands::run_snapshot_command),

    row<RestoreArgs>(
        "restore", "Bind this realm to the vault — preview by default, `--apply` to execute",
        [](Command& c) {
            // The same list of section names is the allowed choices for both --only and --skip, so
            // a name outside k_restore_section_names is rejected by the grammar before conversion.
            const auto sections = names_of(k_restore_section_names);
            // snapshot is optional: when it is omitted the conversion passes none, and per the
            // help the handler then restores from the current vault.
            c.with_arg(Arg::positional("snapshot", "SNAPSHOT")
                           .with_help("Snapshot to restore: a local history id/tag, or (if not found locally) a "
                                      "snapshot id hosted on the Velk Platform. Omit to restore from the current "
                                      "vault (the last `velk snapshot`)"))
                .with_arg(
                    Arg::flag("apply").with_help("Execute the plan. Without this flag Velk prints the plan only."))
                .with_arg(Arg::flag("fail_fast").with_help(
                    "Stop at the first failed package install. By default Velk keeps going and collects every "
                    "failure into the end-of-run report"))
                .with_arg(Arg::flag("continue_on_error")
                              .with_help("Deprecated: continuing is now the default. Kept for compatibility")
                              .as_hidden())
                .with_arg(Arg::list("only", "ONLY")
                              .with_choices(sections)
                              .conflicting_with("skip")
                              .with_help("Restore only these sections (comma-separated): "
                                         "packages,extensions,git,env,path. Overrides config — `--only git` "
                                         "restores git even if disabled in config.yaml"))
                .with_arg(Arg::list("skip", "SKIP")
                              .with_choices(sections)
                              .with_help("Skip these sections (comma-separated): packages,extensions,git,env,path"))
                .with_arg(Arg::list("managers", "MANAGERS")
                              .with_help("Restrict package restore to these managers (comma-separated, e.g. "
                                         "winget,scoop,npm). Overrides config.restore.package_managers"))
                .with_arg(Arg::list("exclude", "EXCLUDE")
                              .with_help("Package ids to exclude (comma-separated, case-insensitive)"))
                .with_arg(Arg::flag("interactive")
                              .with_short('i')
                              .conflicting_with("non_interactive")
                              .with_help("Pick sections and managers interactively, then confirm before applying"))
                .with_arg(Arg::flag("non_interactive")
                              .with_help("Never prompt (CI-safe). Missing managers go straight to the manual list"))
                .with_arg(json_flag("Print the plan (dry-run) or the full report (--apply) as JSON"))
                .with_arg(Arg::flag("bootstrap_managers")
                              .with_help("Install missing package managers automatically before restoring their "
                                         "packages"));
        },
        [](const Matches& m) {
            // only and skip go through restore_sections instead of m.values, while managers and
            // exclude stay plain string lists. continue_on_error is hidden from help yet still
            // parsed and passed on. Because only conflicts with skip and interactive conflicts
            // with non_interactive, at most one of each pair arrives set.
            return RestoreArgs{m.value("snapshot"),
                               m.flag("apply"),
                               m.flag("fail_fast"),
                               m.flag("continue_on_error"),
                               restore_sections(m, "only"),
                               restore_sections(m, "skip"),
                               m.values("managers"),
                               m.values("exclude"),
                               m.flag("interactive"),
                               m.flag("non_interactive"),
                               m.flag("json"),
                               m.flag("bootstrap_managers")};
        })
        .handled_by(commands::run_restore_command),

    row<SyncArgs>(
        "sync", "Cross the Durazer — commit and push runes to GitHub",
        [](Command& c) {
            // The four aliases reach this same row, so `velk backup` and `velk sync` parse and run
            // the same way. branch defaults to main, and github_token falls back to GITHUB_TOKEN,
            // the variable that config github also reads.
            c.with_alias("backup")
                .with_alias("backup-online")
                .with_alias("sync-online")
                .with_alias("sync-global")
                .with_arg(Arg::value("remote", "REMOTE"))
                .with_arg(Arg::flag("create_private_repo")
                              .with_help("Create a GitHub repository before pushing, using GITHUB_TOKEN or "
                                         "--github-token."))
                .with_arg(Arg::value("github_repo", "NAME")
                              .with_help("Repository name to create when --create-private-repo is used."))
                .with_arg(Arg::value("github_token", "GITHUB_TOKEN").with_env("GITHUB_TOKEN"))
                .with_arg(Arg::value("branch", "BRANCH").with_default("main"))
                .with_arg(Arg::value("message", "MESSAGE"));
        },
        [](const Matches& m) {
            // create_private_repo and github_repo are read independently of each other, and branch
            // can use required_value because of its default.
            return SyncArgs{m.value("remote"),       m.flag("create_private_repo"), m.value("github_repo"),
                            m.value("github_token"), m.required_value("branch"),    m.value("message")};
        })
        .handled_by(commands::run_sync_command),

    row<UpdateArgs>(
        "update", "Renew Vedudoz — check for and install Velk updates",
        [](Command& c) {
            // With --check the handler gets true and, per its help, only reports whether an update
            // exists.
            c.with_arg(Arg::flag("check").with_help("Only check if an update is available without installing it."));
        },
        [](const Matches& m) { return UpdateArgs{m.flag("check")}; })
        .handled_by(commands::run_update_command),

    row<DoctorArgs>(
        "doctor", "Eir's gaze — diagnose broken paths, missing tools, conflicts",
        [](Command& c) { c.with_arg(json_flag()); }, [](const Matches& m) { return DoctorArgs{m.flag("json")}; })
        .handled_by(commands::run_doctor_command),

    row<DiffArgs>(
        "diff", "Drift between this realm and the vault", [](Command& c) { c.with_arg(json_flag()); },
        [](const Matches& m) { return DiffArgs{m.flag("json")}; })
        .handled_by(commands::run_diff_command),

    row<ExportArgs>(
        "export", "Carve PowerShell bootstrap and restore scripts", [](Command& c) { c.with_arg(Arg::flag("force")); },
        [](const Matches& m) { return ExportArgs{m.flag("force")}; })
        .handled_by(commands::run_export_command),

    row<PortsArgs>(
        "ports", "List bound bindings (listening ports)", [](Command& c) { c.with_arg(json_flag("Output as JSON")); },
        [](const Matches& m) { return PortsArgs{m.flag("json")}; })
        .handled_by(commands::run_ports_command),

    row<FreeportArgs>(
        "freeport", "Sever a binding by port or PID — release the realm",
        [](Command& c) {
            // target is one required string for both meanings. The conversion does not tell a port
            // from a PID, so the handler makes that choice. kill is an alias of this row.
            c.with_alias("kill")
                .with_arg(Arg::positional("target", "PORT|PID")
                              .as_required()
                              .with_help("Port number or process ID to release"))
                .with_arg(Arg::flag("force").with_help("Force release the binding without confirmation"));
        },
        [](const Matches& m) { return FreeportArgs{m.required_value("target"), m.flag("force")}; })
        .handled_by(commands::run_freeport_command),

    row<PsArgs>("ps", "Watch the host of warriors (a full-screen process viewer in the terminal)")
        .handled_by(commands::run_ps_command),

    row<HistoryArgs>(
        "history", "Timeline of runes etched in the vault",
        [](Command& c) {
            // The two flags are independent, so --detailed and --json may be given together.
            c.with_arg(Arg::flag("detailed").with_help("Show detailed diffs between snapshots"))
                .with_arg(json_flag("Output as JSON"));
        },
        [](const Matches& m) { return HistoryArgs{m.flag("detailed"), m.flag("json")}; })
        .handled_by(commands::run_history_command),

    row<RollbackArgs>(
        "rollback", "Wind the realm back to a previous rune",
        [](Command& c) {
            // snapshot_id is a required positional that may be an ID or a tag, passed on as text.
            c.with_arg(Arg::positional("snapshot_id", "SNAPSHOT_ID")
                           .as_required()
                           .with_help("Snapshot ID or tag to rollback to"))
                .with_arg(Arg::flag("apply").with_help("Apply changes without confirmation"))
                .with_arg(json_flag("Output as JSON"));
        },
        [](const Matches& m) {
            // apply is false unless given; per its help, it is the switch that applies without
            // asking for confirmation.
            return RollbackArgs{m.required_value("snapshot_id"), m.flag("apply"), m.flag("json")};
        })
        .handled_by(commands::run_rollback_command),

    group<BatmodeArgs>(
        "batmode", "Bound launcher profiles (batmode)",
        row<BatmodeAddArgs>(
            "add", "Add an executable to a profile (creates the profile if needed)",
            [](Command& c) {
                // profile and path are required positionals in that order, and the collector
                // gathers the values after them into args, which may be empty.
                c.with_arg(Arg::positional("profile", "PROFILE")
                               .as_required()
                               .with_help("Profile name (e.g. \"work\", \"study\")"))
                    .with_arg(Arg::positional("path", "PATH").as_required().with_help("Path to the executable"))
                    .with_arg(Arg::collector("args", "ARGS")
                                  .with_help("Optional command-line arguments to pass to the executable"));
            },
            [](const Matches& m) {
                // path is kept as text here rather than read through required_path, so it reaches
                // the handler as a string.
                return BatmodeAddArgs{m.required_value("profile"), m.required_value("path"), m.values("args")};
            }),
        row<BatmodeRemoveArgs>(
            "remove", "Remove an entry by index, or an entire profile with --all",
            [](Command& c) {
                // index is a number with no default and is read with m.number rather than
                // required_number, so remove can be called with --all and no index.
                c.with_arg(Arg::positional("profile", "PROFILE").as_required().with_help("Profile name"))
                    .with_arg(Arg::value("index", "INDEX")
                                  .with_type(ValueType::number)
                                  .with_help("Index of the entry to remove (use `list`/`show` to see indices)"))
                    .with_arg(Arg::flag("all").with_help("Remove the entire profile"));
            },
            [](const Matches& m) {
                return BatmodeRemoveArgs{m.required_value("profile"), m.number("index"), m.flag("all")};
            }),
        row<BatmodeListArgs>(
            "list", "List all profiles with entry counts", [](Command& c) { c.with_arg(json_flag()); },
            [](const Matches& m) { return BatmodeListArgs{m.flag("json")}; }),
        row<BatmodeLaunchArgs>(
            "launch", "Launch every entry in a profile in detached child processes",
            [](Command& c) {
                // launch, like show below, requires the profile positional, which the conversion
                // reads with required_value.
                c.with_arg(Arg::positional("profile", "PROFILE").as_required().with_help("Profile name"));
            },
            [](const Matches& m) { return BatmodeLaunchArgs{m.required_value("profile")}; }),
        row<BatmodeShowArgs>(
            "show", "Print the entries of a single profile",
            [](Command& c) {
                c.with_arg(Arg::positional("profile", "PROFILE").as_required().with_help("Profile name"))
                    .with_arg(json_flag());
            },
            [](const Matches& m) { return BatmodeShowArgs{m.required_value("profile"), m.flag("json")}; }))
        .handled_by(commands::run_batmode_command),

    row<WatchArgs>(
        "watch", "Vodar & Zezud patrol — watch the realm for drift",
        [](Command& c) {
            // interval is typed as a number with the default 60, which lets the conversion read it
            // with required_number. For example, a bare `velk watch` gives an interval of 60, no
            // follow, no record file and no JSON.
            c.with_arg(Arg::value("interval", "INTERVAL")
                           .with_type(ValueType::number)
                           .with_default("60")
                           .with_help("Seconds between samples (default 60)"))
                .with_arg(Arg::flag("follow").with_help(
                    "Loop continuously until Ctrl-C; without this, runs one comparison and exits"))
                .with_arg(Arg::value("record", "RECORD")
                              .with_type(ValueType::path)
                              .with_help("Append each detected event as a JSON line to this file"))
                .with_arg(json_flag("Output the first diff as JSON instead of a table (only useful without --follow)"));
        },
        [](const Matches& m) {
            // record goes through optional_path, so an absent --record arrives as none and a given
            // one arrives as a path.
            return WatchArgs{m.required_number("interval"), m.flag("follow"), optional_path(m, "record"),
                             m.flag("json")};
        })
        .handled_by(commands::run_watch_command),

    group<PluginArgs>(
        "plugin", "Plugins bound to Velk",
        row<PluginInstallArgs>(
            "install", "Install a plugin by copying a directory containing plugin.toml and its executable",
            [](Command& c) {
                // source is declared through path_positional and read back with required_path, the
                // same pair the archive rows use for their positional paths.
                c.with_arg(path_positional("source", "SOURCE",
                                           "Path to a directory containing plugin.toml and the plugin executable"));
            },
            [](const Matches& m) { return PluginInstallArgs{required_path(m, "source")}; }),
        row<PluginListArgs>(
            "list", "List installed plugins", [](Command& c) { c.with_arg(json_flag()); },
            [](const Matches& m) { return PluginListArgs{m.flag("json")}; }),
        row<PluginRunArgs>(
            "run", "Run a plugin, forwarding any trailing args after `--`",
            [](Command& c) {
                // name is required, and per the help everything after `--` lands in args, which
                // keeps the plugin's own flags apart from velk's. The enable, disable and remove
                // rows below share define_plugin_name_args and plugin_name_args_from_matches, so
                // their grammar and conversion stay identical.
                c.with_arg(Arg::positional("name", "NAME").as_required())
                    .with_arg(Arg::trailing("args", "ARGS")
                                  .with_help("Arguments forwarded to the plugin executable. Use `--` to separate "
                                             "them from Velk flags"));
            },
            [](const Matches& m) { return PluginRunArgs{m.required_value("name"), m.values("args")}; }),
        row<PluginEnable>(
            "enable", "Enable a previously disabled plugin", define_plugin_name_args,
            [](const Matches& m) { return PluginEnable{plugin_name_args_from_matches(m)}; }),
        row<PluginDisable>(
            "disable", "Disable a plugin without removing it", define_plugin_name_args,
            [](const Matches& m) { return PluginDisable{plugin_name_args_from_matches(m)}; }),
        row<PluginRemove>(
            "remove", "Remove an installed plugin", define_plugin_name_args,
            [](const Matches& m) { return PluginRemove{plugin_name_args_from_matches(m)}; }))
        .handled_by(commands::run_plugin_command),

    group<ArchiveArgs>(
        "archive", "Bundle runes into shareable tar.gz archives",
        row<ArchiveCreateArgs>(
            "create", "Bundle a directory into a tar.gz file",
            [](Command& c) {
                // The two positionals fill in declaration order, so the first path is the
                // directory to bundle and the second is the archive to write.
                c.with_arg(path_positional("input_dir", "INPUT_DIR", "Directory to bundle"))
                    .with_arg(path_positional("output", "OUTPUT", "Output .tar.gz file"));
            },
            [](const Matches& m) {
                return ArchiveCreateArgs{required_path(m, "input_dir"), required_path(m, "output")};
            }),
        row<ArchiveExtractArgs>(
            "extract", "Extract a tar.gz file into a directory",
            [](Command& c) {
                // extract mirrors create with the roles swapped: the archive comes first and the
                // target directory second.
                c.with_arg(path_positional("input", "INPUT", "Input .tar.gz file"))
                    .with_arg(path_positional("output_dir", "OUTPUT_DIR",
                                              "Directory to extract into (created if missing)"));
            },
            [](const Matches& m) {
                return ArchiveExtractArgs{required_path(m, "input"), required_path(m, "output_dir")};
            }),
        row<ArchiveExportArgs>(
            "export", "Export a historical snapshot (by ID or tag) into a shareable tar.gz bundle",
            [](Command& c) {
                // Unlike create and extract, the output here is a named, required value typed as a
                // path, while snapshot stays a text positional that may be an ID or a tag.
                c.with_arg(
                     Arg::positional("snapshot", "SNAPSHOT").as_required().with_help("Snapshot ID or tag to export"))
                    .with_arg(Arg::value("output", "OUTPUT")
                                  .with_type(ValueType::path)
                                  .as_required()
                                  .with_help("Output bundle path"));
            },
            [](const Matches& m) {
                // required_path reads the output value as a path, and required_value keeps the
                // snapshot as text for the handler to look up.
                return ArchiveExportArgs{m.required_value("snapshot"), required_path(m, "output")};
            }),
        row<ArchiveImportArgs>(
            "import", "Import a previously exported snapshot bundle, registering it in history",
            [](Command& c) { c.with_arg(path_positional("input", "INPUT", "Bundle file to import")); },
            [](const Matches& m) { return ArchiveImportArgs{required_path(m, "input")}; }))
        .handled_by(commands::run_archive_command),

    row<ActivateArgs>(
        "activate", "Bind a realm in Asgard (`velk activate asgard` opens the TUI)",
        [](Command& c) {
            // name is optional and the conversion passes none when it is left out; per the help,
            // asgard or no name in a terminal opens the selector.
            c.with_arg(Arg::positional("name", "NAME")
                           .with_help("Realm name to bind. Use `asgard` (or omit in a TTY) to open the interactive "
                                      "selector"))
                .with_arg(Arg::flag("non_interactive").with_help("Skip the interactive TUI even when a TTY is present"))
                .with_arg(json_flag("Emit JSON activation report instead of human-readable text"));
        },
        [](const Matches& m) { return ActivateArgs{m.value("name"), m.flag("non_interactive"), m.flag("json")}; })
        .handled_by(commands::run_activate_command),

    row<AsgardArgs>(
        "asgard", "Open the Asgard profile realm (shortcut for `activate asgard`)",
        [](Command& c) {
            // asgard takes only the two flags and no name. Its handler, run_asgard_command,
            // rebuilds an activate command through asgard_as_activate, so both commands end in
            // run_activate_command.
            c.with_arg(Arg::flag("non_interactive"))
                .with_arg(json_flag("Emit JSON activation report instead of human text."));
        },
        [](const Matches& m) { return AsgardArgs{m.flag("non_interactive"), m.flag("json")}; })
        .handled_by(run_asgard_command),

    row<DeactivateArgs>("deactivate", "Unbind the active realm (env stays in spawned warriors)")
        .handled_by(commands::run_deactivate_command),

    group<ProfileArgs>(
        "profile", "Forge, edit, list, export, and import realms in Asgard",
        row<ProfileListArgs>(
            "list", "", [](Command& c) { c.with_arg(json_flag()); },
            [](const Matches& m) { return ProfileListArgs{m.flag("json")}; }),
        row<ProfileCreateArgs>(
            "create", "", [](Command& c) { c.with_arg(Arg::value("name", "NAME")); },
            [](const Matches& m) { return ProfileCreateArgs{m.value("name")}; }),
        row<ProfileDeleteArgs>(
            "delete", "",
            [](Command& c) {
                // delete requires a name; --force, per its help, skips the confirmation prompt.
                c.with_arg(Arg::positional("name", "NAME").as_required())
                    .with_arg(Arg::flag("force").with_help("Skip confirmation prompt."));
            },
            [](const Matches& m) { return ProfileDeleteArgs{m.required_value("name"), m.flag("force")}; }),
        row<ProfileEditArgs>(
            "edit", "", [](Command& c) { c.with_arg(Arg::positional("name", "NAME").as_required()); },
            [](const Matches& m) { return ProfileEditArgs{m.required_value("name")}; }),
        row<ProfileExportArgs>(
            "export", "",
            [](Command& c) {
                // out is optional and typed as a path; optional_path gives none when it is absent.
                c.with_arg(Arg::positional("name", "NAME").as_required())
                    .with_arg(
                        Arg::value("out", "PATH").with_type(ValueType::path).with_help("Output .tar.gz path."));
            },
            [](const Matches& m) { return ProfileExportArgs{m.required_value("name"), optional_path(m, "out")}; }),
        row<ProfileImportArgs>(
            "import", "",
            [](Command& c) {
                // The path positional is typed as a path and required, so required_path can read
                // it back; --force, per its help, allows overwriting a profile of the same name.
                c.with_arg(Arg::positional("path", "PATH").with_type(ValueType::path).as_required())
                    .with_arg(Arg::flag("force").with_help("Overwrite an existing profile of the same name."));
            },
            [](const Matches& m) { return ProfileImportArgs{required_path(m, "path"), m.flag("force")}; }))
        .handled_by(commands::run_profile_command),

    row<CurrentArgs>(
        "current", "Show the bound realm and recent bindings", [](Command& c) { c.with_arg(json_flag()); },
        [](const Matches& m) { return CurrentArgs{m.flag("json")}; })
        .handled_by(commands::run_current_command),

    row<NetArgs>(
        "net", "Zezud watches the network — test connectivity to developer services",
        [](Command& c) {
            // target has an empty default, so required_value always finds a value for it. The
            // conversion passes the comma-separated text unchanged, leaving the split to the
            // handler.
            c.with_arg(json_flag("Output as JSON"))
                .with_arg(Arg::value("target", "TARGET")
                              .with_default("")
                              .with_help("Comma-separated list of targets to test (e.g. "
                                         "github.com,registry.npmjs.org)"));
        },
        [](const Matches& m) { return NetArgs{m.flag("json"), m.required_value("target")}; })
        .handled_by(commands::run_net_command),

    group<ScheduleArgs>(
        "schedule", "Bind Velk to the Norns — schedule recurring snapshots (Windows Task Scheduler)",
        row<ScheduleEnableArgs>(
            "enable", "Register a recurring `velk snapshot` task",
            [](Command& c) {
                // interval accepts only the names in k_schedule_frequency_names and defaults to
                // daily. time defaults to 09:00 and is passed as text, with no format check in
                // this table.
                c.with_arg(Arg::value("interval", "INTERVAL")
                               .with_choices(names_of(k_schedule_frequency_names))
                               .with_default("daily")
                               .with_help("How often to run: `daily` or `hourly`"))
                    .with_arg(Arg::value("time", "TIME")
                                  .with_default("09:00")
                                  .with_help("Time of day for daily runs (HH:MM, 24-hour). Ignored for hourly"))
                    .with_arg(Arg::flag("push").with_help(
                        "Upload each scheduled snapshot to the platform (`snapshot --push`)"));
            },
            [](const Matches& m) {
                // interval is read through schedule_frequency, while time uses required_value
                // thanks to its default. With no flags the command becomes daily at 09:00 without
                // push.
                return ScheduleEnableArgs{schedule_frequency(m, "interval"), m.required_value("time"), m.flag("push")};
            }),
        row<ScheduleDisableArgs>("disable", "Remove the scheduled task"),
        row<ScheduleStatusArgs>("status", "Show whether the scheduled task exists"))
        .handled_by(commands::run_schedule_command));

}  // namespace rows

using rows::k_commands;

// One alternative per row, in row order.
using Commands = decltype(k_commands)::Commands;

// The parse result: the global --velk-dir (or VELK_DIR) and the chosen command,
// none when the command line names none.
struct Cli {
    // Filled from --velk-dir or the VELK_DIR environment variable; when it is none, the app uses
    // the .velk folder under the home directory.
    std::optional<std::filesystem::path> velk_dir;
    // None when no subcommand was given, in which case the app prints the banner instead of
    // dispatching.
    std::optional<Commands> command;
    // Defaulted equality compares both fields, so two parses of the same command line compare
    // equal.
    bool operator==(const Cli&) const = default;
};

using ParseOutcome = std::variant<Cli, cli::ParseExit>;

// The root command: the global --velk-dir and every row's command.
cli::Command build_cli_command();
// Adds every row of k_commands, with each group's nested rows, as subcommands of root;
// build_cli_command calls it after declaring the global velk_dir argument.
void define_subcommands(cli::Command& root);

// The matches of one command (not of the root) as its argument struct. Throws
// cli::MatchError when the matches do not fit its row.
Commands commands_from_matches(const cli::Matches& matches);

// args[0] is the program path. Never prints and never exits: help and version
// come back with status 0 and their text in `out`, usage errors with status 2
// and their text in `err`.
ParseOutcome parse(const std::vector<std::string>& args, const cli::EnvLookup& env);

// Runs the handler of the command's row; its error reaches main unchanged.
// A row without a handler fails through not_in_this_build.
void dispatch(CommandContext ctx, Commands command);

// Throws "`velk {name}` is not available in this build yet".
[[noreturn]] void not_in_this_build(std::string_view name);

}  // namespace velk::app
