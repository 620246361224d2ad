// The runner's program lookup and dispatch on Linux, with fake tools.
#include <gtest/gtest.h>

#include <csignal>

#include "base/error.hpp"
#include "base/process.hpp"
#include "support/error_chain.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"

namespace velk::process {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::ScopedEnv;
using test::TempDir;

// Writes a /bin/sh script, creating its folder first, and gives the owner read, write and execute
// permission so the runner can start it directly.
void make_script(const stdfs::path& file, const std::string& body) {
    stdfs::create_directories(file.parent_path());
    test::write_text(file, "#!/bin/sh\n" + body);
    stdfs::permissions(file, stdfs::perms::owner_all);
}

TEST(RunCommandPosix, ChildEndedBySignalReports128PlusTheSignal) {
    FakeBin bin;
    // The script signals its own shell through $$. The run must report 128 plus the signal number,
    // the convention shells use.
    bin.script("victim", "kill -TERM $$\n").system("kill");
    EXPECT_EQ(run_command("victim", {}).code, 128 + SIGTERM);
    bin.script("aborts", "kill -KILL $$\n");
    // SIGKILL, which cannot be caught, goes through the same mapping: 128 + 9 gives 137.
    EXPECT_EQ(run_command("aborts", {}).code, 128 + SIGKILL);
}

TEST(RunCommandPosix, LooksNamesUpOnPathInOrderSkippingFilesThatCannotRun) {
    TempDir first, second;
    // This file has no execute permission, so the lookup must pass over it and take the script in
    // the second folder.
    test::write_text(first / "tool", "not a program");  // no execute permission
    make_script(second / "tool", "echo second\n");
    make_script(second / "other", "echo other\n");
    ScopedEnv env{{"PATH", first.path().string() + ":" + second.path().string()}};
    EXPECT_EQ(run_command("tool", {}).stdout_text, "second");
    // Once "other" also exists in the earlier folder, that copy wins, which shows PATH is searched
    // in order.
    make_script(first / "other", "echo first\n");
    EXPECT_EQ(run_command("other", {}).stdout_text, "first");
}

TEST(RunCommandPosix, BatchFilesRunThroughCmdExeWithTheirArgumentsQuoted) {
    FakeBin bin;
    // The fake cmd.exe prints the command line it is given, so the expectations below show exactly
    // what a batch file is started with.
    bin.fake("cmd.exe");
    make_script(bin.path() / "tool.CMD", "echo never run directly\n");
    make_script(bin.path() / "Legacy.Bat", "echo never run directly\n");
    make_script(bin.path() / "script.ps1", "echo ps1 ran \"$@\"\n");
    // The extensions match regardless of case, as tool.CMD and Legacy.Bat show.
    bin.env().set("PATHEXT", ".COM;.EXE;.BAT;.CMD");
    std::string dir = bin.path().string();

    // Every word is quoted, and each '%' is rewritten so that "50%" arrives as "50%%cd:~,%".
    EXPECT_EQ(run_command("tool", {"a b", "50%"}).stdout_text,
              "cmd.exe /D /E:ON /V:OFF /C \"\"" + dir + "/tool.CMD\" \"a b\" \"50%%cd:~,%\"\"");
    EXPECT_EQ(run_command("Legacy.Bat", {}).stdout_text,
              "cmd.exe /D /E:ON /V:OFF /C \"\"" + dir + "/Legacy.Bat\"\"");
    // Only .cmd and .bat go through the interpreter; a .ps1 starts like any file.
    EXPECT_EQ(run_command(dir + "/script.ps1", {"x"}).stdout_text, "ps1 ran x");
}

TEST(RunCommandPosix, BatchArgumentWithLineBreakIsAStartFailure) {
    FakeBin bin;
    bin.fake("cmd.exe");
    make_script(bin.path() / "tool.cmd", "");
    try {
        // A line break cannot be carried by a cmd.exe line, so the call must throw. The message
        // still shows the argument as given.
        run_command(bin.path().string() + "/tool.cmd", {"a\nb"});
        FAIL() << "no error";
    } catch (const Error& e) {
        auto chain = error_chain(e);
        EXPECT_EQ(chain[0], "failed to start `" + bin.path().string() + "/tool.cmd a\nb`");
    }
}

// The folders a registered lookup names for "tool", in order.
std::vector<stdfs::path> g_tool_folders;

TEST(RunCommandPosix, TheFallbackLookupIsAskedAfterPath) {
    FakeBin bin;
    bin.fake("cmd.exe");
    TempDir first, second;
    // The lookup returns full file paths in order. The first is a .cmd, so whichever of the two
    // exists decides how the tool starts.
    g_tool_folders = {first / "tool.cmd", second / "tool"};
    set_fallback_lookup([](const std::string& program) {
        return program == "tool" ? g_tool_folders : std::vector<stdfs::path>{};
    });

    // Nothing installed: the name is passed on and cannot be started.
    EXPECT_THROW(run_command("tool", {}), Error);

    // With only the second entry present, it runs directly with the arguments passed on.
    make_script(second / "tool", "echo second \"$@\"\n");
    EXPECT_EQ(run_command("tool", {"x"}).stdout_text, "second x");
    // Once the earlier .cmd entry exists too, it is taken ahead of the second and routed through
    // the fake cmd.exe.
    make_script(first / "tool.cmd", "");
    EXPECT_EQ(run_command("tool", {"x"}).stdout_text,
              "cmd.exe /D /E:ON /V:OFF /C \"\"" + (first / "tool.cmd").string() + "\" \"x\"\"");
    // The lookup decides which names it knows.
    EXPECT_THROW(run_command("Tool", {}), Error);

    // Found on PATH, the name itself wins over the fallbacks.
    bin.script("tool", "echo path tool\n");
    EXPECT_EQ(run_command("tool", {}).stdout_text, "path tool");

    // Without a lookup there are no fallbacks.
    stdfs::remove(bin.path() / "tool");
    // The lookup is global state, so clearing it here also keeps it from reaching later tests.
    set_fallback_lookup(nullptr);
    EXPECT_THROW(run_command("tool", {}), Error);
}

TEST(RunCommandPosix, PathThatDoesNotExistFailsWithNotFound) {
    try {
        // An absolute path is started as given. The error chain holds the start message and then
        // the system's reason text.
        run_command("/nonexistent/velk/tool", {"a", "b c"});
        FAIL() << "no error";
    } catch (const Error& e) {
        auto chain = error_chain(e);
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "failed to start `/nonexistent/velk/tool a b c`");
        // The system's text for ENOENT.
        EXPECT_EQ(chain[1], "No such file or directory");
    }
}

}  // namespace
}  // namespace velk::process

