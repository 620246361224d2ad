// UUID text shapes and random version-4 ids (run on Linux against libcrypto
// and under Wine against CNG).
#include "utils/uuid.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/error.hpp"

namespace velk {
namespace {

// Upper case, bare hex, braces and a urn:uuid: prefix all parse to the same value and print the
// canonical form. The prefix must be in lower case, and braces are the only wrapping accepted.
TEST(Uuid, AcceptsTheFourShapesAndWritesLowercaseHyphenated) {
    const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    for (const char* text : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                             "67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                             "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
        EXPECT_EQ(uuid::parse(text).to_string(), canonical) << text;
    }
    for (const char* bad : {"67e55044", "67e55044-10b1-426f-9247-bb680e5fe0cg", "67e5504410b1-426f-9247-bb680e5fe0c8-",
                            "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", "(67e55044-10b1-426f-9247-bb680e5fe0c8)"}) {
        EXPECT_THROW(uuid::parse(bad), Error) << bad;
    }
}

// Character 14 is the version digit, and character 19 must be 8, 9, a or b. A hundred ids that
// make a set of 100 entries show that none repeated.
TEST(Uuid, NewIdsAreVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto text = uuid::new_v4().to_string();
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace velk
