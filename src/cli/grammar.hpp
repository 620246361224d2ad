#pragma once
// Pieces of velk's grammar that several commands share, and the conversion of
// velk's value types (paths, restore sections, schedule frequencies) out of
// the parser's matches. The commands themselves are rows of the command table
// (main/command_table.hpp).

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.hpp"
#include "cli/parser.hpp"

namespace velk::cli {

// The default of `login` --url: the hosted platform.
inline constexpr const char* k_default_platform_url = "https://platform.velk.dev";

// The command-line forms of an enumeration, as the choices of an argument.
template <std::size_t N>
std::vector<std::string> names_of(const std::string_view (&names)[N]) {
    return {std::begin(names), std::end(names)};
}

// --json, with the command's own help text where it has one.
Arg json_flag(std::string help = {});

// A required path given by place.
Arg path_positional(std::string id, std::string value_name, std::string help);

// A command-line path as the operating system's path.
std::filesystem::path to_path(const std::string& text);
std::filesystem::path required_path(const Matches& matches, const std::string& id);
std::optional<std::filesystem::path> optional_path(const Matches& matches, const std::string& id);

std::vector<RestoreSection> restore_sections(const Matches& matches, const std::string& id);
ScheduleFrequency schedule_frequency(const Matches& matches, const std::string& id);

// The one positional NAME that plugin enable, disable and remove share.
void define_plugin_name_args(Command& command);
PluginNameArgs plugin_name_args_from_matches(const Matches& matches);

}  // namespace velk::cli
