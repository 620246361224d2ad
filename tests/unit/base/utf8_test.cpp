#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace velk::utf8 {
namespace {

TEST(DecodeLossy, ReplacesEachMaximalInvalidSubsequence) {
    struct Case {
        std::string bytes, expected;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\x80", r},
        {"\xFF\xFE", r + r},
        {"\xC0\x80", r + r},                  // overlong lead bytes never start a sequence
        {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xE2\x82", r},                      // cut short at the end
        {"\xE2\x82x", r + "x"},               // cut short before ASCII
        {"\xF0\x9F\x98", r},
        {"a\xF0\x9F\x98" "b\xC3", "a" + r + "b" + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_lossy(c.bytes), c.expected);
        // Well-formed exactly when nothing had to be replaced.
        EXPECT_EQ(is_valid(c.bytes), c.bytes == c.expected) << c.bytes;
    }
    EXPECT_TRUE(is_valid(""));
    EXPECT_TRUE(is_valid(r));
}

TEST(CodePoints, DecodeStepsOverWhatDecodeLossyReplaces) {
    struct Case {
        std::string text;
        std::vector<char32_t> points;
    };
    const Case cases[] = {
        {"a\xc3\xb0", {U'a', U'\u00f0'}},
        {"\xf0\x9f\x93\xa1", {0x1F4E1}},
        {"\xe2\x9a", {0xFFFD}},                     // cut short at the end
        {"\xe2\x9ax", {0xFFFD, U'x'}},
        {"\xc0\xaf", {0xFFFD, 0xFFFD}},             // overlong
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xff", {0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<char32_t> got;
        std::string encoded;
        std::size_t pos = 0;
        while (pos < c.text.size()) {
            got.push_back(next_code_point(c.text, pos));
            append(encoded, got.back());
        }
        EXPECT_EQ(got, c.points);
        EXPECT_EQ(encoded, decode_lossy(c.text));  // re-encoding gives the lossy text
    }
}

TEST(CodePoints, AppendWritesEveryLength) {
    std::string out;
    for (char32_t cp : {U'A', U'\u00f0', U'\u16b1', U'\U0001F4E1'}) append(out, cp);
    EXPECT_EQ(out, "A\xc3\xb0\xe1\x9a\xb1\xf0\x9f\x93\xa1");
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim("  a b \r\n"), "a b");
    EXPECT_EQ(trim("\xE2\x80\xA8x\xC2\x85"), "x");  // line separator, next line
    EXPECT_EQ(trim("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");  // zero-width space is not
    EXPECT_EQ(trim(" \xE3\x80\x80 "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(trim(" \xFF \xC2"), "\xFF \xC2");  // malformed bytes are kept, even beside spaces
    EXPECT_EQ(trim("\xE2\x80 x\x80\x80\x80"), "\xE2\x80 x\x80\x80\x80");
}

}  // namespace
}  // namespace velk::utf8

namespace velk::utf8 {
namespace {

TEST(SplitWhitespace, SplitsAtRunsOfUnicodeWhiteSpace) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_whitespace("  dotnet-ef   8.0.0\tdotnet-ef "), (V{"dotnet-ef", "8.0.0", "dotnet-ef"}));
    EXPECT_EQ(split_whitespace("a\xC2\xA0" "b\xE3\x80\x80" "c"), (V{"a", "b", "c"}));
    EXPECT_EQ(split_whitespace(" \t "), V{});
    EXPECT_EQ(split_whitespace("\xC3\xA9l\xC3\xA8ve"), V{"\xC3\xA9l\xC3\xA8ve"});
}

}  // namespace
}  // namespace velk::utf8
