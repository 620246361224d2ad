// TOML text: bare keys of letters beyond ASCII, in every block of code
// points whose whitespace test toml++ 3.3 leaves undefined (its table marks
// them unreachable), read as keys with their values.

#include "model/record_toml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::record {
namespace {

TEST(TomlText, NonAsciiBareKeysRead) {
    // U+00A1…U+0499, U+2D6E…U+3167 and U+FB9A…U+FEFE, besides the white
    // space in them.
    for (const std::string key : {"é", "ñandú", "Ωmega", "Ж", "ありがとう", "ﻼ"}) {
        const toml::table table = parse_toml(key + " = \"" + key + "\"\nnext = 1\n");
        EXPECT_EQ(table[key].value<std::string>(), key) << key;
        EXPECT_EQ(table["next"].value<int64_t>(), 1) << key;
    }
}

}  // namespace
}  // namespace velk::record
