#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "utils/json_text.hpp"

namespace velk {
namespace {

// Skips the first member's value and reads the second member's key: a skip
// that stops anywhere but the value's end shows up as a wrong key or an error.
std::string key_after_skipping(const std::string& value) {
    std::string text = "{\"a\": " + value + ", \"after\": 1}";
    json::Reader in(text);
    in.begin_object();
    std::string key;
    EXPECT_TRUE(in.next_key(key));
    in.skip_value();
    EXPECT_TRUE(in.next_key(key));
    return key;
}

TEST(JsonText, SkippingStopsAtTheEndOfEachValue) {
    for (const char* value : {R"("plain")", R"("esc \" quote")", R"("back\\")", R"("\\\"")", R"("\u0041\"\\")",
                              R"("")", R"([1, [2, {"x": "]"}], -0.5e+3])", R"({"k": {"}": "{"}})", "true", "null",
                              "12345678901234567890123"}) {
        EXPECT_EQ(key_after_skipping(value), "after") << value;
    }
    for (const char* bad : {R"("\x")", R"("\u12G4")", "\"a\x01\"", R"([1,])", R"({"k" 1})", "01", "-", "1.", "tru"}) {
        EXPECT_THROW(key_after_skipping(bad), Error) << bad;
    }
}

TEST(JsonText, WriterMatchesTheTwoSpacePrettyForm) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("empty_object");
    w.begin_object();
    w.end_object();
    w.key("empty_array");
    w.begin_array();
    w.end_array();
    w.key("list");
    w.begin_array();
    w.number(std::uint64_t{1});
    w.begin_object();
    w.key("n");
    w.null();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.boolean(false);
    w.number(std::int64_t{-2});
    w.number(2.5);
    w.number(3.0);
    w.string("a\u00e9\x7f");
    w.end_array();
    w.end_object();
    auto reference = nlohmann::ordered_json::parse(out).dump(2);
    EXPECT_EQ(out, reference);
}

// Well-formed sequences pass through; every byte of a malformed one (bad
// lead, overlong, surrogate, above U+10FFFF, cut short) becomes U+FFFD.
TEST(JsonText, WriterReplacesEachByteOfMalformedUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xC0\x80", r + r},
        {"\xE0\x9F\xBF", r + r + r},
        {"\xED\xA0\x80", r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\xE2\x82", r + r},
        {"\xE2\x82x", r + r + "x"},
    };
    for (const auto& [input, expected] : cases) {
        std::string out;
        json::append_escaped(out, input);
        EXPECT_EQ(out, "\"" + expected + "\"") << testing::PrintToString(input);
    }
}

}  // namespace
}  // namespace velk
