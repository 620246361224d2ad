/*
 * Checks history_age, which turns a stored timestamp into an age relative to a given moment, and
 * render_history, which lays out history entries as the timeline text. It also runs
 * run_history_command on a history index stored on disk. Every age is measured against the fixed
 * k_now, so the results never depend on the real clock. The cases cover the cut-offs between just
 * now, minutes, hours, days and the absolute UTC form, and the escaping of control characters in
 * any field that reaches the terminal. JSON output keeps JSON's own escapes instead.
 */
#include "commands/history.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/test_support.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

// Fixed reference moment passed to every call; each case below is a fixed offset from it.
const UtcTime k_now = time::parse_rfc3339("2026-06-15T12:00:00Z");

TEST(HistoryAgeTest, Table) {
    // Traced from the cases: 59 seconds before now is "just now", and exactly 60 seconds is "1
    // minutes ago". 59.5 seconds is still "just now", so a fraction never rounds up. Seven days
    // less one second is "6 days ago", and exactly seven days switches to the UTC date and time. A
    // +02:00 offset is brought to UTC first, a later stamp reads "just now", and text that does
    // not parse is returned unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2026-06-15T11:59:01+00:00", "just now"},
        {"2026-06-15T11:59:00+00:00", "1 minutes ago"},
        {"2026-06-15T11:59:00.5+00:00", "just now"},
        {"2026-06-15T11:00:00+00:00", "1 hours ago"},
        {"2026-06-14T12:00:00+00:00", "1 days ago"},
        {"2026-06-08T12:00:01Z", "6 days ago"},
        {"2026-06-08T12:00:00Z", "2026-06-08 12:00:00"},
        {"2026-06-08 14:00:00+02:00", "2026-06-08 12:00:00"},
        {"2026-06-16T00:00:00Z", "just now"},
        {"last tuesday", "last tuesday"},
        // Centuries apart: more nanoseconds than 64 bits hold.
        {"1700-01-01T00:00:00Z", "1700-01-01 00:00:00"},
        {"2261-12-31T23:59:59Z", "just now"},
    };
    for (const auto& [stamp, age] : cases) EXPECT_EQ(history_age(stamp, k_now), age) << stamp;
}

