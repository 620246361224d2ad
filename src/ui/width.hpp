#pragma once
// Display width of UTF-8 text in terminal columns, from a built-in Unicode
// table so that Windows and Linux agree (the C library's wcwidth differs
// between systems and locales). Wide and fullwidth characters, emoji with
// emoji presentation among them, take two columns; combining marks, zero-width
// joiners and variation selectors none; everything else one. Escape sequences
// (CSI, as the style module writes them) take no columns.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velk::ui {

// Columns taken by one code point: 0, 1 or 2. Control characters take 0.
int char_width(char32_t cp);

// Columns taken by the text, escape sequences skipped.
int display_width(std::string_view text);

// The piece `count` times over: rules, bars and frame edges.
std::string repeat(std::string_view piece, int count);

// The text with blanks added up to `columns` columns (never cut).
std::string pad_right(std::string_view text, int columns);

// The first `max_chars` characters (code points) of the text.
std::string truncate_chars(std::string_view text, std::size_t max_chars);

// The longest prefix that fits in `max_columns`, never cut inside a character
// or an escape sequence; a style left open by the cut is reset.
std::string truncate_width(std::string_view text, int max_columns);

// The text broken into lines of at most `columns` columns: at spaces where
// possible, inside a word only when the word alone is too wide, and at every
// "\n". A character wider than `columns` stands alone on its line.
std::vector<std::string> wrap(std::string_view text, int columns);

namespace detail {
struct Range {
    char32_t first;
    char32_t last;
};
extern const Range k_zero_width[];
extern const std::size_t k_zero_width_size;
extern const Range k_double_width[];
extern const std::size_t k_double_width_size;
}  // namespace detail

}  // namespace velk::ui
