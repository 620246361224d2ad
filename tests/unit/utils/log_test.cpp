/*
 * Checks the log Filter parsed from a directive string and the line that format_line builds. Each
 * table row pairs an optional directive text, a target and a level with the expected enabled
 * answer. format_line gets fixed time points, so its whole text can be compared.
 */
#include "utils/log.hpp"

#include <gtest/gtest.h>

namespace velk::log {
namespace {

struct FilterCase {
    std::optional<std::string> directives;
    std::string target;
    Level level;
    bool enabled;
};

TEST(LogFilterTest, DirectiveTable) {
    // With no directives, only velk targets at info or above pass, and velkx does not count as
    // velk. Empty or comma-only text enables nothing, and the longer module directive wins over
    // velk=error. Any piece that cannot be parsed, or text that is not UTF-8, drops the whole
    // string for the default filter.
    const std::vector<FilterCase> cases = {
        {std::nullopt, "velk::services::platform_service", Level::info, true},
        {std::nullopt, "velk::services::platform_service", Level::debug, false},
        {std::nullopt, "hyper::client", Level::error, false},
        {std::nullopt, "velkx", Level::error, false},
        {"", "velk", Level::error, false},
        {",,", "velk", Level::error, false},
        {"debug", "anything", Level::debug, true},
        {"warn", "velk", Level::info, false},
        {"velk::services=trace", "velk::services::platform_service", Level::trace, true},
        {"velk::services=trace", "velk::servicesx", Level::error, false},
        {"velk=error,velk::services=debug", "velk::services::x", Level::debug, true},
        {"velk=error,velk::services=debug", "velk::commands", Level::warn, false},
        {"velk=off", "velk", Level::error, false},
        {"velk=loud", "velk", Level::info, true},   // bad directive: whole filter falls back
        {"velk=loud", "velk", Level::debug, false},
        {"info,=x", "other", Level::info, false},    // one bad piece discards the rest too
        {"VELK=WARN", "VELK", Level::warn, true},
        {"debug,x\xff", "velk", Level::info, true},  // not Unicode: the default filter
        {"debug,x\xff", "velk", Level::debug, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Filter::parse(c.directives).enabled(c.target, c.level), c.enabled)
            << "filter=" << c.directives.value_or("<unset>") << " target=" << c.target;
    }
}

TEST(LogLineTest, PlainAndColouredForms) {
    std::chrono::system_clock::time_point when{std::chrono::microseconds(1772356502123456LL)};
    EXPECT_EQ(format_line(when, Level::info, "velk::a", "upload failed", {{"status", "500"}}, false),
              "2026-03-01T09:15:02.123456Z  INFO velk::a: upload failed status=500");
    EXPECT_EQ(format_line(when, Level::error, "velk", "x", {}, false), "2026-03-01T09:15:02.123456Z ERROR velk: x");
    // The time point carries 999 ns below a microsecond, and the expected .000000 shows that the
    // fraction is cut to microseconds, not rounded.
    std::chrono::system_clock::time_point leap_day{std::chrono::nanoseconds(951782400000000999LL)};
    EXPECT_EQ(format_line(leap_day, Level::debug, "velk", "x", {}, false),
              "2000-02-29T00:00:00.000000Z DEBUG velk: x");
    // With colour on, the timestamp and the target are dimmed and the level gets its own colour.
    // In both forms the level is padded to five characters.
    EXPECT_EQ(format_line(when, Level::warn, "velk", "x", {}, true),
              "\x1b[2m2026-03-01T09:15:02.123456Z\x1b[0m \x1b[33m WARN\x1b[0m \x1b[2mvelk:\x1b[0m x");
}

}  // namespace
}  // namespace velk::log
