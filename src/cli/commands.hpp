#pragma once
// velk's command-line grammar, held as data for the generic parser, and its
// conversion into the argument structs the handlers receive.

#include "cli/args.hpp"
#include "cli/parser.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velk::cli {

// Alternatives in help order; the index is the dispatch index.
using Commands = std::variant<AllEyeArgs, InitArgs, ConfigArgs, LoginArgs, LogoutArgs, PushArgs, SnapshotArgs,
                              RestoreArgs, SyncArgs, UpdateArgs, DoctorArgs, DiffArgs, ExportArgs, PortsArgs,
                              FreeportArgs, PsArgs, HistoryArgs, RollbackArgs, BatmodeArgs, WatchArgs, PluginArgs,
                              ArchiveArgs, ActivateArgs, AsgardArgs, DeactivateArgs, ProfileArgs, CurrentArgs, NetArgs,
                              ScheduleArgs>;

struct Cli {
    std::optional<std::filesystem::path> velk_dir;
    std::optional<Commands> command;
    bool operator==(const Cli&) const = default;
};

using ParseOutcome = std::variant<Cli, ParseExit>;

inline constexpr const char* k_default_platform_url = "https://platform.velk.dev";

// The root command with the global --velk-dir and every command.
Command build_cli_command();
void define_subcommands(Command& root);

// The matches of one command (not of the root) as its argument struct. Throws
// MatchError when the matches do not fit the grammar.
Commands commands_from_matches(const Matches& matches);

// The name of the command at a dispatch index ("rud-eri" for 0).
const std::string& command_name(std::size_t index);

void define_plugin_name_args(Command& command);
PluginNameArgs plugin_name_args_from_matches(const Matches& matches);

// args[0] is the program path. Never prints and never exits: help and version
// come back with status 0 and their text in `out`, usage errors with status 2
// and their text in `err`.
ParseOutcome parse(const std::vector<std::string>& args, const EnvLookup& env);

}  // namespace velk::cli
