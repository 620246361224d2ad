/*
 * Implements a screen model of cells. A Buffer holds one Cell per column and row of a Rect.
 * set_string cuts text into glyphs and stores each in the cells it covers; a wide glyph leaves
 * empty-symbol cells after it. The render overloads draw borders, paragraphs, lists, tables and
 * gauges into a buffer within a Rect, and split divides a Rect by constraints to place them. diff
 * compares the previous and the next buffer and yields the escape sequences that repaint only the
 * changed cells, or the whole screen when the area has changed. patch layers one style over
 * another.
 */
#include "ui/screen.hpp"

#include <algorithm>

#include "ui/width.hpp"
#include "base/utf8.hpp"

namespace velk::ui::tui {
namespace {

// Equal when both colours are absent, or both are present with the same three components.
bool same_rgb(const std::optional<Rgb>& a, const std::optional<Rgb>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->r == b->r && a->g == b->g && a->b == b->b);
}

// One character of text as the buffer stores it.
struct Glyph {
    std::string symbol;
    int width;
};

std::vector<Glyph> glyphs(std::string_view text) {
    std::vector<Glyph> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = utf8::next_code_point(text, pos);
        int w = char_width(cp);
        // C0 and C1 control characters and DEL become a one-column "?", so none of them reach the
        // terminal as they are.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            out.push_back({"?", 1});
        } else if (w == 0) {
            // A zero-width code point joins the previous glyph; at the very start of the text it
            // is dropped.
            if (!out.empty()) utf8::append(out.back().symbol, cp);
        } else {
            std::string s;
            utf8::append(s, cp);
            out.push_back({std::move(s), w});
        }
    }
    return out;
}

}  // namespace

// Each side shrinks by margin, and the size never goes below 0. The offset is capped at half the
// size, so the result starts inside the area. For example, width 10, height 3 and margin 1 give
// x+1, y+1, 8 by 1.
Rect inner(Rect area, int margin) {
    int w = std::max(0, area.width - 2 * margin);
    int h = std::max(0, area.height - 2 * margin);
    return {area.x + std::min(margin, area.width / 2), area.y + std::min(margin, area.height / 2), w, h};
}

bool Cell::same_style(const Style& a, const Style& b) {
    return a.fg == b.fg && same_rgb(a.fg_rgb, b.fg_rgb) && a.bg == b.bg && same_rgb(a.bg_rgb, b.bg_rgb) &&
           a.bold == b.bold && a.dim == b.dim && a.italic == b.italic;
}

// A colour in over replaces base only when over sets it, and the named and RGB forms are replaced
// together. Bold, dim and italic can only be added, never removed.
Style patch(Style base, const Style& over) {
    if (over.fg || over.fg_rgb) {
        base.fg = over.fg;
        base.fg_rgb = over.fg_rgb;
    }
    if (over.bg || over.bg_rgb) {
        base.bg = over.bg;
        base.bg_rgb = over.bg_rgb;
    }
    base.bold = base.bold || over.bold;
    base.dim = base.dim || over.dim;
    base.italic = base.italic || over.italic;
    return base;
}

// A negative width or height gives a buffer with no cells.
Buffer::Buffer(Rect area)
    : m_area(area), m_cells(static_cast<std::size_t>(std::max(0, area.width) * std::max(0, area.height))) {}

bool Buffer::contains(int x, int y) const {
    return x >= m_area.x && x < m_area.right() && y >= m_area.y && y < m_area.bottom();
}

Cell& Buffer::at(int x, int y) {
    // Does no bounds check; every caller clips to m_area first.
    return m_cells[static_cast<std::size_t>((y - m_area.y) * m_area.width + (x - m_area.x))];
}
const Cell& Buffer::at(int x, int y) const {
    return m_cells[static_cast<std::size_t>((y - m_area.y) * m_area.width + (x - m_area.x))];
}

// Writes glyph by glyph until the next one would pass max_width or the right edge. It returns the
// column after the last glyph written, and x unchanged when the row lies outside. Glyphs left of
// the area are skipped, but still advance x. For example, "日本" at x 0 with max_width 3 writes the
// first glyph in columns 0 and 1, then stops and returns 2.
int Buffer::set_string(int x, int y, std::string_view text, const Style& style, int max_width) {
    if (y < m_area.y || y >= m_area.bottom()) return x;
    int limit = std::min(x + std::max(0, max_width), m_area.right());
    for (Glyph& g : glyphs(text)) {
        // A glyph that would cross the limit is dropped whole, never cut in half.
        if (x + g.width > limit) break;
        if (x >= m_area.x) {
            Cell& c = at(x, y);
            c.symbol = std::move(g.symbol);
            c.style = style;
            for (int i = 1; i < g.width; ++i) {
                // The following cells get an empty symbol and the same style; lines and diff read
                // this as the second half of a wide glyph.
                at(x + i, y).symbol.clear();
                at(x + i, y).style = style;
            }
        }
        x += g.width;
    }
    return x;
}

