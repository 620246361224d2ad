// The system's resolver on names of the machine itself; built for Linux and
// for Windows (run under Wine).
#include "base/name_resolution.hpp"

#include <gtest/gtest.h>

namespace velk::platform {
namespace {

TEST(Resolves, LoopbackNamesDoAndAnEmptyNameNever) {
    EXPECT_TRUE(resolves("localhost", 443));
    EXPECT_TRUE(resolves("127.0.0.1", 443));
    // The Windows resolver answers an empty name with the machine's own
    // addresses; it must count as not resolved there too.
    EXPECT_FALSE(resolves("", 443));
}

}  // namespace
}  // namespace velk::platform
