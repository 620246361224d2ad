/*
 * Checks two POSIX platform helpers: reading a folder from an environment variable, with optional
 * trailing parts joined on, and testing whether a path's target exists. Each test builds its own
 * scoped environment or temporary folder to work in.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/platform.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"

namespace velk::platform {
namespace {

// An empty value must name no folder: the parts joined to nothing would be
// looked up relative to the current folder.
TEST(FolderFromEnv, UnsetOrEmptyNamesNoFolder) {
    // The variable starts removed, then is set to the empty string; each helper must give nullopt
    // in both cases.
    test::ScopedEnv env{{"VELK_TEST_FOLDER", std::nullopt}};
    EXPECT_EQ(folder_from_env("VELK_TEST_FOLDER", {"bin"}), std::nullopt);
    EXPECT_EQ(non_empty_env("VELK_TEST_FOLDER"), std::nullopt);
    env.set("VELK_TEST_FOLDER", "");
    EXPECT_EQ(folder_from_env("VELK_TEST_FOLDER", {"bin"}), std::nullopt);
    EXPECT_EQ(non_empty_env("VELK_TEST_FOLDER"), std::nullopt);
    env.set("VELK_TEST_FOLDER", "/opt/tools");
    // The parts are joined in order: /opt/tools with {"go", "bin"} gives /opt/tools/go/bin, and
    // with no parts the value alone comes back.
    EXPECT_EQ(folder_from_env("VELK_TEST_FOLDER", {"go", "bin"}), std::filesystem::path("/opt/tools/go/bin"));
    EXPECT_EQ(folder_from_env("VELK_TEST_FOLDER"), std::filesystem::path("/opt/tools"));
    EXPECT_EQ(non_empty_env("VELK_TEST_FOLDER"), "/opt/tools");
}

TEST(TargetExists, FollowsLinks) {
    test::TempDir dir;
    test::write_text(dir / "file", "x");
    std::filesystem::create_symlink(dir / "file", dir / "link");
    // The dangling link exists as a link, yet target_exists must report false for it, just as for
    // the missing name it points at.
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_TRUE(target_exists(dir / "file"));
    EXPECT_TRUE(target_exists(dir.path()));
    EXPECT_TRUE(target_exists(dir / "link"));
    EXPECT_FALSE(target_exists(dir / "dangling"));
    EXPECT_FALSE(target_exists(dir / "missing"));
}

}  // namespace
}  // namespace velk::platform