namespace velk::process {
namespace {

TEST(OpenInBrowser, RunsXdgOpenWithTheUrlAndReportsItsFailures) {
    test::FakeBin bin;
    const auto log = bin.path() / "opened.log";
    // The fake launcher appends all its arguments, joined by spaces, to a log file and exits with
    // XDG_EXIT, or 0 when that is unset.
    bin.script("xdg-open", "printf '%s\\n' \"$*\" >> '" + log.string() + "'\nexit ${XDG_EXIT:-0}\n");
    open_in_browser("https://v/approve?code=A B&x=%41");
    // The URL, with its space, '&' and "%41", must reach the launcher as one argument, byte for
    // byte.
    EXPECT_EQ(test::read_text(log), "https://v/approve?code=A B&x=%41\n") << "one word, unchanged";

    // A nonzero launcher exit becomes a single error naming that code.
    bin.env().set("XDG_EXIT", "3");
    EXPECT_EQ(test::chain_of([] { open_in_browser("https://v"); }),
              std::vector<std::string>{"browser launcher exited with 3"});
    // When xdg-open cannot be started at all, the launch failure is the first message in the
    // chain.
    bin.unstartable("xdg-open");
    EXPECT_EQ(test::chain_of([] { open_in_browser("https://v"); }).at(0), "failed to launch the default browser");
}

}  // namespace
}  // namespace velk::process