void Buffer::set_style(Rect area, const Style& style) {
    // Only the part of the rectangle that overlaps the buffer is styled, so any rectangle may be
    // passed.
    for (int y = std::max(area.y, m_area.y); y < std::min(area.bottom(), m_area.bottom()); ++y) {
        for (int x = std::max(area.x, m_area.x); x < std::min(area.right(), m_area.right()); ++x) {
            at(x, y).style = patch(at(x, y).style, style);
        }
    }
}

void Buffer::clear(Rect area) {
    for (int y = std::max(area.y, m_area.y); y < std::min(area.bottom(), m_area.bottom()); ++y) {
        for (int x = std::max(area.x, m_area.x); x < std::min(area.right(), m_area.right()); ++x) at(x, y) = Cell{};
    }
}

std::vector<std::string> Buffer::lines() const {
    std::vector<std::string> out;
    for (int y = m_area.y; y < m_area.bottom(); ++y) {
        std::string line;
        // The empty second halves add nothing, so each line's text matches what the terminal
        // shows.
        for (int x = m_area.x; x < m_area.right(); ++x) line += at(x, y).symbol;
        out.push_back(std::move(line));
    }
    return out;
}

std::string Buffer::text() const {
    std::string out;
    for (const std::string& line : lines()) out += line + "\n";
    return out;
}

// When the areas differ, the screen is cleared and every cell is repainted. Otherwise unchanged
// cells are skipped. The cursor is moved only when the last write did not leave it on this cell,
// and the style is reset and set only when it changes. An empty result means there is nothing to
// repaint.
std::string diff(const Buffer& before, const Buffer& after) {
    std::string out;
    Rect area = after.area();
    bool whole = !(before.area() == area);
    if (whole) out += "\x1b[0m\x1b[2J";
    std::optional<std::pair<int, int>> cursor;
    std::optional<Style> current;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            const Cell& cell = after.at(x, y);
            if (cell.symbol.empty()) continue;  // the second half of a wide character
            if (!whole && before.at(x, y) == cell) {
                // A wide character that changed under this one repaints it.
                bool next_changed = x + 1 < area.right() && after.at(x + 1, y).symbol.empty() &&
                                    !(before.at(x + 1, y) == after.at(x + 1, y));
                if (!next_changed) continue;
            }
            if (!cursor || *cursor != std::pair{x, y}) {
                // Cursor positions in escape sequences are 1-based, so cell (0, 0) is "\x1b[1;1H".
                out += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
            }
            if (!current || !Cell::same_style(*current, cell.style)) {
                out += "\x1b[0m" + sgr(cell.style);
                current = cell.style;
            }
            out += cell.symbol;
            // The terminal cursor moves past the glyph's width, found by counting the empty cells
            // after it, so a neighbouring changed cell needs no move.
            int w = 1;
            while (x + w < area.right() && after.at(x + w, y).symbol.empty()) ++w;
            cursor = std::pair{x + w, y};
        }
    }
    if (!out.empty()) out += "\x1b[0m";
    return out;
}

int line_width(const Line& line) {
    int w = 0;
    for (const Span& s : line) w += display_width(s.text);
    return w;
}

