#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::text {
namespace {

// UTF-8 bytes are never ASCII letters: "Ä" and "ä" stay as they are.
TEST(AsciiCase, ChangesAsciiLettersOnly) {
    EXPECT_EQ(ascii_lower("PATH_Äx-9"), "path_Äx-9");
    EXPECT_EQ(ascii_upper("path_äX-9"), "PATH_äX-9");
    EXPECT_EQ(ascii_lower("@[`{"), "@[`{");
    EXPECT_EQ(ascii_upper("@[`{"), "@[`{");
}

TEST(AsciiCase, EqualsIgnoringCase) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"PATH", "path", true}, {".CMD", ".cmd", true}, {"", "", true},       {"PATH", "PATHS", false},
        {"PATH", "PAT", false}, {"Ä", "ä", false},      {"@", "`", false},    {"[", "{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(HexValue, DigitsOfEitherCaseAndNothingElse) {
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                                          {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}};
    for (auto [c, value] : cases) {
        EXPECT_EQ(hex_value(c), value) << c;
        EXPECT_EQ(is_hex_digit(c), value >= 0) << c;
    }
}

TEST(Split, KeepsEmptyPieces) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {",a,", {"", "a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text, ','), c.pieces) << c.text;
}

TEST(ForEachLine, EveryLineWithoutItsEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"one\r\ntwo\n", {"one", "two", ""}},
        {"\n\n", {"", "", ""}},
        // A lone carriage return is no line end.
        {"a\rb\r", {"a\rb\r"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for_each_line(c.text, [&](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(EscapeControls, ControlCharactersOfDataAreShownEscaped) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"prod", "prod"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        // A clipboard write and a window title, ended by BEL and by ST.
        {"\x1b]52;c;cm0gLXJmIH4=\x07", "\\x1b]52;c;cm0gLXJmIH4=\\x07"},
        {"\x1b]0;pwned\x1b\\", "\\x1b]0;pwned\\x1b\\"},
        {"a\tb\nc\r\n", "a\\x09b\\x0ac\\x0d\\x0a"},
        {"nul\0end"s, "nul\\x00end"},
        {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},
        // C1 controls: CSI, NEL; NBSP and the rest of Latin-1 are text.
        {"\u009b31m", "\\u009b31m"},
        {"\u0085\u0080\u009f\u00a0é", "\\u0085\\u0080\\u009f\u00a0é"},
        {"ᚱ 📡 日本", "ᚱ 📡 日本"},
        // Not UTF-8: left as it is, but a control after a broken lead is still caught.
        {"\xc2\x1b[m", "\xc2\\x1b[m"},
        {"\x9b\xff\xc2", "\x9b\xff\xc2"},
        {"C:\\Users\\dev\\x1b", "C:\\Users\\dev\\x1b"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(escape_controls(raw), shown) << shown;
    EXPECT_EQ(escape_controls("first\nsecond\tthird\r\n", Newlines::keep), "first\nsecond\\x09third\\x0d\n");
}

}  // namespace
}  // namespace velk::text
