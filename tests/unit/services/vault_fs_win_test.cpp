// remove_tree on Windows (run under Wine): every way a caller may name the
// folder reaches the same tree, entries past 260 characters and read-only
// ones included, and a failure below the top names the entry that failed.
// Host links are exercised by the Wine suite; the other reparse points, which
// Wine cannot make, by stand-ins here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "base/error.hpp"
#include "support/reparse_stand_ins_win.hpp"
#include "services/vault_fs.hpp"
#include "utils/fs.hpp"

namespace velk::vault_fs {
namespace {

namespace stdfs = std::filesystem;

struct Scratch {
    stdfs::path dir = stdfs::temp_directory_path() /
                      ("velk-remove-tree-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Scratch() { stdfs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        stdfs::remove_all(dir, ec);
    }
};

void write(const stdfs::path& path, const std::string& text) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_TRUE(stdfs::exists(path)) << path.string();
}

// A tree with a read-only file and a branch deeper than 260 characters.
void make_tree(const stdfs::path& top) {
    write(top / "settings.yaml", "a: 1\n");
    write(top / "locked.txt", "read-only\n");
    SetFileAttributesW((top / "locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    stdfs::path deep = top / "node_modules";
    while (deep.native().size() < 300) deep /= L"abcdefghijklmnopqrstuvwxyz-0123456789";
    write(deep / "index.js", "module.exports = 1;\n");
    ASSERT_GT((deep / "index.js").native().size(), 260u);
}

TEST(RemoveTree, TakesTheFolderInEveryFormWindowsAccepts) {
    Scratch scratch;
    const std::wstring top = (scratch.dir / "tree").native();
    struct Case {
        const char* form;
        std::function<stdfs::path()> name;
    };
    const Case cases[] = {
        {"backslashes", [&] { return stdfs::path(top); }},
        {"forward slashes", [&] { return stdfs::path(top).generic_wstring(); }},
        {"a final separator", [&] { return stdfs::path(top + L"\\"); }},
        {"a . and a .. inside", [&] { return stdfs::path(scratch.dir / "." / "x" / ".." / "tree"); }},
        {"the extended form", [&] { return stdfs::path(L"\\\\?\\" + top); }},
        {"relative to the current folder", [&] { return stdfs::path("tree"); }},
    };
    const stdfs::path before = stdfs::current_path();
    stdfs::current_path(scratch.dir);
    for (const auto& c : cases) {
        make_tree(top);
        EXPECT_NO_THROW(remove_tree(c.name())) << c.form;
        EXPECT_FALSE(stdfs::exists(top)) << c.form;
        std::error_code ec;
        stdfs::remove_all(top, ec);
    }
    stdfs::current_path(before);
}

TEST(RemoveTree, AMissingFolderIsFine) {
    Scratch scratch;
    EXPECT_NO_THROW(remove_tree(scratch.dir / "never"));
    EXPECT_NO_THROW(remove_tree(scratch.dir / "never" / "below"));
    EXPECT_TRUE(stdfs::exists(scratch.dir));
}

TEST(RemoveTree, AFailureBelowTheTopNamesTheEntry) {
    Scratch scratch;
    const stdfs::path held = scratch.dir / "tree" / "logs" / "held.log";
    write(held, "in use\n");
    // Open without delete sharing, as an editor or a scanner may hold it.
    HANDLE handle = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<std::string> chain;
    try {
        remove_tree(scratch.dir / "tree");
    } catch (const std::exception& e) {
        chain = error_chain(e);
    }
    CloseHandle(handle);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to remove " + fs::display(held));
    const std::string reason = std::system_category().message(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(chain[1], reason);
    EXPECT_TRUE(stdfs::exists(scratch.dir / "tree" / "logs"));

    // The top itself failing is the caller's to name.
    HANDLE top = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             0, nullptr);
    ASSERT_NE(top, INVALID_HANDLE_VALUE);
    chain.clear();
    try {
        remove_tree(held);
    } catch (const std::exception& e) {
        chain = error_chain(e);
    }
    CloseHandle(top);
    EXPECT_EQ(chain, std::vector<std::string>{reason});
}

// A reparse point is entered and emptied unless its tag names another place:
// the attribute alone does not make a link, nor does a tag only velk can read.
TEST(RemoveTree, EntersWhatAReparsePointPresentsAndNoFolderThatNamesAnotherPlace) {
    using test::k_cloud_folder_tag;
    using test::k_wsl_link_tag;
    const DWORD folder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const test::ReparseStandIns stand_ins({{L"cloud", {folder, k_cloud_folder_tag}}, {L"wsl", {folder, k_wsl_link_tag}}});
    struct Case {
        const char* what;
        stdfs::path inside;  // below the scratch folder: the folder given to remove_tree
        stdfs::path marked;  // the stand-in, a real folder holding a file
        bool removed;
    };
    const Case cases[] = {
        {"a OneDrive folder inside", "tree", "tree/cloud", true},
        {"a OneDrive folder at the top", "cloud", "cloud", true},
        {"a WSL link to a folder inside", "tree", "tree/wsl", false},
        {"a WSL link to a folder at the top", "wsl", "wsl", false},
    };
    for (const auto& c : cases) {
        Scratch scratch;
        write(scratch.dir / c.marked / "notes.txt", "kept behind a link\n");
        write(scratch.dir / "tree" / "plain.txt", "plain\n");
        std::string error;
        try {
            remove_tree(scratch.dir / c.inside);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (c.removed) {
            EXPECT_EQ(error, "") << c.what;
            EXPECT_FALSE(stdfs::exists(scratch.dir / c.inside)) << c.what;
        } else {
            // Never entered: what lies behind it stays, and its folder cannot go.
            EXPECT_TRUE(stdfs::exists(scratch.dir / c.marked / "notes.txt")) << c.what;
            EXPECT_NE(error, "") << c.what;
        }
    }
}

}  // namespace
}  // namespace velk::vault_fs
