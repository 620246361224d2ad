/*
 * Checks MissingSnapshot's message and its debug form, which quotes the path and escapes a double
 * quote.
 */
#include "model/errors.hpp"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(ErrorsTest, MissingSnapshotMessageAndDebugForm) {
    EXPECT_STREQ(MissingSnapshot("env.json").what(), "snapshot file `env.json` does not exist; run `velk snapshot` first");
    EXPECT_EQ(MissingSnapshot("a\"b").debug(), "MissingSnapshot(\"a\\\"b\")");
}

}  // namespace
}  // namespace velk
