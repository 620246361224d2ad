#pragma once
// A small full-screen toolkit: a buffer of styled cells, layouts that cut an
// area into parts, and widgets that draw into a buffer. Views draw a whole
// frame into a buffer and only the cells that changed since the previous
// frame are written to the terminal, so a frame can be tested as text and
// styles without any terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/style.hpp"

namespace velk::ui::tui {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

// The area less `margin` cells on every side (never negative).
Rect inner(Rect area, int margin);

// One terminal cell. A character two columns wide sits in its first cell; the
// second holds an empty symbol and is never written on its own.
struct Cell {
    std::string symbol = " ";
    Style style;
    friend bool operator==(const Cell& a, const Cell& b) { return a.symbol == b.symbol && same_style(a.style, b.style); }
    static bool same_style(const Style& a, const Style& b);
};

// `over` laid on `base`: the colours `over` sets replace those of `base`, its
// bold, dim and italic are added. A selected row adds a background and bold
// this way under the colours of its own text.
Style patch(Style base, const Style& over);

class Buffer {
public:
    explicit Buffer(Rect area = {});

    Rect area() const { return m_area; }
    Cell& at(int x, int y);
    const Cell& at(int x, int y) const;
    bool contains(int x, int y) const;

    // Writes the text from (x, y) in at most `max_width` columns, clipped to
    // the buffer; returns the column after the last one written. Control
    // characters are shown as "?" so data can never move the cursor.
    int set_string(int x, int y, std::string_view text, const Style& style, int max_width);
    // Patches the style of every cell of the area.
    void set_style(Rect area, const Style& style);
    // Blank cells without style over the area: the ground of a popup.
    void clear(Rect area);

    // The text of the rows, one line each, trailing blanks kept.
    std::vector<std::string> lines() const;
    // The same rows, each ended by "\n".
    std::string text() const;

private:
    Rect m_area;
    std::vector<Cell> m_cells;
};

// What the terminal needs to go from showing `before` to showing `after`:
// cursor moves, styles and the symbols of the changed cells only. A buffer of
// another size is drawn whole after clearing the screen.
std::string diff(const Buffer& before, const Buffer& after);

// ---- text ----

struct Span {
    std::string text;
    Style style;
};
using Line = std::vector<Span>;

inline Span span(std::string text, Style style = {}) { return {std::move(text), style}; }
int line_width(const Line& line);

// ---- layout ----

enum class Direction { vertical, horizontal };

struct Constraint {
    enum class Kind { length, min, percentage } kind;
    int value;
};
inline Constraint length(int n) { return {Constraint::Kind::length, n}; }
inline Constraint min(int n) { return {Constraint::Kind::min, n}; }
inline Constraint percentage(int p) { return {Constraint::Kind::percentage, p}; }

// Cuts the area into consecutive parts: lengths and percentages (of the whole,
// rounded down) first; what is left goes to the first `min` part, else to the
// last part; when the parts need more than there is, the later ones shrink.
std::vector<Rect> split(Rect area, Direction direction, const std::vector<Constraint>& constraints);

// ---- widgets ----

enum class Border { rounded, double_line };

struct Block {
    Border border = Border::rounded;
    Style border_style;
    Line title;  // on the top border, from its second column
};
// Draws the block and returns the area inside its border.
Rect render(Buffer& buf, Rect area, const Block& block);

enum class Align { left, center };
enum class Wrap { none, trim, keep };  // keep: continuation lines keep their leading blanks

struct Paragraph {
    std::vector<Line> lines;
    Align align = Align::left;
    Wrap wrap = Wrap::none;
};
void render(Buffer& buf, Rect area, const Paragraph& paragraph);

struct ListItem {
    Line line;
    Style style;  // under the spans' own styles
};
struct List {
    std::vector<ListItem> items;
    std::optional<std::size_t> selected;
    Style highlight;
};
// One row per item from the top; items that do not fit are left out.
void render(Buffer& buf, Rect area, const List& list);

struct Table {
    std::vector<Constraint> widths;  // length or min, one a column
    std::vector<Line> header;
    Style header_style;
    std::vector<std::vector<Line>> rows;
    std::optional<std::size_t> highlighted;
    Style highlight;
};
// Columns one blank apart; the header row, then one row per line from the
// top; rows that do not fit are left out (the table does not scroll).
void render(Buffer& buf, Rect area, const Table& table);

struct Gauge {
    int percent = 0;  // 0 to 100
    std::string label;
    Style style;  // foreground: the filled part, background: the rest
};
// Fills whole cells from the left and centres the label on top, in the
// opposite colours over the filled part.
void render(Buffer& buf, Rect area, const Gauge& gauge);

}  // namespace velk::ui::tui
