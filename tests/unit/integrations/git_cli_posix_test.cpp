// Finding git and reading the global configuration with the real git.
#include <gtest/gtest.h>

#include "integrations/git_cli.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"

namespace velk::git_cli {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::TempDir;

// Isolates each test from the host machine. HOME and GIT_CONFIG_GLOBAL point into a fresh
// temporary folder, and GIT_CONFIG_NOSYSTEM switches off the system file. The two Program Files
// variables get std::nullopt, so the first resolve_git in a test sees no Program Files folder.
struct Machine {
    FakeBin bin;
    TempDir home;
    // This member must stay declared after home, because members are initialised in declaration
    // order and this initialiser reads home.
    stdfs::path global = home / "global.gitconfig";
    Machine() {
        bin.env().set("HOME", home.path().string());
        bin.env().set("GIT_CONFIG_GLOBAL", global.string());
        bin.env().set("GIT_CONFIG_NOSYSTEM", "1");
        bin.env().set("ProgramFiles", std::nullopt);
        bin.env().set("ProgramFiles(x86)", std::nullopt);
    }
};

void touch(const stdfs::path& file) {
    stdfs::create_directories(file.parent_path());
    test::write_text(file, "");
}

// Each touch adds a candidate of higher precedence, so the expected result climbs: x86 bin, then
// x86 cmd, then ProgramFiles bin, then ProgramFiles cmd. Last comes a git on PATH, which is
// returned as the bare name "git", not a path.
TEST(ResolveGit, PathThenProgramFilesThenProgramFilesX86) {
    Machine m;
    TempDir pf, pf86;
    EXPECT_EQ(resolve_git(), std::nullopt);
    m.bin.env().set("ProgramFiles", pf.path().string());
    m.bin.env().set("ProgramFiles(x86)", pf86.path().string());
    // Pointing the variables at existing but empty folders is not enough; a git.exe has to exist
    // under Git/bin or Git/cmd.
    EXPECT_EQ(resolve_git(), std::nullopt);

    touch(pf86 / "Git" / "bin" / "git.exe");
    EXPECT_EQ(resolve_git(), (pf86 / "Git" / "bin" / "git.exe").string());
    touch(pf86 / "Git" / "cmd" / "git.exe");
    EXPECT_EQ(resolve_git(), (pf86 / "Git" / "cmd" / "git.exe").string());
    touch(pf / "Git" / "bin" / "git.exe");
    EXPECT_EQ(resolve_git(), (pf / "Git" / "bin" / "git.exe").string());
    touch(pf / "Git" / "cmd" / "git.exe");
    EXPECT_EQ(resolve_git(), (pf / "Git" / "cmd" / "git.exe").string());
    // Once git is reachable through the fake PATH, it wins over every Program Files candidate
    // created above.
    m.bin.system("git");
    EXPECT_EQ(resolve_git(), "git");
}

// Runs a real git over a handwritten global file. The expected entries show several rules. The
// last key part is lower-cased (insteadOf becomes insteadof). A bare key reads as "true". An
// escaped \n in a quoted value becomes a real line break. An empty helper stays an empty string.
// Repeated keys stay separate entries in file order.
TEST(CaptureGitConfig, ReadsTheGlobalFileWithOrigins) {
    Machine m;
    m.bin.system("git");
    test::write_text(m.global,
                     "[user]\n"
                     "\tname = Ñoño O'Brien\n"
                     "\temail = me@example.com\n"
                     "[pull]\n"
                     "\trebase\n"
                     "[alias]\n"
                     "\tlg = log --pretty=format:'%h' --since=1.week\n"
                     "\tlast = \"log -1 HEAD\\nHEAD\"\n"
                     "[url \"https://mirror.example.com/?token=a=b\"]\n"
                     "\tinsteadOf = https://example.com/\n"
                     "[credential]\n"
                     "\thelper =\n"
                     "[safe]\n"
                     "\tdirectory = /work/a\n"
                     "\tdirectory = /work/b\n");
    GitConfigSnapshot git = capture_git_config();
    // Every entry's origin is "file:" followed by the global file path that GIT_CONFIG_GLOBAL
    // points to.
    const std::string origin = "file:" + m.global.string();
    const std::vector<GitConfigEntry> expected = {
        {"user.name", "Ñoño O'Brien", origin},
        {"user.email", "me@example.com", origin},
        {"pull.rebase", "true", origin},
        {"alias.lg", "log --pretty=format:'%h' --since=1.week", origin},
        {"alias.last", "log -1 HEAD\nHEAD", origin},
        {"url.https://mirror.example.com/?token=a=b.insteadof", "https://example.com/", origin},
        {"credential.helper", "", origin},
        {"safe.directory", "/work/a", origin},
        {"safe.directory", "/work/b", origin},
    };
    EXPECT_EQ(git.entries, expected);
}

// Git for Windows' own answer, recorded.
TEST(CaptureGitConfig, ReadsTheRecordedListing) {
    // git is faked by cat, and VELK_FAKE_DATA names the recordings folder, so the listing comes
    // from a recorded file instead of a live git run.
    Machine m;
    m.bin.fake("git").system("cat");
    m.bin.env().set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
    const std::string origin = "file:C:/Users/me/.gitconfig";
    // The recorded listing keeps the trailing blank of core.editor and the forward-slash Windows
    // origin; both pass through unchanged.
    const std::vector<GitConfigEntry> expected = {
        {"user.name", "Astrid Dahl", origin},
        {"user.email", "astrid@example.com", origin},
        {"core.autocrlf", "true", origin},
        {"core.editor", "code --wait ", origin},
        {"init.defaultbranch", "main", origin},
        {"pull.rebase", "true", origin},
        {"alias.lg", "log --graph --pretty=format:'%h %s'", origin},
        {"alias.last", "log -1 HEAD\nHEAD", origin},
        {"url.ssh://git@github.com/.insteadof", "https://github.com/", origin},
        {"url.https://mirror.example.com/?token=a=b.insteadof", "https://example.com/", origin},
        {"credential.helper", "", origin},
    };
    EXPECT_EQ(capture_git_config().entries, expected);
}

// Two quiet failures give an empty snapshot and leave stderr empty: no git at all, and a git that
// exits non-zero because the global file is absent.
TEST(CaptureGitConfig, MissingGitOrGlobalFileGivesNoEntriesSilently) {
    Machine m;
    // Capture starts before the first call, so stderr from both calls is covered by the final
    // check.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(capture_git_config().entries.empty());
    m.bin.system("git");  // no global file: git exits non-zero
    EXPECT_TRUE(capture_git_config().entries.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A git that exists but cannot be started is treated differently from a missing one: it prints a
// warning with the full command line and then a reason. Only the prefix is checked.
TEST(CaptureGitConfig, UnstartableGitWarns) {
    Machine m;
    m.bin.unstartable("git");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(capture_git_config().entries.empty());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("warning: Git config probe failed: failed to start `git config --global --list "
                                "--show-origin -z`: "))
        << err;
}

}  // namespace
}  // namespace velk::git_cli
