/*
 * Builds the velk command-line grammar and turns parsed matches into typed argument structs.
 * build_cli_command sets up the root Command, and define_subcommands and the per-group builders
 * attach each Arg with its defaults, environment fallbacks, choices and conflicts. parse runs
 * parse_command_line over that tree and reads the global velk_dir. It then passes the first
 * subcommand's Matches to commands_from_matches, which finds a converter by exact name in a static
 * table. Group converters step one level down with inner and dispatch on the nested name, throwing
 * MatchError for anything unknown, which parse turns into a usage error. Argument ids in the
 * builders must match the strings the converters read back.
 */
#include "cli/commands.hpp"

#include "integrations/platform.hpp"
#include "model/version.hpp"

#include <fmt/format.h>

#include <functional>
#include <iterator>

namespace velk::cli {
namespace {

// Deduces N from the array reference, so a fixed name table such as k_restore_section_names can be
// passed without a separate size. Each string_view is copied into an owned std::string, in array
// order, to feed with_choices.
template <size_t N>
std::vector<std::string> names_of(const std::string_view (&names)[N]) {
    return {std::begin(names), std::end(names)};
}

// Every --json switch uses the id "json", which each converter reads back with m.flag("json"). The
// help text is empty unless the caller passes one, as most commands here do not.
Arg json_flag(std::string help = {}) { return Arg::flag("json").with_help(std::move(help)); }

// Builds a command with no subcommands of its own. about defaults to empty, which the profile
// subcommands rely on since they pass only a name.
Command leaf(std::string name, std::string about = {}) {
    Command command(std::move(name));
    command.with_about(std::move(about));
    return command;
}

// Marks the command requiring_subcommand. Its converter reaches the chosen child through inner and
// dispatches on that child's name.
Command group(std::string name, std::string about) {
    Command command(std::move(name));
    command.with_about(std::move(about)).requiring_subcommand();
    return command;
}

// The github branch default "main" is what lets config_from read it with required_value instead of
// value. repo is a plain optional value, and token falls back to the GITHUB_TOKEN environment
// variable. Both are passed on as optionals.
Command config_command() {
    Command github("github");
    github.with_arg(Arg::value("repo", "REPO"))
        .with_arg(Arg::value("branch", "BRANCH").with_default("main"))
        .with_arg(Arg::value("token", "TOKEN").with_env("GITHUB_TOKEN"))
        .with_arg(Arg::flag("non_interactive"))
        .with_arg(Arg::flag("sync_now").with_help(
            "Immediately commit and push current Velk state after saving GitHub config."));
    // url and token fall back to VELK_PLATFORM_URL and VELK_PLATFORM_TOKEN, and they have no
    // defaults. config_from therefore reads them with value, and either may be absent in
    // ConfigPlatformArgs.
    Command platform("platform");
    platform
        .with_arg(Arg::value("url", "URL")
                      .with_env("VELK_PLATFORM_URL")
                      .with_help("Platform URL, e.g. https://velk.example.com"))
        .with_arg(Arg::value("token", "TOKEN")
                      .with_env("VELK_PLATFORM_TOKEN")
                      .with_help("API token (velk_...). Prefer `velk login`; this is for CI/headless setups"))
        .with_arg(Arg::flag("auto_upload").with_help("Enable automatic upload after each snapshot"))
        .with_arg(Arg::flag("non_interactive"));
    // show carries only the shared --json switch, which becomes ConfigShowArgs.
    Command show("show");
    show.with_arg(json_flag());
    return group("config", "Configure the Durazer (GitHub) and view local config")
        .with_subcommand(std::move(github))
        .with_subcommand(std::move(platform))
        .with_subcommand(std::move(show));
}

// --only and --skip take their choices from the same list, so both accept the same section names.
// sections() later maps each accepted text back to a RestoreSection. The conflict is declared only
// on only, pointing at skip. --continue_on_error is hidden from help but still read by
// restore_from. --managers and --exclude have no choices, and any text passes through as strings.
Command restore_command() {
    const auto sections = names_of(k_restore_section_names);
    return leaf("restore", "Bind this realm to the vault — preview by default, `--apply` to execute")
        .with_arg(Arg::positional("snapshot", "SNAPSHOT")
                      .with_help("Snapshot to restore: a local history id/tag, or (if not found locally) a snapshot "
                                 "id hosted on the Velk Platform. Omit to restore from the current vault (the last "
                                 "`velk snapshot`)"))
        .with_arg(Arg::flag("apply").with_help("Execute the plan. Without this flag Velk prints the plan only."))
        .with_arg(Arg::flag("fail_fast").with_help(
            "Stop at the first failed package install. By default Velk keeps going and collects every failure into "
            "the end-of-run report"))
        .with_arg(Arg::flag("continue_on_error")
                      .with_help("Deprecated: continuing is now the default. Kept for compatibility")
                      .as_hidden())
        .with_arg(Arg::list("only", "ONLY")
                      .with_choices(sections)
                      .conflicting_with("skip")
                      .with_help("Restore only these sections (comma-separated): packages,extensions,git,env,path. "
                                 "Overrides config — `--only git` restores git even if disabled in config.yaml"))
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
                      .with_help("Install missing package managers automatically before restoring their packages"));
}

// remove, launch and show reuse profile_help, while add has its own more detailed help. For
// remove, the numeric --index and the --all flag are both optional, and batmode_from reads both
// without checking that either is set. add's collector gathers the remaining arguments for the
// executable.
Command batmode_command() {
    const std::string profile_help = "Profile name";
    return group("batmode", "Bound launcher profiles (batmode)")
        .with_subcommand(
            leaf("add", "Add an executable to a profile (creates the profile if needed)")
                .with_arg(Arg::positional("profile", "PROFILE")
                              .as_required()
                              .with_help("Profile name (e.g. \"work\", \"study\")"))
                .with_arg(Arg::positional("path", "PATH").as_required().with_help("Path to the executable"))
                .with_arg(Arg::collector("args", "ARGS")
                              .with_help("Optional command-line arguments to pass to the executable")))
        .with_subcommand(
            leaf("remove", "Remove an entry by index, or an entire profile with --all")
                .with_arg(Arg::positional("profile", "PROFILE").as_required().with_help(profile_help))
                .with_arg(Arg::value("index", "INDEX")
                              .with_type(ValueType::number)
                              .with_help("Index of the entry to remove (use `list`/`show` to see indices)"))
                .with_arg(Arg::flag("all").with_help("Remove the entire profile")))
        .with_subcommand(leaf("list", "List all profiles with entry counts").with_arg(json_flag()))
        .with_subcommand(leaf("launch", "Launch every entry in a profile in detached child processes")
                             .with_arg(Arg::positional("profile", "PROFILE").as_required().with_help(profile_help)))
        .with_subcommand(leaf("show", "Print the entries of a single profile")
                             .with_arg(Arg::positional("profile", "PROFILE").as_required().with_help(profile_help))
                             .with_arg(json_flag()));
}

// enable, disable and remove are built first so define_plugin_name_args can attach the shared
// required "name" positional before they are moved into the group. plugin_from reads that
// positional back with plugin_name_args_from_matches. run declares its extra arguments with
// Arg::trailing, so everything after `--` lands in "args".
Command plugin_command() {
    Command enable = leaf("enable", "Enable a previously disabled plugin");
    Command disable = leaf("disable", "Disable a plugin without removing it");
    Command remove = leaf("remove", "Remove an installed plugin");
    define_plugin_name_args(enable);
    define_plugin_name_args(disable);
    define_plugin_name_args(remove);
    return group("plugin", "Plugins bound to Velk")
        .with_subcommand(
            leaf("install", "Install a plugin by copying a directory containing plugin.toml and its executable")
                .with_arg(Arg::positional("source", "SOURCE")
                              .with_type(ValueType::path)
                              .as_required()
                              .with_help("Path to a directory containing plugin.toml and the plugin executable")))
        .with_subcommand(leaf("list", "List installed plugins").with_arg(json_flag()))
        .with_subcommand(leaf("run", "Run a plugin, forwarding any trailing args after `--`")
                             .with_arg(Arg::positional("name", "NAME").as_required())
                             .with_arg(Arg::trailing("args", "ARGS")
                                           .with_help("Arguments forwarded to the plugin executable. Use `--` to "
                                                      "separate them from Velk flags")))
        .with_subcommand(std::move(enable))
        .with_subcommand(std::move(disable))
        .with_subcommand(std::move(remove));
}

// Builds a required positional typed as a path. archive uses it for every path except export's
// output, which is a required named value instead.
Arg path_positional(std::string id, std::string value_name, std::string help) {
    return Arg::positional(std::move(id), std::move(value_name))
        .with_type(ValueType::path)
        .as_required()
        .with_help(std::move(help));
}

// Each archive subcommand takes two paths, except import, which takes one. export takes a snapshot
// id or tag plus a path. archive_from converts every path argument with to_path and keeps the
// snapshot as text.
Command archive_command() {
    return group("archive", "Bundle runes into shareable tar.gz archives")
        .with_subcommand(leaf("create", "Bundle a directory into a tar.gz file")
                             .with_arg(path_positional("input_dir", "INPUT_DIR", "Directory to bundle"))
                             .with_arg(path_positional("output", "OUTPUT", "Output .tar.gz file")))
        .with_subcommand(
            leaf("extract", "Extract a tar.gz file into a directory")
                .with_arg(path_positional("input", "INPUT", "Input .tar.gz file"))
                .with_arg(path_positional("output_dir", "OUTPUT_DIR", "Directory to extract into (created if missing)")))
        .with_subcommand(
            leaf("export", "Export a historical snapshot (by ID or tag) into a shareable tar.gz bundle")
                .with_arg(Arg::positional("snapshot", "SNAPSHOT").as_required().with_help("Snapshot ID or tag to export"))
                .with_arg(Arg::value("output", "OUTPUT")
                              .with_type(ValueType::path)
                              .as_required()
                              .with_help("Output bundle path")))
        .with_subcommand(leaf("import", "Import a previously exported snapshot bundle, registering it in history")
                             .with_arg(path_positional("input", "INPUT", "Bundle file to import")));
}

// create reads name as an optional named value (m.value), while delete, edit and export take it as
// a required positional. export's --out is optional, and optional_path turns its absence into
// nullopt. import's path is a required positional converted with to_path.
Command profile_command() {
    return group("profile", "Forge, edit, list, export, and import realms in Asgard")
        .with_subcommand(leaf("list").with_arg(json_flag()))
        .with_subcommand(leaf("create").with_arg(Arg::value("name", "NAME")))
        .with_subcommand(leaf("delete")
                             .with_arg(Arg::positional("name", "NAME").as_required())
                             .with_arg(Arg::flag("force").with_help("Skip confirmation prompt.")))
        .with_subcommand(leaf("edit").with_arg(Arg::positional("name", "NAME").as_required()))
        .with_subcommand(leaf("export")
                             .with_arg(Arg::positional("name", "NAME").as_required())
                             .with_arg(Arg::value("out", "PATH").with_type(ValueType::path).with_help("Output .tar.gz path.")))
        .with_subcommand(leaf("import")
                             .with_arg(Arg::positional("path", "PATH").with_type(ValueType::path).as_required())
                             .with_arg(Arg::flag("force").with_help("Overwrite an existing profile of the same name.")));
}

// interval is limited to k_schedule_frequency_names and defaults to "daily". time defaults to
// "09:00". Both defaults let schedule_from read them with required_value even when the user omits
// them. disable and status take no arguments.
Command schedule_command() {
    return group("schedule", "Bind Velk to the Norns — schedule recurring snapshots (Windows Task Scheduler)")
        .with_subcommand(
            leaf("enable", "Register a recurring `velk snapshot` task")
                .with_arg(Arg::value("interval", "INTERVAL")
                              .with_choices(names_of(k_schedule_frequency_names))
                              .with_default("daily")
                              .with_help("How often to run: `daily` or `hourly`"))
                .with_arg(Arg::value("time", "TIME")
                              .with_default("09:00")
                              .with_help("Time of day for daily runs (HH:MM, 24-hour). Ignored for hourly"))
                .with_arg(Arg::flag("push").with_help(
                    "Upload each scheduled snapshot to the platform (`snapshot --push`)")))
        .with_subcommand(leaf("disable", "Remove the scheduled task"))
        .with_subcommand(leaf("status", "Show whether the scheduled task exists"));
}

// ---- conversion -------------------------------------------------------------

std::filesystem::path to_path(const std::string& text) { return platform::from_utf8(text); }

// Returns nullopt when the argument is absent, and otherwise converts the UTF-8 text through
// to_path. It is used for profile export --out and watch --record, both of which have no default.
std::optional<std::filesystem::path> optional_path(const Matches& m, const std::string& id) {
    auto text = m.value(id);
    if (!text) return std::nullopt;
    return to_path(*text);
}

// Maps each value from m.values(id) in order and keeps any repeats. For example, the values "git"
// and "env" give {git, env}, and no values give an empty vector. A text that
// restore_section_from_text rejects throws MatchError naming both the text and the argument id,
// and parse turns that into a usage error.
std::vector<RestoreSection> sections(const Matches& m, const std::string& id) {
    std::vector<RestoreSection> out;
    for (const auto& text : m.values(id)) {
        auto section = restore_section_from_text(text);
        if (!section) throw MatchError(fmt::format("invalid value '{}' for {}", text, id));
        out.push_back(*section);
    }
    return out;
}

// Groups are declared requiring_subcommand. Even so, a Matches without a child yields a MatchError
// here instead of a dereference of an empty subcommand.
const Matches& inner(const Matches& m) {
    if (!m.subcommand) throw MatchError("a subcommand is required but one was not provided");
    return *m.subcommand;
}

// [[noreturn]] lets each *_from converter end after its last if without a return statement or
// dummy value. The message names the nested m.name, not the group.
[[noreturn]] void unknown_subcommand(const Matches& m) {
    throw MatchError(fmt::format("the subcommand '{}' wasn't recognized", m.name));
}

// Dispatches on the nested subcommand name. Each branch brace-initialises one alternative of
// ConfigArgs in field order, so the argument order must follow each struct's members.
ConfigArgs config_from(const Matches& outer) {
    const Matches& m = inner(outer);
    if (m.name == "github")
        return {ConfigGithubArgs{m.value("repo"), m.required_value("branch"), m.value("token"),
                                 m.flag("non_interactive"), m.flag("sync_now")}};
    if (m.name == "platform")
        return {ConfigPlatformArgs{m.value("url"), m.value("token"), m.flag("auto_upload"), m.flag("non_interactive")}};
    if (m.name == "show") return {ConfigShowArgs{m.flag("json")}};
    unknown_subcommand(m);
}

// Fields are filled by position, so this list must follow RestoreArgs' member order. Swapping two
// neighbouring flags would still compile and silently exchange their meaning. only and skip go
// through sections(), which can throw MatchError. The conflict between interactive and
// non_interactive is declared on the Arg and not checked here.
RestoreArgs restore_from(const Matches& m) {
    return {m.value("snapshot"),   m.flag("apply"),
            m.flag("fail_fast"),   m.flag("continue_on_error"),
            sections(m, "only"),   sections(m, "skip"),
            m.values("managers"),  m.values("exclude"),
            m.flag("interactive"), m.flag("non_interactive"),
            m.flag("json"),        m.flag("bootstrap_managers")};
}

// required_value is used only for positionals declared as_required. remove's index comes through
// m.number and --all through m.flag, unchecked against each other. add's args may be an empty
// vector when no extra arguments follow.
BatmodeArgs batmode_from(const Matches& outer) {
    const Matches& m = inner(outer);
    if (m.name == "add") return {BatmodeAddArgs{m.required_value("profile"), m.required_value("path"), m.values("args")}};
    if (m.name == "remove") return {BatmodeRemoveArgs{m.required_value("profile"), m.number("index"), m.flag("all")}};
    if (m.name == "list") return {BatmodeListArgs{m.flag("json")}};
    if (m.name == "launch") return {BatmodeLaunchArgs{m.required_value("profile")}};
    if (m.name == "show") return {BatmodeShowArgs{m.required_value("profile"), m.flag("json")}};
    unknown_subcommand(m);
}

// install converts its source to a path. run keeps the plugin name and forwarded arguments as
// strings. enable, disable and remove share one argument shape, built by
// plugin_name_args_from_matches.
PluginArgs plugin_from(const Matches& outer) {
    const Matches& m = inner(outer);
    if (m.name == "install") return {PluginInstallArgs{to_path(m.required_value("source"))}};
    if (m.name == "list") return {PluginListArgs{m.flag("json")}};
    if (m.name == "run") return {PluginRunArgs{m.required_value("name"), m.values("args")}};
    if (m.name == "enable") return {PluginEnable{plugin_name_args_from_matches(m)}};
    if (m.name == "disable") return {PluginDisable{plugin_name_args_from_matches(m)}};
    if (m.name == "remove") return {PluginRemove{plugin_name_args_from_matches(m)}};
    unknown_subcommand(m);
}

// Every path argument is converted with to_path, while export's snapshot stays as text. The
// required_value calls match positionals or values declared as_required in archive_command.
ArchiveArgs archive_from(const Matches& outer) {
    const Matches& m = inner(outer);
    if (m.name == "create")
        return {ArchiveCreateArgs{to_path(m.required_value("input_dir")), to_path(m.required_value("output"))}};
    if (m.name == "extract")
        return {ArchiveExtractArgs{to_path(m.required_value("input")), to_path(m.required_value("output_dir"))}};
    if (m.name == "export")
        return {ArchiveExportArgs{m.required_value("snapshot"), to_path(m.required_value("output"))}};
    if (m.name == "import") return {ArchiveImportArgs{to_path(m.required_value("input"))}};
    unknown_subcommand(m);
}

// Only export's --out and create's name may be absent, and they are read with optional_path and
// value. Every other field is required or a flag.
ProfileArgs profile_from(const Matches& outer) {
    const Matches& m = inner(outer);
    if (m.name == "list") return {ProfileListArgs{m.flag("json")}};
    if (m.name == "create") return {ProfileCreateArgs{m.value("name")}};
    if (m.name == "delete") return {ProfileDeleteArgs{m.required_value("name"), m.flag("force")}};
    if (m.name == "edit") return {ProfileEditArgs{m.required_value("name")}};
    if (m.name == "export") return {ProfileExportArgs{m.required_value("name"), optional_path(m, "out")}};
    if (m.name == "import") return {ProfileImportArgs{to_path(m.required_value("path")), m.flag("force")}};
    unknown_subcommand(m);
}

ScheduleArgs schedule_from(const Matches& outer) {
    const Matches& m = inner(outer);
    if (m.name == "enable") {
        // interval is limited to the choices from k_schedule_frequency_names and is converted
        // again here. Any text that schedule_frequency_from_text rejects still throws MatchError
        // with the argument named.
        std::string text = m.required_value("interval");
        auto interval = schedule_frequency_from_text(text);
        if (!interval) throw MatchError(fmt::format("invalid value '{}' for interval", text));
        return {ScheduleEnableArgs{*interval, m.required_value("time"), m.flag("push")}};
    }
    if (m.name == "disable") return {ScheduleDisableArgs{}};
    if (m.name == "status") return {ScheduleStatusArgs{}};
    unknown_subcommand(m);
}

using Converter = std::function<Commands(const Matches&)>;

// The conversion of each command, by its name.
const std::vector<std::pair<std::string, Converter>>& converters() {
    // The table is a function-local static, built on first call and reused afterwards; C++11 makes
    // that initialisation thread-safe. Entries appear in the same order define_subcommands
    // registers them. Lambdas for commands without arguments ignore their Matches.
    static const std::vector<std::pair<std::string, Converter>> table = {
        {"rud-eri", [](const Matches&) -> Commands { return AllEyeArgs{}; }},
        {"init", [](const Matches& m) -> Commands { return InitArgs{m.flag("force")}; }},
        {"config", [](const Matches& m) -> Commands { return config_from(m); }},
        {"login",
         [](const Matches& m) -> Commands {
             // url has the default k_default_platform_url, so required_value finds a value even
             // when neither --url nor VELK_PLATFORM_URL is given.
             return LoginArgs{m.required_value("url"), m.flag("force"),   m.flag("no_browser"),
                              m.flag("auto_upload"),   m.flag("push_existing"), m.flag("yes"),
                              m.flag("non_interactive")};
         }},
        {"logout", [](const Matches&) -> Commands { return LogoutArgs{}; }},
        {"push", [](const Matches& m) -> Commands { return PushArgs{m.flag("all")}; }},
        {"snapshot",
         [](const Matches& m) -> Commands {
             // push and no_push are declared conflicting in define_subcommands. Both flags are
             // passed on as read, alongside the optional tag.
             return SnapshotArgs{m.flag("include_machine_env"), m.value("tag"), m.flag("push"), m.flag("no_push")};
         }},
        {"restore", [](const Matches& m) -> Commands { return restore_from(m); }},
        {"sync",
         [](const Matches& m) -> Commands {
             // branch defaults to "main", which makes required_value succeed. remote, github_repo,
             // github_token and message stay optional, and github_token falls back to
             // GITHUB_TOKEN.
             return SyncArgs{m.value("remote"),       m.flag("create_private_repo"), m.value("github_repo"),
                             m.value("github_token"), m.required_value("branch"),    m.value("message")};
         }},
        {"update", [](const Matches& m) -> Commands { return UpdateArgs{m.flag("check")}; }},
        {"doctor", [](const Matches& m) -> Commands { return DoctorArgs{m.flag("json")}; }},
        {"diff", [](const Matches& m) -> Commands { return DiffArgs{m.flag("json")}; }},
        {"export", [](const Matches& m) -> Commands { return ExportArgs{m.flag("force")}; }},
        {"ports", [](const Matches& m) -> Commands { return PortsArgs{m.flag("json")}; }},
        {"freeport",
         [](const Matches& m) -> Commands { return FreeportArgs{m.required_value("target"), m.flag("force")}; }},
        {"ps", [](const Matches&) -> Commands { return PsArgs{}; }},
        {"history", [](const Matches& m) -> Commands { return HistoryArgs{m.flag("detailed"), m.flag("json")}; }},
        {"rollback",
         [](const Matches& m) -> Commands {
             // snapshot_id is a required positional, so required_value finds it once parsing
             // succeeds.
             return RollbackArgs{m.required_value("snapshot_id"), m.flag("apply"), m.flag("json")};
         }},
        {"batmode", [](const Matches& m) -> Commands { return batmode_from(m); }},
        {"watch",
         [](const Matches& m) -> Commands {
             // interval is typed as a number with the default "60", so required_number yields 60
             // when the user gives none. record is optional and becomes nullopt via optional_path.
             return WatchArgs{m.required_number("interval"), m.flag("follow"), optional_path(m, "record"),
                              m.flag("json")};
         }},
        {"plugin", [](const Matches& m) -> Commands { return plugin_from(m); }},
        {"archive", [](const Matches& m) -> Commands { return archive_from(m); }},
        {"activate",
         [](const Matches& m) -> Commands {
             // name is an optional positional, so it may be absent and is passed on as an
             // optional.
             return ActivateArgs{m.value("name"), m.flag("non_interactive"), m.flag("json")};
         }},
        {"asgard",
         [](const Matches& m) -> Commands { return AsgardArgs{m.flag("non_interactive"), m.flag("json")}; }},
        {"deactivate", [](const Matches&) -> Commands { return DeactivateArgs{}; }},
        {"profile", [](const Matches& m) -> Commands { return profile_from(m); }},
        {"current", [](const Matches& m) -> Commands { return CurrentArgs{m.flag("json")}; }},
        {"net", [](const Matches& m) -> Commands { return NetArgs{m.flag("json"), m.required_value("target")}; }},
        {"schedule", [](const Matches& m) -> Commands { return schedule_from(m); }},
    };
    // Returns a reference to the static table, so callers share one instance instead of copying
    // converters.
    return table;
}

}  // namespace

