/*
 * Measures, pads, cuts and wraps UTF-8 text by terminal columns. char_width looks a code point up
 * in the sorted zero-width and double-width range tables. display_width, truncate_width and wrap
 * walk the text with utf8::next_code_point and skip the escape sequences found by escape_length,
 * so styling adds no width. wrap breaks each newline-separated paragraph at spaces, and splits a
 * word by characters only when the word cannot fit on a line of its own.
 */
#include "ui/width.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace velk::ui {
namespace {

// The table must be sorted by first and its ranges must not overlap. upper_bound finds the first
// range starting after cp, and cp is inside only if the range before that one reaches it. With
// [10,20] and [30,40], 35 lands past [30,40] and 35 <= 40 holds; 25 lands on [30,40] and 25 > 20
// fails.
bool in_table(char32_t cp, const detail::Range* table, std::size_t size) {
    const detail::Range* end = table + size;
    const detail::Range* it =
        std::upper_bound(table, end, cp, [](char32_t value, const detail::Range& r) { return value < r.first; });
    return it != table && cp <= (it - 1)->last;
}

// Length of the escape sequence starting at `pos`, 0 when none starts there.
std::size_t escape_length(std::string_view text, std::size_t pos) {
    // A lone ESC at the end counts as 1 byte, and ESC followed by anything but [ is taken as 2
    // bytes. A CSI runs through the first byte in 0x40..0x7E, so ESC [ 3 1 m is 5 bytes. An
    // unterminated CSI runs to the end of the text.
    if (text[pos] != '\x1b') return 0;
    if (pos + 1 >= text.size()) return 1;
    if (text[pos + 1] != '[') return 2;
    std::size_t i = pos + 2;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i++]);
        if (c >= 0x40 && c <= 0x7E) break;
    }
    return i - pos;
}

}  // namespace

// C0 controls, DEL and C1 controls take 0 columns. Code points below U+0300 take 1 without a table
// lookup. Zero width is checked before double width, so a code point listed in both tables counts
// 0.
int char_width(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
    if (cp < 0x300) return 1;
    if (in_table(cp, detail::k_zero_width, detail::k_zero_width_size)) return 0;
    if (in_table(cp, detail::k_double_width, detail::k_double_width_size)) return 2;
    return 1;
}

int display_width(std::string_view text) {
    int width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (std::size_t esc = escape_length(text, pos)) {
            pos += esc;
            continue;
        }
        // next_code_point moves pos past the character it decodes.
        width += char_width(utf8::next_code_point(text, pos));
    }
    return width;
}

// Text that is already as wide as columns, or wider, comes back unchanged.
std::string pad_right(std::string_view text, int columns) {
    std::string out(text);
    int w = display_width(text);
    if (w < columns) out.append(static_cast<std::size_t>(columns - w), ' ');
    return out;
}

// A count of 0 or less gives an empty string.
std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Counts code points, not columns; a limit past the end of the text returns the text whole.
std::string truncate_chars(std::string_view text, std::size_t max_chars) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n) utf8::next_code_point(text, pos);
    return std::string(text.substr(0, pos));
}

// styled records that an escape sequence was passed, and only then does a cut append a reset, so a
// colour cannot run past the cut. Zero-width characters still fit once used reaches the limit.
// With a limit of 3, "ab" followed by a 2-column character cuts to "ab".
std::string truncate_width(std::string_view text, int max_columns) {
    int used = 0;
    bool styled = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (std::size_t esc = escape_length(text, pos)) {
            styled = true;
            pos += esc;
            continue;
        }
        std::size_t next = pos;
        int w = char_width(utf8::next_code_point(text, next));
        if (used + w > max_columns) {
            std::string cut(text.substr(0, pos));
            if (styled) cut += "\x1b[0m";
            return cut;
        }
        used += w;
        pos = next;
    }
    return std::string(text);
}

std::vector<std::string> wrap(std::string_view text, int columns) {
    // Widths below 1 are raised to 1, so the character loop always makes progress.
    columns = std::max(columns, 1);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        // Each paragraph yields at least one line, so an empty text gives one empty line, and "a"
        // followed by a newline gives "a" and "".
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);

        std::string line;
        int line_w = 0;
        std::size_t pos = 0;
        while (pos < para.size()) {
            std::size_t word_start = para.find_first_not_of(' ', pos);
            // The run of spaces before the next word counts one column per space.
            std::string_view spaces = para.substr(pos, (word_start == std::string_view::npos ? para.size() : word_start) - pos);
            if (word_start == std::string_view::npos) {
                // Trailing blanks are kept while they fit.
                std::string tail = truncate_width(spaces, columns - line_w);
                line += tail;
                break;
            }
            std::size_t word_end = std::min(para.find(' ', word_start), para.size());
            std::string_view word = para.substr(word_start, word_end - word_start);
            int spaces_w = static_cast<int>(spaces.size());
            int word_w = display_width(word);
            pos = word_end;

            // A word joins the line together with its leading spaces when both fit, which also
            // keeps indentation at the start of a paragraph. Otherwise a non-empty line is closed,
            // and the spaces before the word are lost.
            if (line_w > 0 || !spaces.empty()) {
                if (line_w + spaces_w + word_w <= columns) {
                    line += spaces;
                    line += word;
                    line_w += spaces_w + word_w;
                    continue;
                }
                if (line_w > 0) {
                    lines.push_back(std::move(line));
                    line.clear();
                    line_w = 0;
                }
            }
            // The word starts a line; split it by characters while it is too wide.
            std::size_t wpos = 0;
            while (wpos < word.size()) {
                std::size_t next = wpos;
                int w = char_width(utf8::next_code_point(word, next));
                // The line_w > 0 test puts a character wider than columns alone on an empty line
                // instead of looping. With columns 3, "abcdefg" gives "abc", "def", and "g" left
                // open for the words that follow.
                if (line_w + w > columns && line_w > 0) {
                    lines.push_back(std::move(line));
                    line.clear();
                    line_w = 0;
                }
                line.append(word.substr(wpos, next - wpos));
                line_w += w;
                wpos = next;
            }
        }
        lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace velk::ui
