// Owner-only folders and files: the vault holds the environment, tokens
// included, so what velk creates for it is private; what exists keeps its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/error.hpp"
#include "support/bounded.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"
#include "utils/file_lock.hpp"
#include "utils/fs.hpp"

namespace velk {
namespace {

namespace stdfs = std::filesystem;

stdfs::perms mode_of(const stdfs::path& path) { return stdfs::symlink_status(path).permissions(); }

// The mode a file or folder made without asking for one gets here.
stdfs::perms ordinary(stdfs::perms requested) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return requested & ~static_cast<stdfs::perms>(mask);
}

TEST(PrivateFiles, NewFoldersAndFilesAreOwnerOnlyExistingOnesKeepTheirModes) {
    test::TempDir dir;
    stdfs::create_directories(dir / "shared");
    stdfs::permissions(dir / "shared", stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                           stdfs::perms::others_read | stdfs::perms::others_exec);
    const auto shared_mode = mode_of(dir / "shared");

    fs::ensure_private_dir(dir / "shared/vault/history");
    EXPECT_EQ(mode_of(dir / "shared"), shared_mode);
    EXPECT_EQ(mode_of(dir / "shared/vault"), stdfs::perms::owner_all);
    EXPECT_EQ(mode_of(dir / "shared/vault/history"), stdfs::perms::owner_all);
    fs::ensure_private_dir(dir / "shared/vault/history");  // an existing folder is fine

    fs::write_file(dir / "shared/vault/new/env.json", "{}");
    EXPECT_EQ(mode_of(dir / "shared/vault/new"), stdfs::perms::owner_all);
    const auto owner_rw = stdfs::perms::owner_read | stdfs::perms::owner_write;
    EXPECT_EQ(mode_of(dir / "shared/vault/new/env.json"), owner_rw);
    { fs::FileLock lock(dir / "shared/vault/.history.lock"); }
    EXPECT_EQ(mode_of(dir / "shared/vault/.history.lock"), owner_rw);

    // A file that exists keeps its mode when it is replaced; the user's own
    // files, rewritten in place, are made the ordinary way.
    const auto readable = owner_rw | stdfs::perms::group_read | stdfs::perms::others_read;
    test::write_text(dir / "shared/config.yaml", "old");
    stdfs::permissions(dir / "shared/config.yaml", readable);
    fs::write_file(dir / "shared/config.yaml", "new");
    EXPECT_EQ(mode_of(dir / "shared/config.yaml"), readable);
    fs::write_file_in_place(dir / "user/settings.json", "{}");
    EXPECT_EQ(mode_of(dir / "user"), ordinary(stdfs::perms::all));
    EXPECT_EQ(mode_of(dir / "user/settings.json"), ordinary(owner_rw | stdfs::perms::group_read | stdfs::perms::group_write |
                                                            stdfs::perms::others_read | stdfs::perms::others_write));

    // A file where a folder should be is the system's error.
    test::write_text(dir / "plain", "x");
    EXPECT_THROW(fs::ensure_private_dir(dir / "plain"), IoError);
    EXPECT_THROW(fs::ensure_private_dir(dir / "plain/below"), IoError);
}

// A dangling link is something at the path: the vault's clean-up must still
// remove it.
TEST(Exists, CountsLinksWithoutFollowingThem) {
    test::TempDir dir;
    test::write_text(dir / "file", "x");
    stdfs::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_TRUE(fs::exists(dir / "file"));
    EXPECT_TRUE(fs::exists(dir / "dangling"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Only a regular file is read: a FIFO (which would block the read for good)
// or a device (/dev/zero never ends) in its place fails at once, told from
// the opened file before a byte is read; a folder fails as it always has, and
// a link to a file is read through.
TEST(RegularFiles, ReadsAndCopiesTakeRegularFilesOnly) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    stdfs::create_symlink("/dev/zero", dir / "zero");
    stdfs::create_symlink("/dev/null", dir / "null");
    for (const char* name : {"fifo", "zero", "null"}) {
        SCOPED_TRACE(name);
        const stdfs::path path = dir / name;
        const std::vector<std::string> refused{path.string() + " is not a regular file"};
        test::expect_bounded_failure([&] { fs::read_file(path); }, refused);
        test::expect_bounded_failure([&] { fs::copy_file(path, dir / "copy"); }, refused);
        EXPECT_FALSE(fs::exists(dir / "copy"));
    }

    stdfs::create_directories(dir / "folder");
    stdfs::create_directory_symlink(dir / "folder", dir / "folder-link");
    for (const char* name : {"folder", "folder-link"}) {
        EXPECT_EQ(test::chain_text([&] { fs::read_file(dir / name); }), "Is a directory") << name;
    }

    // Through a link, with the source's mode, over a longer file.
    test::write_text(dir / "run.sh", "#!/bin/sh\n");
    stdfs::permissions(dir / "run.sh", stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec);
    stdfs::create_symlink("run.sh", dir / "run-link");
    EXPECT_EQ(fs::read_file(dir / "run-link"), "#!/bin/sh\n");
    test::write_text(dir / "copy", "a longer file that was there before");
    fs::copy_file(dir / "run-link", dir / "copy");
    EXPECT_EQ(test::read_text(dir / "copy"), "#!/bin/sh\n");
    EXPECT_FALSE(stdfs::is_symlink(dir / "copy"));
    EXPECT_EQ(mode_of(dir / "copy"), mode_of(dir / "run.sh"));
}

}  // namespace
}  // namespace velk

namespace velk::fs {
namespace {

TEST(WriteNewFile, OwnerOnly) {
    test::TempDir dir;
    const auto written = write_new_file(dir / "logs" / "a.bak", "one");
    EXPECT_EQ(std::filesystem::status(written).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(WriteNewFile, NeverWritesThroughALink) {
    test::TempDir dir;
    test::write_text(dir / "victim", "keep");
    std::filesystem::create_symlink(dir / "victim", dir / "path-backup.txt");
    const auto written = write_new_file(dir / "path-backup.txt", "new");
    EXPECT_EQ(written.filename(), "path-backup-2.txt");
    EXPECT_EQ(test::read_text(dir / "victim"), "keep");
}

}  // namespace
}  // namespace velk::fs
