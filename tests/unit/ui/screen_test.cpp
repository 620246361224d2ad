/*
 * Tests the terminal UI layer. split divides a Rect among constraints; render draws a Block,
 * Paragraph, Table, List or Gauge into a Buffer of styled cells; diff turns the change between two
 * buffers into escape output. Buffer::text gives the cell characters row by row, each row ending
 * in a newline, and at(x, y) gives one cell's style for the colour checks.
 */
#include "ui/screen.hpp"

#include <gtest/gtest.h>

namespace velk::ui::tui {
namespace {

TEST(Split, Table) {
    struct Case {
        int total;
        std::vector<Constraint> constraints;
        std::vector<int> sizes;
    };
    // Fixed lengths take their sizes and a min part takes what is left: 30 minus 7, 8 and 3 leaves
    // exactly 12, and 40 leaves 22. At 20, parts are given space in order, so after 7 and 8 the
    // min part gets the remaining 5 and the last part gets 0. Percentages round down and the
    // remainder goes to the last part: 55% of 101 is 55, leaving 46.
    const Case cases[] = {
        {30, {length(7), length(8), min(12), length(3)}, {7, 8, 12, 3}},
        {40, {length(7), length(8), min(12), length(3)}, {7, 8, 22, 3}},
        {20, {length(7), length(8), min(12), length(3)}, {7, 8, 5, 0}},  // too small: the later parts shrink
        {101, {percentage(55), percentage(45)}, {55, 46}},               // what rounding leaves goes last
        {100, {percentage(35), percentage(35), percentage(30)}, {35, 35, 30}},
        {10, {length(4), min(2)}, {4, 6}},
    };
    for (const Case& c : cases) {
        std::vector<int> sizes;
        int y = 0;
        // Each part must start where the previous one ended.
        for (const Rect& r : split({0, 0, 5, c.total}, Direction::vertical, c.constraints)) {
            EXPECT_EQ(r.y, y);
            y += r.height;
            sizes.push_back(r.height);
        }
        EXPECT_EQ(sizes, c.sizes) << c.total;
    }
    // inner insets a rect by the margin on every side: 10x5 with margin 1 becomes 8x3 at (1, 1).
    EXPECT_EQ(inner({0, 0, 10, 5}, 1), (Rect{1, 1, 8, 3}));
}

TEST(Block, BordersAndTitle) {
    Buffer buf({0, 0, 12, 3});
    // The title is drawn into the top border after the corner, in the span's own style, while the
    // border takes the block's style. The returned rect is the area inside the border.
    Rect in = render(buf, buf.area(), Block{Border::rounded, fg(Color::red), {span(" ⚔ hi ", bold())}});
    EXPECT_EQ(buf.text(), "╭ ⚔ hi ────╮\n│          │\n╰──────────╯\n");
    EXPECT_EQ(in, (Rect{1, 1, 10, 1}));
    EXPECT_TRUE(buf.at(0, 0).style.fg == Color::red);
    EXPECT_TRUE(buf.at(2, 0).style.bold);

    Buffer dbl({0, 0, 4, 3});
    render(dbl, dbl.area(), Block{Border::double_line, {}, {span("long title")}});
    // A title too long for the border is cut to the two inner columns.
    EXPECT_EQ(dbl.text(), "╔lo╗\n║  ║\n╚══╝\n");
}

TEST(Paragraph, AlignAndWrap) {
    struct Case {
        Paragraph p;
        int width;
        std::string expected;
    };
    const Case cases[] = {
        {{{{span("ab")}}, Align::center, Wrap::none}, 6, "  ab  \n      \n"},
        {{{{span("abcdefgh")}}, Align::left, Wrap::none}, 6, "abcdef\n      \n"},
        {{{{span("one two three")}}, Align::left, Wrap::trim}, 6, "one   \ntwo   \n"},
        {{{{span("aa  bb")}}, Align::left, Wrap::trim}, 4, "aa  \nbb  \n"},
        {{{{span("ab   cd")}}, Align::left, Wrap::keep}, 3, "ab \n cd\n"},
        {{{{span("ab   cd")}}, Align::left, Wrap::trim}, 3, "ab \ncd \n"},
        {{{{span("abcdefgh")}}, Align::left, Wrap::trim}, 3, "abc\ndef\n"},
        {{{{span("ᛇ 漢字")}}, Align::left, Wrap::none}, 3, "ᛇ  \n   \n"},  // a wide character that does not fit is left out
    };
    for (const Case& c : cases) {
        Buffer buf({0, 0, c.width, 2});
        render(buf, buf.area(), c.p);
        EXPECT_EQ(buf.text(), c.expected);
    }
}

TEST(Paragraph, WrappedSpansKeepTheirStyles) {
    Buffer buf({0, 0, 5, 2});
    render(buf, buf.area(), Paragraph{{{span("ab ", fg(Color::red)), span("cdef", fg(Color::green))}}, Align::left, Wrap::trim});
    // The break falls between the spans, and each piece keeps its span's colour.
    EXPECT_EQ(buf.text(), "ab   \ncdef \n");
    EXPECT_TRUE(buf.at(0, 0).style.fg == Color::red);
    EXPECT_TRUE(buf.at(0, 1).style.fg == Color::green);
}

TEST(Table, ColumnsHeaderHighlightAndRowsThatDoNotFit) {
    Buffer buf({0, 0, 14, 3});
    Table t;
    // Column 1 gets 3 cells and column 2 the remaining 10 after a one-cell gap, so
    // "alpha-long-name" is cut to 10. A three-row area fits only the header and two rows, so
    // "gamma" is dropped.
    t.widths = {length(3), min(4)};
    t.header = {{span("id")}, {span("name")}};
    t.header_style = bold();
    t.rows = {{{span("1")}, {span("alpha-long-name", fg(Color::white))}},
              {{span("2")}, {span("beta")}},
              {{span("3")}, {span("gamma")}}};
    // Index 1 is the second data row, on screen row 2 below the header.
    t.highlighted = 1;
    t.highlight = bg(Rgb{0, 40, 65}).with_bold();
    render(buf, buf.area(), t);
    EXPECT_EQ(buf.text(), "id  name      \n1   alpha-long\n2   beta      \n");
    EXPECT_TRUE(buf.at(0, 0).style.bold);
    EXPECT_FALSE(buf.at(0, 1).style.bold);
    // The highlight goes under the row's own colours, over its whole width.
    EXPECT_TRUE(buf.at(13, 2).style.bg_rgb.has_value());
    EXPECT_TRUE(buf.at(4, 2).style.bold);
    Buffer other({0, 0, 14, 3});
    // A cell's own foreground survives under the highlight, which adds the background.
    t.rows[1][1] = {span("beta", fg(Color::white))};
    render(other, other.area(), t);
    EXPECT_TRUE(other.at(4, 2).style.fg == Color::white);
    EXPECT_EQ(other.at(4, 2).style.bg_rgb->b, 65);
}

TEST(List, ItemStylesAndSelection) {
    Buffer buf({0, 0, 6, 2});
    List l{{{{span("a")}, fg(Color::yellow)}, {{span("b", fg(Color::red))}, {}}, {{span("c")}, {}}}, 1, bg(Color::blue)};
    render(buf, buf.area(), l);
    EXPECT_EQ(buf.text(), "a     \nb     \n");
    EXPECT_TRUE(buf.at(5, 0).style.fg == Color::yellow);
    EXPECT_TRUE(buf.at(0, 1).style.fg == Color::red);
    EXPECT_TRUE(buf.at(0, 1).style.bg == Color::blue);
}

TEST(Gauge, WholeCellsAndCentredLabel) {
    Buffer buf({0, 0, 10, 1});
    Style s = fg(Rgb{176, 137, 255});
    s.bg = Color::black;
    // 66% of ten cells fills six whole cells. The label is centred at columns 3 to 5, over the
    // filled part, so those cells swap colours, while cell 8 is unfilled and keeps the black
    // background.
    render(buf, buf.area(), Gauge{66, "2/3", s});
    EXPECT_EQ(buf.text(), "███2/3    \n");
    EXPECT_TRUE(buf.at(4, 0).style.bg_rgb.has_value());  // label over the filled part: colours swapped
    EXPECT_TRUE(buf.at(4, 0).style.fg == Color::black);
    EXPECT_TRUE(buf.at(8, 0).style.bg == Color::black);
}

TEST(Buffer, ControlCharactersCannotMoveTheCursor) {
    Buffer buf({0, 0, 6, 1});
    // The ESC byte is stored as "?", so text placed in cells cannot form an escape sequence.
    buf.set_string(0, 0, "a\x1b[2Jb", {}, 6);
    EXPECT_EQ(buf.text(), "a?[2Jb\n");
}

TEST(Diff, WritesOnlyChangedCells) {
    Buffer before({0, 0, 5, 2});
    before.set_string(0, 0, "hello", {}, 5);
    Buffer after = before;
    // Identical buffers produce no output. Each changed run is reached with a 1-based row;column
    // cursor move and wrapped in resets, so (1, 1) becomes 2;2.
    EXPECT_EQ(diff(before, after), "");
    after.set_string(1, 1, "xy", fg(Color::red), 5);
    EXPECT_EQ(diff(before, after), "\x1b[2;2H\x1b[0m\x1b[31mxy\x1b[0m");
    Buffer clear({0, 0, 5, 2});
    after.clear({0, 0, 5, 1});
    // Clearing row 0 turns "hello" into spaces, so both changed runs are written, top row first.
    EXPECT_EQ(diff(before, after), "\x1b[1;1H\x1b[0m     \x1b[2;2H\x1b[0m\x1b[31mxy\x1b[0m");
    // Another size is drawn whole.
    Buffer bigger({0, 0, 2, 1});
    // A buffer of another size clears the screen and redraws every cell.
    EXPECT_EQ(diff(before, bigger), "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0m  \x1b[0m");
}

}  // namespace
}  // namespace velk::ui::tui
