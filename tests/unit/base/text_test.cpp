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

}  // namespace
}  // namespace velk::text
