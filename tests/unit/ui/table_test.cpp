/*
 * Checks how Table renders: a box frame with a double rule under the header, cells padded to the
 * widest entry measured in display columns, and two spaces between columns. TableFacts carries
 * whether output is a terminal, its width and whether colour is on. Columns are wrapped to fit the
 * width only on a terminal, and header and cells are styled only with colour on. Rows may be
 * shorter than the header, and a cell may hold several lines.
 */
#include "ui/table.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "ui/width.hpp"

namespace velk::ui {
namespace {

// Facts for redirected output: not a terminal, width 80, no colour. Since it is not a terminal,
// the width is not used for fitting.
const TableFacts k_redirected{false, 80, false};

// Facts for a terminal of the given width.
TableFacts terminal(int width, bool color = false) { return {true, width, color}; }

TEST(Table, PlainWithWideEmojiCell) {
    Table table = new_table({"PACKAGE", "VERSION", "SOURCE"});
    table.add_row({"git", "2.44.0", "winget"});
    // The emoji counts as two columns, so "📡 radar" is eight wide and the widest in its column;
    // "PACKAGE" therefore gets one space of padding before the two-space gap.
    table.add_row({"📡 radar", "1.0", Cell("scoop", fg(Color::cyan))});
    EXPECT_EQ(table.render(k_redirected),
              "┌───────────────────────────┐\n"
              "│ PACKAGE   VERSION  SOURCE │\n"
              "╞═══════════════════════════╡\n"
              "│ git       2.44.0   winget │\n"
              "│ 📡 radar  1.0      scoop  │\n"
              "└───────────────────────────┘");
}

TEST(Table, HeaderOnly) {
    // With no rows, the header rule is followed directly by the bottom border.
    EXPECT_EQ(new_table({"NAME", "PATH"}).render(k_redirected),
              "┌────────────┐\n"
              "│ NAME  PATH │\n"
              "╞════════════╡\n"
              "└────────────┘");
}

TEST(Table, WrapsToATerminalOnlyElseNaturalWidth) {
    Table table = new_table({"ID", "DESCRIPTION"});
    table.add_row({"a1", "the quick brown fox jumps over the lazy dog"});
    // Width 30 less two borders, two padding spaces, the two-space gap and the 2 of "ID" leaves 22
    // columns. "the quick brown fox" takes 19 of them, and adding "jumps" would need 25, so the
    // line breaks there.
    std::string rendered = table.render(terminal(30));
    EXPECT_EQ(rendered,
              "┌────────────────────────────┐\n"
              "│ ID  DESCRIPTION            │\n"
              "╞════════════════════════════╡\n"
              "│ a1  the quick brown fox    │\n"
              "│     jumps over the lazy    │\n"
              "│     dog                    │\n"
              "└────────────────────────────┘");
    std::istringstream lines(rendered);
    // Every line, borders included, fills exactly the 30 columns.
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(display_width(line), 30) << line;

    // The same width known but not a terminal: nothing is fitted.
    EXPECT_EQ(table.render({false, 30, false}),
              "┌─────────────────────────────────────────────────┐\n"
              "│ ID  DESCRIPTION                                 │\n"
              "╞═════════════════════════════════════════════════╡\n"
              "│ a1  the quick brown fox jumps over the lazy dog │\n"
              "└─────────────────────────────────────────────────┘");
}

TEST(Table, NarrowTerminalSplitsWordsAndKeepsEveryCharacter) {
    Table table = new_table({"K", "V"});
    // Each character of 日本語 takes two columns, so only one fits in a column three wide. The word
    // with no spaces is cut every three letters, and none is lost.
    table.add_row({"日本語", "abcdefghijkl"});
    // 6 columns of frame and padding leave 6 for content: 3 and 3.
    EXPECT_EQ(table.render(terminal(12)),
              "┌──────────┐\n"
              "│ K    V   │\n"
              "╞══════════╡\n"
              "│ 日   abc │\n"
              "│ 本   def │\n"
              "│ 語   ghi │\n"
              "│      jkl │\n"
              "└──────────┘");
}

TEST(Table, ColoursOnlyTheTextOfCells) {
    Table table = new_table({"A"});
    // The row has one more cell than the header, and the extra cell does not appear in the output.
    table.add_row({Cell("ok", fg(Color::green)), Cell("", dim())});
    // With colour on, the header is styled bold yellow by the table itself. The escape bytes are
    // not counted as padding, so each line stays six columns wide.
    EXPECT_EQ(table.render(terminal(80, true)),
              "┌──────┐\n"
              "│ \x1b[1;33mA\x1b[0m    │\n"
              "╞══════╡\n"
              "│ \x1b[32mok\x1b[0m   │\n"
              "└──────┘");
    // Without colour, no escape byte appears anywhere, including in the header.
    EXPECT_EQ(table.render(k_redirected).find('\x1b'), std::string::npos);
}

TEST(Table, MultiLineCellsAndShortRows) {
    Table table = new_table({"NAME", "NOTES"});
    // The embedded newline moves the rest of the cell onto a second line, and the other cells of
    // the row stay blank there.
    table.add_row({"x", "line one\nline two"});
    // A row with fewer cells than the header gets empty cells for the missing columns.
    table.add_row({"y"});
    EXPECT_EQ(table.render(k_redirected),
              "┌────────────────┐\n"
              "│ NAME  NOTES    │\n"
              "╞════════════════╡\n"
              "│ x     line one │\n"
              "│       line two │\n"
              "│ y              │\n"
              "└────────────────┘");
}

}  // namespace
}  // namespace velk::ui
