/*
 * Renders a Table to framed text in three steps: measure every column's natural and minimum width
 * over header and rows, narrow the widths only when a terminal is too narrow, then wrap each cell
 * to its column and emit one padded line per wrapped line. Rows shorter than the widest row are
 * filled with blank cells. Escapes go only around non-empty cell text, and padding is counted from
 * the unstyled text's display width, so colour never shifts columns.
 */
#include "ui/table.hpp"

#include <algorithm>
#include <numeric>

#include "base/utf8.hpp"
#include "ui/streams.hpp"
#include "ui/width.hpp"

namespace velk::ui {
namespace {

// Left and right padding inside every cell.
constexpr int k_padding = 1;

struct ColumnMeasure {
    int natural = 0;  // widest line
    int minimum = 1;  // widest single character
};

void measure(const Cell& cell, ColumnMeasure& m) {
    // A width of 1 << 20 leaves long text unbroken, so natural becomes the widest line that wrap
    // returns.
    for (const std::string& line : wrap(cell.text, 1 << 20)) m.natural = std::max(m.natural, display_width(line));
    std::size_t pos = 0;
    while (pos < cell.text.size()) m.minimum = std::max(m.minimum, char_width(utf8::next_code_point(cell.text, pos)));
}

// Narrows columns to fit `available` content columns: a column narrower than
// an even share keeps its width, the others split what is left evenly.
std::vector<int> fit_widths(const std::vector<ColumnMeasure>& measures, int available) {
    std::size_t n = measures.size();
    std::vector<int> widths(n, 0);
    std::vector<bool> fixed(n, false);
    int remaining = available;
    std::size_t open = n;
    bool changed = true;
    // Fixing a narrow column frees room and raises the share for the rest, so passes repeat until
    // none changes. Example: 30 columns for naturals 5, 20 and 40: share 10 fixes the 5; the
    // remaining 25 over 2 gives 12, and neither 20 nor 40 fits.
    while (changed && open > 0) {
        changed = false;
        // The max with 0 keeps the share from going negative when the frame alone is wider than
        // the screen.
        int share = std::max(remaining, 0) / static_cast<int>(open);
        for (std::size_t c = 0; c < n; ++c) {
            if (fixed[c] || measures[c].natural > share) continue;
            widths[c] = measures[c].natural;
            remaining -= widths[c];
            fixed[c] = true;
            --open;
            changed = true;
        }
    }
    if (open == 0) return widths;
    int share = std::max(remaining, 0) / static_cast<int>(open);
    int extra = std::max(remaining, 0) % static_cast<int>(open);
    for (std::size_t c = 0; c < n; ++c) {
        if (fixed[c]) continue;
        // The remainder goes one column each to the first open columns; in the example above the
        // 20 column gets 13 and the 40 column 12.
        int w = share + (extra > 0 ? 1 : 0);
        if (extra > 0) --extra;
        // A column never drops below its widest character, so the total can exceed `available`;
        // the table then runs past the screen, but no text is cut.
        widths[c] = std::max(w, measures[c].minimum);
    }
    return widths;
}

}  // namespace

TableFacts stdout_table_facts() {
    const Stream& out = stream(Target::out);
    TableFacts facts;
    facts.is_terminal = out.is_terminal();
    if (auto columns = out.columns()) facts.width = *columns;
    // Styled only on a terminal, and there only when colour is not turned off.
    facts.color = facts.is_terminal && out.color();
    return facts;
}

Table::Table(std::vector<std::string> headers) {
    for (std::string& h : headers) m_header.emplace_back(std::move(h), fg(Color::yellow).with_bold());
}

Table& Table::add_row(std::vector<Cell> cells) {
    m_rows.push_back(std::move(cells));
    return *this;
}

std::string Table::render(const TableFacts& facts) const {
    std::size_t ncols = m_header.size();
    for (const auto& row : m_rows) ncols = std::max(ncols, row.size());
    // With no header and no cells, nothing is drawn, not even the frame.
    if (ncols == 0) return {};

    std::vector<ColumnMeasure> measures(ncols);
    for (std::size_t c = 0; c < m_header.size(); ++c) measure(m_header[c], measures[c]);
    for (const auto& row : m_rows) {
        for (std::size_t c = 0; c < row.size(); ++c) measure(row[c], measures[c]);
    }

    std::vector<int> widths(ncols);
    std::transform(measures.begin(), measures.end(), widths.begin(), [](const ColumnMeasure& m) { return m.natural; });
    if (facts.is_terminal) {
        // Two border characters, plus the padding on both sides of each column; for 3 columns that
        // is 2 + 6 = 8.
        int frame = 2 + 2 * k_padding * static_cast<int>(ncols);
        int natural = std::accumulate(widths.begin(), widths.end(), 0);
        // Off a terminal the natural widths stay, however wide the table gets.
        if (natural + frame > facts.width) widths = fit_widths(measures, facts.width - frame);
    }
    // The width between the two borders, used for each horizontal line.
    int inner = std::accumulate(widths.begin(), widths.end(), 0) + 2 * k_padding * static_cast<int>(ncols);

    std::vector<std::string> lines;
    lines.push_back("┌" + repeat("─", inner) + "┐");
    auto add_row_lines = [&](const std::vector<Cell>& row) {
        std::vector<std::vector<std::string>> cell_lines(ncols);
        std::size_t height = 1;
        for (std::size_t c = 0; c < ncols; ++c) {
            // A missing cell takes a single empty line.
            cell_lines[c] = c < row.size() ? wrap(row[c].text, widths[c]) : std::vector<std::string>{""};
            height = std::max(height, cell_lines[c].size());
        }
        for (std::size_t i = 0; i < height; ++i) {
            std::string line = "│";
            for (std::size_t c = 0; c < ncols; ++c) {
                const std::string text = i < cell_lines[c].size() ? cell_lines[c][i] : std::string();
                line += std::string(k_padding, ' ');
                // A missing cell has no style to apply, and empty text gets no escapes.
                line += text.empty() || c >= row.size() ? text : paint_if(facts.color, text, row[c].style);
                // The max with 0 keeps the padding from going negative when a line is wider than
                // its column, as a single wide character in a narrowed column can be.
                line += std::string(static_cast<std::size_t>(std::max(widths[c] - display_width(text), 0)) + k_padding, ' ');
            }
            lines.push_back(line + "│");
        }
    };
    // With an empty header list, neither the header row nor the double line is drawn.
    if (!m_header.empty()) {
        add_row_lines(m_header);
        // The header line belongs to the header: drawn also when no row follows.
        lines.push_back("╞" + repeat("═", inner) + "╡");
    }
    for (const auto& row : m_rows) add_row_lines(row);
    lines.push_back("└" + repeat("─", inner) + "┘");

    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// Uses the facts of the current standard output, including a test buffer that stands in for it.
std::string Table::to_string() const { return render(stdout_table_facts()); }

Table new_table(std::vector<std::string> headers) { return Table(std::move(headers)); }

}  // namespace velk::ui
