/*
 * Turns the command-line text of two enums into their values by looking it up in their name
 * tables, where a name's index is its enumerator value.
 */
#include "cli/args.hpp"

namespace velk::cli {
namespace {

template <class Enum, size_t N>
std::optional<Enum> from_names(const std::string_view (&names)[N], std::string_view text) {
    // The match is exact and case-sensitive, and text missing from the table gives nullopt.
    for (size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<Enum>(i);
    return std::nullopt;
}

}  // namespace

std::optional<RestoreSection> restore_section_from_text(std::string_view text) {
    return from_names<RestoreSection>(k_restore_section_names, text);
}

std::optional<ScheduleFrequency> schedule_frequency_from_text(std::string_view text) {
    return from_names<ScheduleFrequency>(k_schedule_frequency_names, text);
}

}  // namespace velk::cli
