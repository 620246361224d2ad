// `velk init` as a program: its PATH questions go to the terminal without a
// check of their own, so on a real terminal they are answered there and with
// standard error redirected they fail.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "support/tmux_pane.hpp"

namespace velk {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

TEST(InitE2e, WithStandardErrorRedirectedTheFirstPathQuestionFails) {
    TempDir home, fakes, local, program_files;
    stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "reg", fakes / "reg");
    auto env = test::base_env(home.path());
    env["PATH"] = fakes.path().string() + ":/usr/bin:/bin";
    env["LOCALAPPDATA"] = local.path().string();
    env["ProgramFiles"] = program_files.path().string();
    const auto r = test::run_velk({"--velk-dir", (home / "vault").string(), "init"}, env);
    EXPECT_EQ(r.status, 1);
    const std::string binary_dir = stdfs::path(VELK_BINARY).parent_path().string();
    EXPECT_NE(r.out.find("  !  current executable directory is missing from PATH: " + binary_dir + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("added to User PATH"), std::string::npos);
    EXPECT_NE(r.err.find("not a terminal"), std::string::npos) << r.err;
    EXPECT_TRUE(stdfs::is_directory(home / "vault" / "snapshots"));
}

// Both questions on a real terminal: "n" to the first, Enter (the default
// yes) to the second, which has the PowerShell found on PATH add the default
// folder, quoted as data although the user's name holds a quote.
TEST(InitE2e, OnATerminalTheAnswersDecideWhatIsAddedToPath) {
    if (!stdfs::exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
    using test::shell_quote;
    TempDir home, fakes, program_files;
    const stdfs::path local = home / "Users" / "O'Brien" / "AppData" / "Local";
    const std::string user_default = (local / "Velk" / "bin").string();
    stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "reg", fakes / "reg");
    // Windows PowerShell alone, as on a fresh machine: it records each call.
    test::write_text(fakes / "powershell",
                     "#!/bin/sh\n{ printf '%s|%s\\n' \"$1\" \"$2\"; printf '%s' \"$3\"; } >> \"$RECORD\"\n");
    stdfs::permissions(fakes / "powershell", stdfs::perms::owner_all);
    const stdfs::path record = home / "powershell.log";
    const stdfs::path vault = home / "vault";

    test::TmuxPane pane;
    pane.run("PATH=" + shell_quote(fakes.path().string() + ":/usr/bin:/bin") +
                 " LOCALAPPDATA=" + shell_quote(local.string()) +
                 " ProgramFiles=" + shell_quote(program_files.path().string()) +
                 " RECORD=" + shell_quote(record.string()) + " " + shell_quote(VELK_BINARY) + " --velk-dir " +
                 shell_quote(vault.string()) + " init",
             200, 50);
    const std::string binary_dir = stdfs::path(VELK_BINARY).parent_path().string();
    ASSERT_TRUE(pane.shows("!  current executable directory is missing from PATH: " + binary_dir)) << pane.screen();
    ASSERT_TRUE(pane.shows("Would you like to add the current executable directory to your User PATH? [Y/n]"))
        << pane.screen();
    pane.type("n");
    ASSERT_TRUE(pane.shows("Would you like to add the current executable directory to your User PATH? no"))
        << pane.screen();
    const std::string second =
        "Would you like to add the default Velk install directory to your User PATH? (" + user_default + ")";
    ASSERT_TRUE(pane.shows(second + " [Y/n]")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_EQ(pane.wait_status(), 0) << pane.screen();
    EXPECT_TRUE(pane.terminal_restored());

    const std::string screen = pane.screen();
    EXPECT_NE(screen.find(second + " yes\n  ✓  added to User PATH. Restart your terminal to apply changes.\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("!  persistent PATH is missing default Velk install dirs: " + user_default + " or " +
                          (program_files / "Velk").string()),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("!  setup completed with warnings"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("added to User PATH", screen.find("added to User PATH") + 1), std::string::npos)
        << "one folder added, once";

    // One PowerShell call, the folder a single-quoted literal.
    const std::string script = test::read_text(record);
    EXPECT_TRUE(script.starts_with("-NoProfile|-Command\n\n$dir = '" + home.path().string() +
                                   "/Users/O''Brien/AppData/Local/Velk/bin'\n"))
        << script;
    EXPECT_EQ(script.find("-NoProfile|", 1), std::string::npos) << script;
    EXPECT_TRUE(stdfs::is_directory(vault / "snapshots"));
}

}  // namespace
}  // namespace velk
