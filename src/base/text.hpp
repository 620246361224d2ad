#pragma once
// Small text helpers shared by every layer: ASCII character classes and case
// (names, keywords and extensions compare that way; bytes of UTF-8 sequences
// are never letters, so they pass unchanged), splitting at a separator,
// reading a program's output line by line, and showing data on a terminal.

#include <string>
#include <string_view>
#include <vector>

namespace velk::text {

constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_letter(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool is_hex_digit(char c) { return hex_value(c) >= 0; }

constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// The pieces between the separators, empty ones included: "a,,b" is "a",
// "" and "b"; an empty text is one empty piece.
std::vector<std::string> split(std::string_view text, char separator);

// Calls f with every line of the text, the last one too, without its line
// end ("\n" or "\r\n").
template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            f(text.substr(start));
            return;
        }
        std::size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        f(text.substr(start, stop - start));
        start = end + 1;
    }
}

enum class Newlines { escape, keep };

// Text from data (names, values, paths, what programs wrote) as a terminal
// may show it: every control character escaped, so that data can neither
// move the cursor nor retitle the window nor write the clipboard. C0 controls
// and DEL become "\x" and two lowercase hex digits ("\x1b", a tab "\x09"),
// the C1 controls U+0080 to U+009F "\u" and four ("\u009b"). Bytes that are
// not UTF-8 pass unchanged, and so does the backslash, so Windows paths look
// as they are. `keep` leaves line breaks to a layout that indents them.
std::string escape_controls(std::string_view text, Newlines newlines = Newlines::escape);

}  // namespace velk::text