// A percentage is taken of the total and rounded down; any other kind uses its value as the size,
// and negatives become 0. Height 10 with [length 3, percentage 50, min 1] gives 3, 5, 1; the spare
// 1 goes to the min, giving 3, 5, 2. Too much is cut from the last size backwards: widths 8 and 5
// in 10 become 8 and 2.
std::vector<Rect> split(Rect area, Direction direction, const std::vector<Constraint>& constraints) {
    int total = direction == Direction::vertical ? area.height : area.width;
    std::vector<int> sizes;
    int used = 0;
    for (const Constraint& c : constraints) {
        int n = c.kind == Constraint::Kind::percentage ? total * c.value / 100 : c.value;
        sizes.push_back(std::max(0, n));
        used += sizes.back();
    }
    if (!sizes.empty() && used < total) {
        auto first_min = std::find_if(constraints.begin(), constraints.end(),
                                      [](const Constraint& c) { return c.kind == Constraint::Kind::min; });
        std::size_t i = first_min == constraints.end() ? sizes.size() - 1
                                                       : static_cast<std::size_t>(first_min - constraints.begin());
        sizes[i] += total - used;
    }
    for (std::size_t i = sizes.size(); used > total && i-- > 0;) {
        int cut = std::min(sizes[i], used - total);
        sizes[i] -= cut;
        used -= cut;
    }
    std::vector<Rect> out;
    int offset = 0;
    for (int n : sizes) {
        if (direction == Direction::vertical) out.push_back({area.x, area.y + offset, area.width, n});
        else out.push_back({area.x + offset, area.y, n, area.height});
        offset += n;
    }
    return out;
}

Rect render(Buffer& buf, Rect area, const Block& block) {
    // An area smaller than 2 by 2 draws nothing and returns an empty rectangle at the area's
    // origin.
    if (area.width < 2 || area.height < 2) return {area.x, area.y, 0, 0};
    bool dbl = block.border == Border::double_line;
    std::string_view h = dbl ? "═" : "─", v = dbl ? "║" : "│";
    std::string_view tl = dbl ? "╔" : "╭", tr = dbl ? "╗" : "╮", bl = dbl ? "╚" : "╰", br = dbl ? "╝" : "╯";
    const Style& s = block.border_style;
    int right = area.right() - 1, bottom = area.bottom() - 1;
    for (int x = area.x + 1; x < right; ++x) {
        buf.set_string(x, area.y, h, s, 1);
        buf.set_string(x, bottom, h, s, 1);
    }
    for (int y = area.y + 1; y < bottom; ++y) {
        buf.set_string(area.x, y, v, s, 1);
        buf.set_string(right, y, v, s, 1);
    }
    buf.set_string(area.x, area.y, tl, s, 1);
    buf.set_string(right, area.y, tr, s, 1);
    buf.set_string(area.x, bottom, bl, s, 1);
    buf.set_string(right, bottom, br, s, 1);
    int x = area.x + 1;
    // The title is written over the top edge starting after the corner, limited to right - x
    // columns, so it stops before the right corner.
    for (const Span& sp : block.title) x = buf.set_string(x, area.y, sp.text, sp.style, right - x);
    return inner(area, 1);
}

namespace {

// Each span is patched over `under`, so a span without its own colour keeps the row's. The result
// is the column after the last glyph written.
int render_line(Buffer& buf, int x, int y, int width, const Line& line, const Style& under = {}) {
    int end = x + width;
    for (const Span& sp : line) x = buf.set_string(x, y, sp.text, patch(under, sp.style), end - x);
    return x;
}

struct StyledGlyph {
    Glyph glyph;
    Style style;
};

// The line cut into rows of at most `width` columns, at blanks where possible.
std::vector<Line> wrap_line(const Line& line, int width, bool trim) {
    std::vector<StyledGlyph> all;
    for (const Span& sp : line) {
        for (Glyph& g : glyphs(sp.text)) all.push_back({std::move(g), sp.style});
    }
    std::vector<Line> rows;
    std::size_t i = 0;
    bool first = true;
    // The `first` flag makes an empty line give one empty row rather than none.
    while (i < all.size() || first) {
        // With trim, blanks at the start of each following row are dropped; if only blanks remain,
        // wrapping ends there.
        if (!first && trim) {
            while (i < all.size() && all[i].glyph.symbol == " ") ++i;
            if (i == all.size()) break;
        }
        std::size_t end = i;
        int w = 0;
        while (end < all.size() && w + all[end].glyph.width <= width) w += all[end++].glyph.width;
        if (end < all.size() && end > i) {
            // Break after the last blank, unless the word alone is too wide.
            std::size_t blank = end;
            while (blank > i && all[blank].glyph.symbol != " ") --blank;
            if (blank > i) end = blank + 1;
        }
        // Without this, a glyph wider than the area would never be taken, and the loop would not
        // advance.
        if (end == i && i < all.size()) end = i + 1;  // wider than the area: alone on its row
        Line row;
        for (std::size_t k = i; k < end; ++k) {
            // Neighbouring glyphs with the same style are joined into one span.
            if (row.empty() || !Cell::same_style(row.back().style, all[k].style)) row.push_back({"", all[k].style});
            row.back().text += all[k].glyph.symbol;
        }
        rows.push_back(std::move(row));
        i = end;
        first = false;
    }
    return rows;
}

}  // namespace

