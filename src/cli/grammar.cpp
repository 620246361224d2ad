/*
 * Builds the argument definitions that several commands share and turns matched text into velk's
 * value types. Each conversion reads the parser's Matches by argument id. It throws MatchError
 * when the text is not a valid value, so a handler's struct is only built from values that
 * converted.
 */
#include "cli/grammar.hpp"

#include <fmt/format.h>

#include "base/platform.hpp"

namespace velk::cli {

Arg json_flag(std::string help) { return Arg::flag("json").with_help(std::move(help)); }

Arg path_positional(std::string id, std::string value_name, std::string help) {
    return Arg::positional(std::move(id), std::move(value_name))
        .with_type(ValueType::path)
        .as_required()
        .with_help(std::move(help));
}

std::filesystem::path to_path(const std::string& text) { return platform::from_utf8(text); }

// Throws MatchError, through required_value, when the id has no value.
std::filesystem::path required_path(const Matches& matches, const std::string& id) {
    return to_path(matches.required_value(id));
}

std::optional<std::filesystem::path> optional_path(const Matches& matches, const std::string& id) {
    auto text = matches.value(id);
    if (!text) return std::nullopt;
    return to_path(*text);
}

// Every value given for the id is converted in order, and one bad value fails the whole list
// rather than being skipped.
std::vector<RestoreSection> restore_sections(const Matches& matches, const std::string& id) {
    std::vector<RestoreSection> out;
    for (const auto& text : matches.values(id)) {
        auto section = restore_section_from_text(text);
        if (!section) throw MatchError(fmt::format("invalid value '{}' for {}", text, id));
        out.push_back(*section);
    }
    return out;
}

ScheduleFrequency schedule_frequency(const Matches& matches, const std::string& id) {
    std::string text = matches.required_value(id);
    auto frequency = schedule_frequency_from_text(text);
    if (!frequency) throw MatchError(fmt::format("invalid value '{}' for {}", text, id));
    return *frequency;
}

void define_plugin_name_args(Command& command) { command.with_arg(Arg::positional("name", "NAME").as_required()); }

PluginNameArgs plugin_name_args_from_matches(const Matches& matches) {
    return PluginNameArgs{matches.required_value("name")};
}

}  // namespace velk::cli
