#include "utils/lowercase.hpp"

#include <gtest/gtest.h>

namespace velk::text_case {
namespace {

TEST(ToLowerFull, UnicodeRulesBeyondAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"Git.Git", "git.git"},
        {"ÄÖÜ-Straße", "äöü-straße"},
        {"İstanbul", "i\xCC\x87stanbul"},             // U+0130 lower-cases to two code points
        {"ΟΔΟΣ ΣΟΦΟΣ", "οδος σοφος"},               // final sigma at each word's end
        {"Σ", "σ"},                                  // alone: not final
        {"ΑΣ.ΒΣ", "ασ.βς"},                          // a letter after the ignorable dot: not final
        {"ＡＢＣ", "ａｂｃ"},                          // fullwidth
        {"𐐀", "𐐨"},                                 // outside the BMP (Deseret)
        {"K", "k"},                                  // Kelvin sign
        {std::string("A\xFFZ"), std::string("a\xFFz")},  // bytes that are not UTF-8 pass
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(to_lower_full(in), out) << in;
}

}  // namespace
}  // namespace velk::text_case
