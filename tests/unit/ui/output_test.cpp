#include "ui/output.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "ui/width.hpp"

namespace velk::ui {
namespace {

const std::string k_rule = "────────────────────────────────────────────────────────────";

TEST(OutputTest, RuleIsSixtyBoxCharacters) {
    EXPECT_EQ(horizontal_rule(), k_rule);
    EXPECT_EQ(horizontal_rule().size(), 180u);
    EXPECT_EQ(display_width(horizontal_rule()), 60);
}

TEST(OutputTest, HeadingPlain) {
    TestStreams io;
    EXPECT_EQ(heading("ᚠ", "SNAPSHOT"), "\n  ᚠ  SNAPSHOT\n  " + k_rule);
    EXPECT_EQ(heading("ᚲ", "CONFIG", Rule::light54), "\n  ᚲ  CONFIG\n  ──────────────────────────────────────────────────────");
    EXPECT_EQ(heading("ᛟ", "ROLLBACK", Rule::double60), "\n  ᛟ  ROLLBACK\n  ════════════════════════════════════════════════════════════");
}

TEST(OutputTest, HeadingColoured) {
    TestStreams io({.color = true});
    EXPECT_EQ(heading("📡", "NET"), "\n  \x1b[1;93m📡\x1b[0m  \x1b[1;97mNET\x1b[0m\n  \x1b[2m" + k_rule + "\x1b[0m");
}

TEST(OutputTest, StatusVocabulary) {
    using Kind = std::function<std::string(std::string_view, const StatusLook&, Target)>;
    struct Case {
        Kind kind;
        std::string plain;
        std::string coloured;
    };
    const Case cases[] = {
        {success, "  ✓  done", "  \x1b[1;32m✓\x1b[0m  done"},
        {note, "  ·  done", "  \x1b[2m·\x1b[0m  done"},
        {warning, "  ⚠  done", "  \x1b[1;33m⚠\x1b[0m  done"},
        {failure, "  ✗  done", "  \x1b[1;31m✗\x1b[0m  done"},
        {hint, "  →  done", "  \x1b[94m→\x1b[0m  done"},
    };
    for (const Case& c : cases) {
        {
            TestStreams io;
            EXPECT_EQ(c.kind("done", {}, Target::out), c.plain);
        }
        TestStreams io({.color = true});
        EXPECT_EQ(c.kind("done", {}, Target::out), c.coloured);
        // The text is the caller's: never styled here.
        EXPECT_EQ(c.kind("done", {}, Target::err), c.plain) << "colour is the target stream's";
    }
}

TEST(OutputTest, StatusLineLooksACommandAsksFor) {
    TestStreams io({.color = true});
    EXPECT_EQ(note("3 drift(s)", {.glyph = fg(Color::yellow)}), "  \x1b[33m·\x1b[0m  3 drift(s)");
    EXPECT_EQ(note("No changes", {.gap = GlyphGap::one}), "  \x1b[2m·\x1b[0m No changes");
    EXPECT_EQ(status_line("+", fg(Color::green), "1 packages added", GlyphGap::one),
              "  \x1b[32m+\x1b[0m 1 packages added");
    EXPECT_EQ(status_line("!", bold(Color::red), "port busy"), "  \x1b[1;31m!\x1b[0m  port busy");
}

TEST(OutputTest, ControlCharactersOfDataAreShownEscaped) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"prod", "prod"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        // A clipboard write and a window title, ended by BEL and by ST.
        {"\x1b]52;c;cm0gLXJmIH4=\x07", "\\x1b]52;c;cm0gLXJmIH4=\\x07"},
        {"\x1b]0;pwned\x1b\\", "\\x1b]0;pwned\\x1b\\"},
        {"a\tb\nc\r\n", "a\\x09b\\x0ac\\x0d\\x0a"},
        {"nul\0end"s, "nul\\x00end"},
        {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},
        // C1 controls: CSI, NEL; NBSP and the rest of Latin-1 are text.
        {"\u009b31m", "\\u009b31m"},
        {"\u0085\u0080\u009f\u00a0é", "\\u0085\\u0080\\u009f\u00a0é"},
        {"ᚱ 📡 日本", "ᚱ 📡 日本"},
        // Not UTF-8: left as it is, but a control after a broken lead is still caught.
        {"\xc2\x1b[m", "\xc2\\x1b[m"},
        {"\x9b\xff\xc2", "\x9b\xff\xc2"},
        {"C:\\Users\\dev\\x1b", "C:\\Users\\dev\\x1b"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(escape_controls(raw), shown) << shown;
    EXPECT_EQ(escape_controls("first\nsecond\tthird\r\n", Newlines::keep), "first\nsecond\\x09third\\x0d\n");
}

}  // namespace
}  // namespace velk::ui