// Indexes the converter table with at(), so an index past the last entry throws std::out_of_range.
// Index 0 is "rud-eri", and later indices follow the table's order.
const std::string& command_name(std::size_t index) { return converters().at(index).first; }

// The root carries the about text, k_version as the version string, and a global path option
// velk_dir with a VELK_DIR environment fallback. parse reads that option from the top-level
// matches.
Command build_cli_command() {
    Command root("velk");
    root.with_about("Developer workstation snapshot and restore manager")
        .with_version(std::string(k_version))
        .with_arg(Arg::value("velk_dir", "VELK_DIR").with_type(ValueType::path).with_env("VELK_DIR").as_global());
    define_subcommands(root);
    return root;
}

// Registers top-level subcommands in the same order as the converter table. A command added here
// needs a matching converter entry by exact name, or commands_from_matches throws MatchError. The
// converter table has entries only for primary names such as "rud-eri", "sync" and "freeport", and
// none for their aliases.
void define_subcommands(Command& root) {
    root.with_subcommand(leaf("rud-eri", "Hliðskjálf — interactive overview from the high seat").with_alias("dashboard"))
        .with_subcommand(
            leaf("init", "Forge a fresh vault at ~/.velk (or --velk-dir)").with_arg(Arg::flag("force")))
        .with_subcommand(config_command())
        .with_subcommand(
            leaf("login", "Bind this realm to an Velk Platform account (browser login)")
                .with_arg(Arg::value("url", "URL")
                              .with_env("VELK_PLATFORM_URL")
                              .with_default(k_default_platform_url)
                              .with_help("Platform URL. Defaults to the hosted Velk Platform; override for self-hosted"))
                .with_arg(Arg::flag("force").with_help("Re-run the login flow even if already connected"))
                .with_arg(Arg::flag("no_browser").with_help("Print the verification URL instead of opening a browser"))
                .with_arg(Arg::flag("auto_upload").with_help("Enable auto-upload after connecting without prompting"))
                .with_arg(Arg::flag("push_existing")
                              .with_help("Upload all existing local snapshots after connecting without prompting"))
                .with_arg(Arg::flag("yes").with_help("Assume \"yes\" to the post-login consent prompts"))
                .with_arg(Arg::flag("non_interactive").with_help("Skip interactive prompts (requires --url)")))
        .with_subcommand(leaf("logout", "Sever the binding to the Velk Platform on this machine"))
        .with_subcommand(leaf("push", "Send runes across to the Velk Platform (upload snapshots)")
                             .with_arg(Arg::flag("all").with_help(
                                 "Upload every snapshot in local history, not just the latest")))
        .with_subcommand(
            leaf("snapshot", "Capture this realm into a rune (snapshot) in the vault")
                .with_arg(Arg::flag("include_machine_env"))
                .with_arg(Arg::value("tag", "TAG").with_help(
                    "Optional human-readable tag for this snapshot (e.g. \"prod\", \"before-migration\")"))
                .with_arg(Arg::flag("push").with_help(
                    "Upload this snapshot to the platform after capture (even if auto-upload is off)"))
                .with_arg(Arg::flag("no_push")
                              .conflicting_with("push")
                              .with_help("Do not upload this snapshot, even if auto-upload is enabled")))
        .with_subcommand(restore_command())
        .with_subcommand(
            leaf("sync", "Cross the Durazer — commit and push runes to GitHub")
                .with_alias("backup")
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
                .with_arg(Arg::value("message", "MESSAGE")))
        .with_subcommand(leaf("update", "Renew Vedudoz — check for and install Velk updates")
                             .with_arg(Arg::flag("check").with_help(
                                 "Only check if an update is available without installing it.")))
        .with_subcommand(
            leaf("doctor", "Eir's gaze — diagnose broken paths, missing tools, conflicts").with_arg(json_flag()))
        .with_subcommand(leaf("diff", "Drift between this realm and the vault").with_arg(json_flag()))
        .with_subcommand(leaf("export", "Carve PowerShell bootstrap and restore scripts").with_arg(Arg::flag("force")))
        .with_subcommand(leaf("ports", "List bound bindings (listening ports)").with_arg(json_flag("Output as JSON")))
        .with_subcommand(
            leaf("freeport", "Sever a binding by port or PID — release the realm")
                .with_alias("kill")
                .with_arg(Arg::positional("target", "PORT|PID")
                              .as_required()
                              .with_help("Port number or process ID to release"))
                .with_arg(Arg::flag("force").with_help("Force release the binding without confirmation")))
        .with_subcommand(leaf("ps", "Watch the host of warriors (a full-screen process viewer in the terminal)"))
        .with_subcommand(leaf("history", "Timeline of runes etched in the vault")
                             .with_arg(Arg::flag("detailed").with_help("Show detailed diffs between snapshots"))
                             .with_arg(json_flag("Output as JSON")))
        .with_subcommand(
            leaf("rollback", "Wind the realm back to a previous rune")
                .with_arg(Arg::positional("snapshot_id", "SNAPSHOT_ID")
                              .as_required()
                              .with_help("Snapshot ID or tag to rollback to"))
                .with_arg(Arg::flag("apply").with_help("Apply changes without confirmation"))
                .with_arg(json_flag("Output as JSON")))
        .with_subcommand(batmode_command())
        .with_subcommand(
            leaf("watch", "Vodar & Zezud patrol — watch the realm for drift")
                .with_arg(Arg::value("interval", "INTERVAL")
                              .with_type(ValueType::number)
                              .with_default("60")
                              .with_help("Seconds between samples (default 60)"))
                .with_arg(Arg::flag("follow").with_help(
                    "Loop continuously until Ctrl-C; without this, runs one comparison and exits"))
                .with_arg(Arg::value("record", "RECORD")
                              .with_type(ValueType::path)
                              .with_help("Append each detected event as a JSON line to this file"))
                .with_arg(json_flag("Output the first diff as JSON instead of a table (only useful without --follow)")))
        .with_subcommand(plugin_command())
        .with_subcommand(archive_command())
        .with_subcommand(
            leaf("activate", "Bind a realm in Asgard (`velk activate asgard` opens the TUI)")
                .with_arg(Arg::positional("name", "NAME")
                              .with_help("Realm name to bind. Use `asgard` (or omit in a TTY) to open the "
                                         "interactive selector"))
                .with_arg(Arg::flag("non_interactive").with_help("Skip the interactive TUI even when a TTY is present"))
                .with_arg(json_flag("Emit JSON activation report instead of human-readable text")))
        .with_subcommand(leaf("asgard", "Open the Asgard profile realm (shortcut for `activate asgard`)")
                             .with_arg(Arg::flag("non_interactive"))
                             .with_arg(json_flag("Emit JSON activation report instead of human text.")))
        .with_subcommand(leaf("deactivate", "Unbind the active realm (env stays in spawned warriors)"))
        .with_subcommand(profile_command())
        .with_subcommand(leaf("current", "Show the bound realm and recent bindings").with_arg(json_flag()))
        .with_subcommand(
            leaf("net", "Zezud watches the network — test connectivity to developer services")
                .with_arg(json_flag("Output as JSON"))
                .with_arg(Arg::value("target", "TARGET")
                              .with_default("")
                              .with_help("Comma-separated list of targets to test (e.g. "
                                         "github.com,registry.npmjs.org)")))
        .with_subcommand(schedule_command());
}

