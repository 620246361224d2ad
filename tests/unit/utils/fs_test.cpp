/*
 * Checks fs::write_file and fs::read_file. A write creates missing parent folders, replaces the
 * whole file without leaving a temporary beside it, writes through a link to its target and keeps
 * the replaced file's permissions. A failure comes back as IoError carrying the system's error
 * code.
 */
#include "utils/fs.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "support/test_support.hpp"

namespace velk {
namespace {

TEST(FsTest, WriteFileCreatesParentsAndReplacesWhole) {
    test::TempDir dir;
    auto target = dir / "a/b/c.json";
    fs::write_file(target, "first version, longer\n");
    // The second text is shorter, so any tail left over from the first version would show in the
    // read.
    fs::write_file(target, "second\n");
    EXPECT_EQ(fs::read_file(target), "second\n");
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b"), {}), 1);
}

TEST(FsTest, WriteFileReplacesTheFileALinkPointsTo) {
    test::TempDir dir;
    fs::write_file(dir / "real.yaml", "old");
    std::filesystem::create_symlink("real.yaml", dir / "link.yaml");
    // The link itself must stay a link; only real.yaml gets the new text.
    fs::write_file(dir / "link.yaml", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.yaml"));
    EXPECT_EQ(fs::read_file(dir / "real.yaml"), "new");
}

// A file the user made private stays private when it is replaced.
TEST(FsTest, WriteFileKeepsThePermissionsOfTheFileItReplaces) {
    namespace stdfs = std::filesystem;
    test::TempDir dir;
    fs::write_file(dir / "env.json", "old");
    stdfs::permissions(dir / "env.json", stdfs::perms::owner_read | stdfs::perms::owner_write);
    fs::write_file(dir / "env.json", "new");
    EXPECT_EQ(fs::read_file(dir / "env.json"), "new");
    EXPECT_EQ(stdfs::status(dir / "env.json").permissions(), stdfs::perms::owner_read | stdfs::perms::owner_write);
}

TEST(FsTest, FailedReplaceLeavesNoTemporaryFile) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "target/inner");
    // A non-empty folder stands at the target, so the replace must fail. The single entry left in
    // dir shows that the folder survived and that no temporary file was left.
    EXPECT_THROW(fs::write_file(dir / "target", "text"), IoError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "target/inner"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FsTest, ReadMissingFileIsTheSystemError) {
    test::TempDir dir;
    try {
        fs::read_file(dir / "nope");
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

}  // namespace
}  // namespace velk
