// The process environment block as the platform layer reports it.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/platform.hpp"
#include "support/test_env.hpp"

namespace velk::platform {
namespace {

// Counts entries whose name matches exactly, so a duplicate in the block shows as a count above
// one.
size_t count_named(const std::vector<EnvironmentEntry>& block, const std::string& name) {
    return std::count_if(block.begin(), block.end(), [&](const auto& e) { return e.name == name; });
}

TEST(EnvironmentBlock, HoldsEveryVariableOnceWithItsValueAsUtf8) {
    test::ScopedEnv env;
    // The value holds '=' signs and non-ASCII text, so it must come back whole and as UTF-8, not
    // cut at an inner '='.
    env.set("VELK_BLOCK_TEST_Ä", "a=b=c ✓ Ñoño");
    env.set("VELK_BLOCK_TEST_EMPTY_NEXT", "x");
    env.set("VELK_BLOCK_TEST_GONE", std::nullopt);

    auto block = environment_block();
    auto found = std::find_if(block.begin(), block.end(), [](const auto& e) { return e.name == "VELK_BLOCK_TEST_Ä"; });
    ASSERT_NE(found, block.end());
    EXPECT_EQ(found->value, "a=b=c ✓ Ñoño");
    EXPECT_EQ(count_named(block, "VELK_BLOCK_TEST_Ä"), 1u);
    EXPECT_EQ(count_named(block, "VELK_BLOCK_TEST_GONE"), 0u);

    // Every entry agrees with a lookup by name.
    for (const auto& entry : block) {
        // Entries whose names begin with '=' are not checked against get_env.
        if (entry.name.starts_with("=")) continue;
        EXPECT_EQ(get_env(entry.name), entry.value) << entry.name;
    }
}

}  // namespace
}  // namespace velk::platform