// Adds the required "name" positional that plugin_name_args_from_matches reads back. Its id must
// stay "name" in both places.
void define_plugin_name_args(Command& command) { command.with_arg(Arg::positional("name", "NAME").as_required()); }

// Reads the required "name" positional added by define_plugin_name_args.
PluginNameArgs plugin_name_args_from_matches(const Matches& matches) {
    return PluginNameArgs{matches.required_value("name")};
}

// Searches the table linearly and takes the first entry whose name equals matches.name. An unknown
// name throws the same message as unknown_subcommand. Any MatchError raised inside a converter
// propagates to the caller.
Commands commands_from_matches(const Matches& matches) {
    for (const auto& [name, convert] : converters())
        if (name == matches.name) return convert(matches);
    throw MatchError(fmt::format("the subcommand '{}' wasn't recognized", matches.name));
}

ParseOutcome parse(const std::vector<std::string>& args, const EnvLookup& env) {
    // The root is rebuilt on every call and kept alive for usage_error_text if a converter fails.
    const Command root = build_cli_command();
    auto parsed = parse_command_line(root, args, env);
    // Returns a ParseExit from the parser unchanged, before any Cli is built.
    if (auto* exit = std::get_if<ParseExit>(&parsed)) return std::move(*exit);
    const Matches& matches = std::get<Matches>(parsed);

    Cli cli;
    // velk_dir is read before the subcommand check, so its path is returned even when no
    // subcommand is given.
    if (auto dir = matches.value("velk_dir")) cli.velk_dir = to_path(*dir);
    // With no subcommand, the Cli returns with a default command and only velk_dir possibly set.
    if (!matches.subcommand) return cli;
    try {
        cli.command = commands_from_matches(*matches.subcommand);
    } catch (const MatchError& error) {
        // The usage path holds the top subcommand and, if present, its child, for example
        // {"batmode", "remove"}, so the usage text is built for that path. The exit status is 2
        // and the second field is empty.
        std::vector<std::string> path{matches.subcommand->name};
        if (matches.subcommand->subcommand) path.push_back(matches.subcommand->subcommand->name);
        return ParseExit{2, "", usage_error_text(root, path, error.what())};
    }
    return cli;
}

}  // namespace velk::cli