void render(Buffer& buf, Rect area, const Paragraph& p) {
    if (area.empty()) return;
    std::vector<Line> rows;
    for (const Line& line : p.lines) {
        // Without wrapping, each line stays on one row and is cut at the right edge. Rows beyond
        // the area's height are dropped.
        if (p.wrap == Wrap::none) {
            rows.push_back(line);
        } else {
            for (Line& r : wrap_line(line, area.width, p.wrap == Wrap::trim)) rows.push_back(std::move(r));
        }
    }
    for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < area.height; ++i) {
        int x = area.x;
        // Centring moves a row by half the spare width, rounded down, and not at all when the row
        // is wider than the area.
        if (p.align == Align::center) x += std::max(0, (area.width - line_width(rows[i])) / 2);
        render_line(buf, x, area.y + static_cast<int>(i), area.right() - x, rows[i]);
    }
}

void render(Buffer& buf, Rect area, const List& list) {
    for (std::size_t i = 0; i < list.items.size() && static_cast<int>(i) < area.height; ++i) {
        int y = area.y + static_cast<int>(i);
        Rect row{area.x, y, area.width, 1};
        // The item's style is applied to the whole row before its text, so a background reaches
        // the right edge. The highlight is patched over it after the text is drawn.
        buf.set_style(row, list.items[i].style);
        render_line(buf, area.x, y, area.width, list.items[i].line, list.items[i].style);
        if (list.selected == i) buf.set_style(row, list.highlight);
    }
}

void render(Buffer& buf, Rect area, const Table& table) {
    if (area.empty()) return;
    // Columns one blank apart: the widths are laid out over the area less the gaps.
    int gaps = static_cast<int>(table.widths.empty() ? 0 : table.widths.size() - 1);
    Rect cols_area{area.x, area.y, std::max(0, area.width - gaps), 1};
    std::vector<Rect> cols = split(cols_area, Direction::horizontal, table.widths);
    for (std::size_t c = 0; c < cols.size(); ++c) cols[c].x += static_cast<int>(c);
    auto draw_row = [&](int y, const std::vector<Line>& cells, const Style& under) {
        buf.set_style({area.x, y, area.width, 1}, under);
        for (std::size_t c = 0; c < cols.size() && c < cells.size(); ++c) {
            render_line(buf, cols[c].x, y, cols[c].width, cells[c], under);
        }
    };
    int y = area.y;
    // A non-empty header takes the first row. Rows follow until the bottom, and cells beyond the
    // last column are ignored.
    if (!table.header.empty()) draw_row(y++, table.header, table.header_style);
    for (std::size_t r = 0; r < table.rows.size() && y < area.bottom(); ++r, ++y) {
        draw_row(y, table.rows[r], {});
        if (table.highlighted == r) buf.set_style({area.x, y, area.width, 1}, table.highlight);
    }
}

void render(Buffer& buf, Rect area, const Gauge& g) {
    if (area.empty()) return;
    // The ground keeps only the gauge's colours, not its bold, dim or italic.
    Style ground;
    ground.fg = g.style.fg;
    ground.fg_rgb = g.style.fg_rgb;
    ground.bg = g.style.bg;
    ground.bg_rgb = g.style.bg_rgb;
    Style filled_text;  // the colours swapped
    filled_text.fg = g.style.bg;
    filled_text.fg_rgb = g.style.bg_rgb;
    filled_text.bg = g.style.fg;
    filled_text.bg_rgb = g.style.fg_rgb;
    int percent = std::clamp(g.percent, 0, 100);
    // Rounded down: 30 columns at 45% fill 13 cells. A percentage outside 0 to 100 is clamped
    // first.
    int filled = area.width * percent / 100;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) buf.set_string(x, y, x < area.x + filled ? "█" : " ", ground, 1);
    }
    int label_y = area.y + area.height / 2;
    int x = area.x + std::max(0, (area.width - display_width(g.label)) / 2);
    // The label is centred on the middle row and written glyph by glyph. This lets each glyph over
    // the filled cells take the swapped colours while the rest take the ground.
    for (const Glyph& gl : glyphs(g.label)) {
        if (x + gl.width > area.right()) break;
        buf.set_string(x, label_y, gl.symbol, x < area.x + filled ? filled_text : ground, gl.width);
        x += gl.width;
    }
}

}  // namespace velk::ui::tui