TEST(HistoryAgeTest, OldEntriesShowTheUtcTimeWhateverTheLocalZone) {
    // Sets TZ to a zone nine hours east of UTC. The old age must still print the UTC wall time, so
    // the absolute form never passes through local time.
    const char* saved = std::getenv("TZ");
    // Copies the old value now, because a pointer returned by getenv need not stay valid once
    // setenv changes TZ.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    const std::string age = history_age("2026-06-01T20:30:00+00:00", k_now);
    // TZ and tzset are restored before the assertion, so the process zone is back even when the
    // check fails.
    if (saved) setenv("TZ", previous.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(age, "2026-06-01 20:30:00");
}

class HistoryRenderTest : public ::testing::Test {
protected:
    // Each test in this fixture has a TestStreams in place for its whole body.
    ui::TestStreams io;
};

// Builds an entry stamped one hour before k_now, so its age always reads "1 hours ago".
HistoryEntry entry(std::string id, std::optional<std::string> tag) {
    HistoryEntry e;
    e.metadata.id = std::move(id);
    e.metadata.timestamp = "2026-06-15T11:00:00+00:00";
    e.metadata.tag = std::move(tag);
    return e;
}

TEST_F(HistoryRenderTest, TimelineWithSummaryAndDetails) {
    auto newest = entry("bbbb", "prod");
    newest.changes = {
        {ChangeType::added, "package", "ripgrep", std::nullopt, "14.1.0", std::nullopt},
        {ChangeType::updated, "environment", "JAVA_HOME", std::string(59, 'a'), [] { std::string s; for (int i = 0; i < 70; ++i) s += "é"; return s; }(), std::nullopt},
    };
    newest.summary.packages_added = 1;
    newest.summary.env_vars_changed = 1;
    auto oldest = entry("aaaa", std::nullopt);
    // The first entry is drawn with ● and later ones with ○. Its summary counts become the + and ⚙
    // lines, and the rollback hint names the first entry's id. The change-free second entry gets
    // the "No changes" line.
    const std::string text = render_history({newest, oldest}, true, k_now);
    const std::string expected =
        "\n"
        "  ᛏ  TIMELINE — runes etched in the vault\n"
        "  " + ui::horizontal_rule() + "\n"
        "  ● 1 hours ago (bbbb) [prod]\n"
        "  + 1 packages added\n"
        "  ⚙ 1 environment variables changed\n"
        "    + ripgrep (package)\n"
        "      now: 14.1.0\n"
        "    ~ JAVA_HOME (environment)\n"
        "      was: " + std::string(59, 'a') + "\n"
        "      now: " + [] { std::string s; for (int i = 0; i < 57; ++i) s += "é"; return s; }() + "...\n"
        "\n"
        "  ○ 1 hours ago (aaaa)\n"
        "  · No changes from previous snapshot\n"
        "\n"
        "  " + ui::horizontal_rule() + "\n"
        "  →  rollback to a rune with velk rollback bbbb\n"
        "\n";
    EXPECT_EQ(text, expected);
}

TEST_F(HistoryRenderTest, EmptyHistoryAndOtherOnlyChanges) {
    // An empty list prints only the hint to take a snapshot, with no heading or rule.
    EXPECT_EQ(render_history({}, false, k_now),
              "\n  ·  no snapshot history — run `velk snapshot` first\n\n");
    auto only_other = entry("cccc", std::nullopt);
    only_other.changes = {{ChangeType::removed, "environment", "FOO", "1", std::nullopt, std::nullopt}};
    // With a summary counting only other_changes, the "No changes" line is not printed. With the
    // second argument false, the FOO change is not listed either.
    only_other.summary.other_changes = 1;
    const std::string text = render_history({only_other}, false, k_now);
    EXPECT_EQ(text.find("No changes"), std::string::npos);
    EXPECT_EQ(text.find("FOO"), std::string::npos);
}

TEST_F(HistoryRenderTest, DataIsShownWithItsControlCharactersEscaped) {
    auto hostile = entry("bad\x1b[2Jid", "\x1b]52;c;cm0gLXJmIH4=\x07");
    // A timestamp that does not parse is shown as given, after escaping.
    hostile.metadata.timestamp = "\x1b[1Ayesterday";
    // Sixty bytes: cut to 57 characters first, so the escape is whole.
    hostile.changes = {{ChangeType::updated, "env\u0085", "NAME\tX", "a\nb", std::string(56, 'a') + "\x1b[2J",
                        std::nullopt}};
    hostile.summary.env_vars_changed = 1;
    // The 57th kept character is the ESC itself, so the line ends with its \x1b escape followed by
    // "...".
    EXPECT_EQ(render_history({hostile}, true, k_now),
              "\n"
              "  ᛏ  TIMELINE — runes etched in the vault\n"
              "  " + ui::horizontal_rule() + "\n"
              "  ● \\x1b[1Ayesterday (bad\\x1b[2Jid) [\\x1b]52;c;cm0gLXJmIH4=\\x07]\n"
              "  ⚙ 1 environment variables changed\n"
              "    ~ NAME\\x09X (env\\u0085)\n"
              "      was: a\\x0ab\n"
              "      now: " + std::string(56, 'a') + "\\x1b...\n"
              "\n"
              "  " + ui::horizontal_rule() + "\n"
              "  →  rollback to a rune with velk rollback bad\\x1b[2Jid\n"
              "\n");
}

TEST(HistoryCommandTest, AHandEditedIndexCannotReachTheTerminal) {
    test::TempDir home;
    test::install_history_fixture(home / ".velk");
    std::string index = test::read_text(home / ".velk/.history");
    // 11 is the length of "tag": null including its quotes, so exactly that text is replaced.
    index.replace(index.find("\"tag\": null"), 11, "\"tag\": \"\\u001b]0;owned\\u0007\\n\"");
    test::write_text(home / ".velk/.history", index);
    const CommandContext ctx{VelkConfig::defaults(), home / ".velk"};
    {
        // This TestStreams lives in an inner block and is gone before the JSON run makes its own,
        // so each run's output is read separately.
        ui::TestStreams io;
        run_history_command(ctx, {});
        EXPECT_NE(io.out().find(" [\\x1b]0;owned\\x07\\x0a]\n"), std::string::npos) << io.out();
        EXPECT_EQ(io.out().find('\x1b'), std::string::npos);
    }
    ui::TestStreams io;
    run_history_command(ctx, {.json = true});
    EXPECT_NE(io.out().find("\"tag\": \"\\u001b]0;owned\\u0007\\n\""), std::string::npos) << io.out();
}

}  // namespace
}  // namespace velk::commands
