#pragma once
// Console tables: a frame of "│" and "─" with the corners "┌┐└┘", a double
// line "╞═╡" under the header, nothing between columns or body rows. Header
// cells are bold yellow and body cells carry their own style, both only when
// colour is on. On a terminal a table wider than the screen has its columns
// narrowed and its cell text wrapped; elsewhere every column takes its
// natural width. Cell text is never cut off.

#include <string>
#include <vector>

#include "ui/style.hpp"

namespace velk::ui {

struct Cell {
    std::string text;
    Style style;

    Cell(std::string t) : text(std::move(t)) {}
    Cell(const char* t) : text(t) {}
    Cell(std::string t, Style s) : text(std::move(t)), style(s) {}
};

// What a table needs to know about where it is printed.
struct TableFacts {
    bool is_terminal = false;
    int width = 80;  // used on a terminal only
    bool color = false;
};

// The facts of the standard output stream.
TableFacts stdout_table_facts();

class Table {
public:
    explicit Table(std::vector<std::string> headers);

    Table& add_row(std::vector<Cell> cells);

    // The table's lines, without a final newline.
    std::string render(const TableFacts& facts) const;
    // Rendered for standard output.
    std::string to_string() const;

private:
    std::vector<Cell> m_header;
    std::vector<std::vector<Cell>> m_rows;
};

Table new_table(std::vector<std::string> headers);

}  // namespace velk::ui
