// How velk.exe replaces its files under Wine: while another program holds
// the file (reading and writing shared, deleting not), when the file is
// read-only, and when it is a link. Wine lets a read-only file be replaced,
// so only keeping the bit shows here; Wine makes no links of its own (its
// CreateSymbolicLinkW makes nothing, junctions fail), so the link is one the
// host made, which Windows programs see as a plain file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/test_support.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

struct WineFiles : ::testing::Test {
    TempDir root;
    stdfs::path vault = root / "vault";
    stdfs::path batmode = vault / "batmode.yaml";

    ProcessResult velk(std::vector<std::string> args) {
        args.insert(args.begin(), {"--velk-dir", wine::windows_path(vault)});
        return wine::velk(args, {}, root.path());
    }
};

TEST_F(WineFiles, AFileAnotherProgramHoldsIsReplacedOnceItLetsGo) {
    ASSERT_EQ(velk({"batmode", "add", "dev", "notepad"}).status, 0);
    const stdfs::path ready = root / "held";
    auto holder = std::async(std::launch::async, [&] {
        return wine::run({wine::test_program("file_holder.exe").string(), wine::windows_path(batmode), "1500",
                          wine::windows_path(ready)});
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stdfs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(stdfs::exists(ready)) << "the holder never opened the file";
    auto added = velk({"batmode", "add", "dev", "calc"});
    auto held = holder.get();
    EXPECT_EQ(held.status, 0) << held.err;
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "  ✓  bound calc to profile dev\n");
    EXPECT_EQ(read_text(batmode),
              "profiles:\n  dev:\n    - path: notepad\n      args: []\n    - path: calc\n      args: []\n");
    for (const auto& entry : stdfs::directory_iterator(vault)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "left behind: " << entry.path();
    }
}

TEST_F(WineFiles, AReadOnlyFileIsReplacedAndStaysReadOnly) {
    ASSERT_EQ(velk({"batmode", "add", "dev", "notepad"}).status, 0);
    // Wine shows a file without write permission as read-only.
    stdfs::permissions(batmode, stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read);
    auto added = velk({"batmode", "add", "dev", "calc"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(read_text(batmode).find("path: calc"), std::string::npos);
    EXPECT_EQ(stdfs::status(batmode).permissions() & stdfs::perms::owner_write, stdfs::perms::none);
}

TEST_F(WineFiles, AWriteGoesThroughALinkAndKeepsIt) {
    stdfs::create_directories(vault);
    stdfs::create_directories(root / "dotfiles");
    write_text(root / "dotfiles" / "batmode.yaml", "");
    stdfs::create_symlink(root / "dotfiles" / "batmode.yaml", batmode);
    auto added = velk({"batmode", "add", "dev", "calc"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(stdfs::is_symlink(batmode)) << "the link was replaced by a file";
    EXPECT_EQ(read_text(root / "dotfiles" / "batmode.yaml"), "profiles:\n  dev:\n    - path: calc\n      args: []\n");
}

}  // namespace
}  // namespace velk::test
