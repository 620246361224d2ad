/*
 * Checks the colour and style helpers: whether colour is turned on, given the environment and
 * whether output is a terminal; which SGR escape sequence a Style becomes; when paint wraps text
 * in that sequence; and how style words are parsed. decide_color is checked against a table of
 * environment cases. The sgr output is compared byte for byte, with attributes written before the
 * foreground and the background written last. paint follows the colour flag of the stream it
 * targets, which TestStreams sets up here.
 */
#include "ui/style.hpp"

#include <gtest/gtest.h>

#include "ui/streams.hpp"

namespace velk::ui {
namespace {

// Each row gives NO_COLOR, CLICOLOR_FORCE and CLICOLOR, with an empty optional meaning unset, plus
// whether output is a terminal. The order shown is: a non-empty NO_COLOR first, then
// CLICOLOR_FORCE set and not "0", then CLICOLOR "0", then the terminal.
TEST(Style, ColorDecisionTable) {
    struct Case {
        std::optional<std::string> no_color, force, clicolor;
        bool terminal;
        bool expected;
    };
    const Case cases[] = {
        {{}, {}, {}, true, true},
        {{}, {}, {}, false, false},
        {"1", {}, {}, true, false},
        {"", {}, {}, true, true},          // an empty NO_COLOR does not count
        {"1", "1", {}, true, false},       // NO_COLOR beats CLICOLOR_FORCE
        {{}, "1", {}, false, true},
        {{}, "", {}, false, true},         // set and not "0" forces, even empty
        {{}, "0", {}, false, false},
        {{}, "0", "0", true, false},
        {{}, {}, "0", true, false},
        {{}, {}, "1", false, false},       // CLICOLOR only turns colour off
        {{}, "1", "0", false, true},       // CLICOLOR_FORCE beats CLICOLOR
    };
    for (const Case& c : cases) {
        ColorInputs in{c.no_color, c.force, c.clicolor, c.terminal};
        // The streamed message names every input, with "<unset>" for an absent one, so a failing
        // row can be told apart.
        EXPECT_EQ(decide_color(in), c.expected)
            << "NO_COLOR=" << c.no_color.value_or("<unset>") << " CLICOLOR_FORCE=" << c.force.value_or("<unset>")
            << " CLICOLOR=" << c.clicolor.value_or("<unset>") << " terminal=" << c.terminal;
    }
}

TEST(Style, SgrSequences) {
    EXPECT_EQ(sgr(Style{}), "");
    // Bold comes before the colour inside one sequence, \x1b[1;32m, rather than as two separate
    // escapes.
    EXPECT_EQ(sgr(fg(Color::green).with_bold()), "\x1b[1;32m");
    EXPECT_EQ(sgr(fg(Color::bright_yellow)), "\x1b[93m");
    EXPECT_EQ(sgr(dim().with_italic()), "\x1b[2;3m");
    // A 24-bit Rgb foreground takes the 38;2;r;g;b form, and the background follows it in the same
    // sequence.
    EXPECT_EQ(sgr(fg(Rgb{255, 196, 87}).with_bg(Color::blue)), "\x1b[38;2;255;196;87;44m");
    EXPECT_EQ(sgr(bg(Color::bright_black)), "\x1b[100m");
}

TEST(Style, PaintOnlyWhenColourIsOn) {
    EXPECT_EQ(paint_if(false, "x", fg(Color::red)), "x");
    // A plain Style adds nothing even with colour on, so no lone reset is written.
    EXPECT_EQ(paint_if(true, "x", Style{}), "x");
    // Painted text is the style's sequence, then the text, then the reset \x1b[0m.
    EXPECT_EQ(paint_if(true, "x", fg(Color::red)), "\x1b[31mx\x1b[0m");
    {
        // The first set of facts belongs to standard output and the second to standard error;
        // paint without a target uses standard output.
        TestStreams io({.color = true}, {.color = false});
        EXPECT_EQ(paint("x", bold(), Target::err), "x");
        EXPECT_EQ(paint("x", bold()), "\x1b[1mx\x1b[0m");
    }
    // Here only standard error has colour, so the two results swap.
    TestStreams io({.color = false}, {.terminal = true, .color = true});
    EXPECT_EQ(paint("x", bold(), Target::err), "\x1b[1mx\x1b[0m");
    EXPECT_EQ(paint("x", bold()), "x");
}

TEST(Style, ParseStyleWords) {
    EXPECT_EQ(sgr(parse_style("yellow")), "\x1b[33m");
    EXPECT_EQ(sgr(parse_style("bold.green")), "\x1b[1;32m");
    // A trailing "bright" turns the colour into its bright form, giving 93 instead of 33.
    EXPECT_EQ(sgr(parse_style("yellow.bright")), "\x1b[93m");
    EXPECT_EQ(sgr(parse_style("dim")), "\x1b[2m");
    // A word starting with "on_" sets the background.
    EXPECT_EQ(sgr(parse_style("white.on_blue")), "\x1b[37;44m");
    // An unknown word is skipped and the other words still apply.
    EXPECT_EQ(sgr(parse_style("sparkly.red")), "\x1b[31m");
    EXPECT_TRUE(parse_style("").plain());
}

}  // namespace
}  // namespace velk::ui
