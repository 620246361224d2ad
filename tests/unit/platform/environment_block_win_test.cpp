// The Windows block also holds the per-drive folders, named "=X:".
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "integrations/platform.hpp"

namespace velk::platform {
namespace {

TEST(EnvironmentBlockWin, NamesMayBeginWithAnEqualsSign) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"=Q:", L"Q:\\work=here"));
    auto block = environment_block();
    SetEnvironmentVariableW(L"=Q:", nullptr);
    auto found = std::find_if(block.begin(), block.end(), [](const auto& e) { return e.name == "=Q:"; });
    ASSERT_NE(found, block.end());
    EXPECT_EQ(found->value, "Q:\\work=here");
}

}  // namespace
}  // namespace velk::platform
