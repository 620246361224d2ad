/*
 * Checks the exact strings that the output helpers build for rules, section headings and one-line
 * status messages, each inside a TestStreams scope that decides whether colour is on. The plain
 * forms fix the two-space indents and the gaps after glyphs. The coloured forms fix which escape
 * style wraps each glyph, while the caller's text stays unstyled. Colour follows the Target passed
 * in, so under the same coloured scope a Target::err call still gives the plain form.
 */
#include "ui/output.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "ui/width.hpp"

namespace velk::ui {
namespace {

// Sixty copies of a three-byte box character: 180 bytes but 60 columns, as the next test checks. A
// heading with no Rule argument ends in this rule.
const std::string k_rule = "────────────────────────────────────────────────────────────";

TEST(OutputTest, RuleIsSixtyBoxCharacters) {
    EXPECT_EQ(horizontal_rule(), k_rule);
    EXPECT_EQ(horizontal_rule().size(), 180u);
    EXPECT_EQ(display_width(horizontal_rule()), 60);
}

TEST(OutputTest, HeadingPlain) {
    // The scope leaves colour off, so every heading below is the plain form: newline, indented
    // glyph, two spaces, title, then the indented rule.
    TestStreams io;
    EXPECT_EQ(heading("ᚠ", "SNAPSHOT"), "\n  ᚠ  SNAPSHOT\n  " + k_rule);
    EXPECT_EQ(heading("ᚲ", "CONFIG", Rule::light54), "\n  ᚲ  CONFIG\n  ──────────────────────────────────────────────────────");
    EXPECT_EQ(heading("ᛟ", "ROLLBACK", Rule::double60), "\n  ᛟ  ROLLBACK\n  ════════════════════════════════════════════════════════════");
}

TEST(OutputTest, HeadingColoured) {
    TestStreams io({.color = true});
    // Glyph, title and rule each get their own style and their own reset, so no style runs on past
    // the heading.
    EXPECT_EQ(heading("📡", "NET"), "\n  \x1b[1;93m📡\x1b[0m  \x1b[1;97mNET\x1b[0m\n  \x1b[2m" + k_rule + "\x1b[0m");
}

TEST(OutputTest, StatusVocabulary) {
    using Kind = std::function<std::string(std::string_view, const StatusLook&, Target)>;
    struct Case {
        Kind kind;
        std::string plain;
        std::string coloured;
    };
    // The kinds differ only in glyph and colour. The empty StatusLook keeps each kind's default
    // glyph style and a two-space gap.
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
    // A StatusLook can replace the glyph's style or narrow the gap to one space. status_line takes
    // the glyph, style and gap directly, and the gap defaults to two spaces, as the last case
    // shows.
    EXPECT_EQ(note("3 drift(s)", {.glyph = fg(Color::yellow)}), "  \x1b[33m·\x1b[0m  3 drift(s)");
    EXPECT_EQ(note("No changes", {.gap = GlyphGap::one}), "  \x1b[2m·\x1b[0m No changes");
    EXPECT_EQ(status_line("+", fg(Color::green), "1 packages added", GlyphGap::one),
              "  \x1b[32m+\x1b[0m 1 packages added");
    EXPECT_EQ(status_line("!", bold(Color::red), "port busy"), "  \x1b[1;31m!\x1b[0m  port busy");
}

}  // namespace
}  // namespace velk::ui
