// The Windows environment: the block with its per-drive folders, named
// "=X:", and single variables read as UTF-8.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "base/platform.hpp"

namespace velk::platform {
namespace {

TEST(EnvironmentBlockWin, NamesMayBeginWithAnEqualsSign) {
    // The variable is set through the wide API, so the block must return it as UTF-8 with the
    // leading '=' kept in the name.
    ASSERT_TRUE(SetEnvironmentVariableW(L"=Q:", L"Q:\\work=here"));
    auto block = environment_block();
    // The variable is removed before the ASSERT, so a failed check that returns early cannot leave
    // it set in the process.
    SetEnvironmentVariableW(L"=Q:", nullptr);
    auto found = std::find_if(block.begin(), block.end(), [](const auto& e) { return e.name == "=Q:"; });
    ASSERT_NE(found, block.end());
    EXPECT_EQ(found->value, "Q:\\work=here");
}

}  // namespace
}  // namespace velk::platform

namespace velk::platform {
namespace {

TEST(GetEnvWin, AValueThatIsNotUnicodeCountsAsUnset) {
    // An unpaired high surrogate between two letters makes the value invalid UTF-16.
    const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    ASSERT_TRUE(SetEnvironmentVariableW(L"VELK_TEST_BROKEN", lone_surrogate));
    ASSERT_TRUE(SetEnvironmentVariableW(L"VELK_TEST_FINE", L"d\u00e9j\u00e0"));
    auto broken = get_env("VELK_TEST_BROKEN");
    auto fine = get_env("VELK_TEST_FINE");
    // Both variables are cleared before any expectation, so the process environment is left as it
    // was whatever the results.
    SetEnvironmentVariableW(L"VELK_TEST_BROKEN", nullptr);
    SetEnvironmentVariableW(L"VELK_TEST_FINE", nullptr);
    EXPECT_FALSE(broken.has_value());
    EXPECT_EQ(fine, std::optional<std::string>("d\xC3\xA9j\xC3\xA0"));
    EXPECT_FALSE(get_env("VELK_TEST_NEVER_SET").has_value());
}

}  // namespace
}  // namespace velk::platform
