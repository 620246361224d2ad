// velk.exe removing folders under Wine: a link to a folder inside a plugin's
// folder is never entered, and a tree deeper than 260 characters goes whole.
// Wine 8 makes no links of its own (it answers "not supported" to
// FSCTL_SET_REPARSE_POINT, so no junction, and CreateSymbolicLinkW creates
// nothing). It shows a host symbolic link to a folder as a reparse point
// whose tag cannot be read, and that is the link used here; a host link to a
// file it shows as a plain file, and deleting it deletes its target, so no
// file link is tried. The other reparse points are covered by the table test
// of base/reparse.hpp and, with stand-ins, by the Windows unit tests.
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

struct WineFolders : ::testing::Test {
    TempDir root;
    stdfs::path plugins = root / "vault" / "plugins";

    ProcessResult velk(std::vector<std::string> args) {
        args.insert(args.begin(), {"--velk-dir", wine::windows_path(root / "vault")});
        return wine::velk(args, {}, root.path());
    }
    void make_plugin(const std::string& name) {
        write_text(plugins / name / "plugin.toml", "name = \"" + name +
                                                       "\"\nversion = \"1\"\ndescription = \"d\"\nauthor = \"a\"\n"
                                                       "executable = \"run.cmd\"\n");
        write_text(plugins / name / "run.cmd", "@echo off\r\n");
    }
};

TEST_F(WineFolders, RemovingAPluginNeverEntersAFolderLinkInsideIt) {
    make_plugin("linked");
    write_text(root / "outside" / "keep" / "data.txt", "mine\n");
    stdfs::create_directory_symlink(root / "outside", plugins / "linked" / "folder-link");
    // The plugin folder itself a link.
    stdfs::create_directory_symlink(root / "outside", plugins / "whole");

    for (const char* name : {"linked", "whole"}) {
        auto removed = velk({"plugin", "remove", name});
        if (removed.status == 0) {
            EXPECT_EQ(removed.out, std::string("  ✓  plugin ") + name + " removed\n");
            EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(plugins / name))) << name;
        } else {
            // Windows removes a junction itself; Wine 8 refuses to remove a
            // host link to a folder, and the error names the link.
            const stdfs::path link = name == std::string("whole") ? plugins / name : plugins / name / "folder-link";
            EXPECT_NE(removed.err.find(wine::windows_path(link) + "\n"), std::string::npos) << removed.err;
            EXPECT_NE(removed.err.find("Directory is not empty"), std::string::npos) << removed.err;
        }
    }
    EXPECT_EQ(read_text(root / "outside" / "keep" / "data.txt"), "mine\n");
}

TEST_F(WineFolders, RemovingAPluginRemovesATreeDeeperThan260Characters) {
    make_plugin("deep");
    stdfs::path deep = plugins / "deep" / "node_modules";
    while (wine::windows_path(deep).size() < 400) deep /= "abcdefghijklmnopqrstuvwxyz-0123456789";
    write_text(deep / "index.js", "module.exports = 1;\n");
    write_text(deep.parent_path() / "package.json", "{}\n");

    auto removed = velk({"plugin", "remove", "deep"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_EQ(removed.out, "  ✓  plugin deep removed\n");
    EXPECT_FALSE(stdfs::exists(plugins / "deep"));
}

}  // namespace
}  // namespace velk::test
