#include "ui/output.hpp"

#include <gtest/gtest.h>

#include "ui/width.hpp"

namespace velk::ui {
namespace {

TEST(OutputTest, RuleIsSixtyBoxCharacters) {
    EXPECT_EQ(horizontal_rule(), repeat("─", 60));
    EXPECT_EQ(horizontal_rule().size(), 180u);
    EXPECT_EQ(display_width(horizontal_rule()), 60);
}

TEST(OutputTest, HeadingPlain) {
    TestStreams io;
    EXPECT_EQ(heading("ᚠ", "SNAPSHOT"), "\n  ᚠ  SNAPSHOT\n  " + repeat("─", 60));
    EXPECT_EQ(heading("ᚲ", "CONFIG", Rule::light54), "\n  ᚲ  CONFIG\n  " + repeat("─", 54));
    EXPECT_EQ(heading("ᛟ", "ROLLBACK", Rule::double60), "\n  ᛟ  ROLLBACK\n  " + repeat("═", 60));
}

TEST(OutputTest, HeadingColoured) {
    TestStreams io({.color = true});
    EXPECT_EQ(heading("📡", "NET"),
              "\n  \x1b[1;93m📡\x1b[0m  \x1b[1;97mNET\x1b[0m\n  \x1b[2m" + repeat("─", 60) + "\x1b[0m");
}

TEST(OutputTest, StatusLineForms) {
    {
        TestStreams io;
        EXPECT_EQ(status_line("✓", fg(Color::green).with_bold(), "done"), "  ✓  done");
        EXPECT_EQ(status_line("!", fg(Color::yellow).with_bold(), "port busy", GlyphGap::one), "  ! port busy");
    }
    TestStreams io({.color = true}, {.color = false});
    EXPECT_EQ(status_line("✗", fg(Color::red).with_bold(), "failed"), "  \x1b[1;31m✗\x1b[0m  failed");
    EXPECT_EQ(status_line("✗", fg(Color::red).with_bold(), "failed", GlyphGap::two, Target::err), "  ✗  failed");
}

}  // namespace
}  // namespace velk::ui
