#include "ui/width.hpp"

#include <gtest/gtest.h>

namespace velk::ui {
namespace {

TEST(Width, DisplayWidthTable) {
    struct Case {
        const char* text;
        int width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"ᚠ", 1},                     // runes
        {"ð", 1},
        {"⚠", 1},                     // text presentation by default
        {"⚒", 1},
        {"📡", 2},                    // emoji presentation
        {"⌚", 2},
        {"日本", 4},                  // wide
        {"ＡＢ", 4},                  // fullwidth
        {"─═│┌", 4},                  // box drawing
        {"✓·✗→●○", 6},
        {"e\xcc\x81", 1},             // e + combining acute
        {"👩\u200d💻", 4},             // ZWJ counts nothing
        {"⚠\ufe0f", 1},               // variation selector counts nothing
        {"🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", 2},  // tags count nothing
        {"\u2066ab\u2069", 2},        // nor do bidi controls
        {"\u0600", 1},                // a format character that is drawn
        {"ᚱ", 1},
        {"\x1b[1;33mab\x1b[0m", 2},   // escapes take no columns
        {"a\tb", 2},                  // control characters take none
        {"\xff", 1},                  // a stray byte shows as one replacement
    };
    for (const Case& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(Width, TruncateByCharacters) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 3, "hel"},
        {"hello", 10, "hello"},
        {"ðæþ", 2, "ðæ"},
        {"📡x", 1, "📡"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(truncate_chars(c.text, c.n), c.expected) << c.text;
}

TEST(Width, TruncateByColumns) {
    struct Case {
        std::string text;
        int columns;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 3, "hel"},
        {"日本語", 5, "日本"},            // a wide character never half shown
        {"a📡b", 2, "a"},
        {"e\xcc\x81x", 1, "e\xcc\x81"},   // the mark stays with its letter
        {"\x1b[1mbold\x1b[0m", 2, "\x1b[1mbo\x1b[0m"},
        {"\x1b[1mab\x1b[0m", 5, "\x1b[1mab\x1b[0m"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(truncate_width(c.text, c.columns), c.expected) << c.text;
}

TEST(Width, WrapTable) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        int columns;
        Lines expected;
    };
    const Case cases[] = {
        {"short", 10, {"short"}},
        {"one two three", 7, {"one two", "three"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a\nb c", 10, {"a", "b c"}},
        {"日本語テキスト", 5, {"日本", "語テ", "キス", "ト"}},
        {"x 📡📡📡", 4, {"x", "📡📡", "📡"}},
        {"📡", 1, {"📡"}},
        {"", 5, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap(c.text, c.columns), c.expected) << c.text << " @" << c.columns;
}

}  // namespace
}  // namespace velk::ui
