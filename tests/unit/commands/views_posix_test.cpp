// The full-screen views on a real terminal under tmux, typed at as a user
// would. taskkill is the fake one, first on PATH, so "k" never ends a real
// process.
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>

#include "support/test_support.hpp"
#include "support/tmux_pane.hpp"
#include "unit/commands/vault_fixture.hpp"

namespace velk::commands {
namespace {

using test::read_text;
using test::shell_quote;
using test::TempDir;
using test::TmuxPane;

class Views : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
    }
    // velk with the fakes first on PATH, its fake calls logged in the pane's folder.
    std::string velk(const std::string& args) {
        return "PATH=" + shell_quote(std::string(VELK_FAKES_DIR) + ":/usr/bin:/bin") + " VELK_FAKE_LOG=fake.log " +
               shell_quote(VELK_BINARY) + " --velk-dir " + shell_quote(vault.path().string()) + " " + args;
    }
    std::string fake_log() {
        auto log = pane.dir() / "fake.log";
        return std::filesystem::exists(log) ? read_text(log) : "";
    }
    TempDir vault;
    TmuxPane pane;
};

TEST_F(Views, PsSortsSelectsAndEndsOneProcess) {
    pane.run(velk("ps"));
    ASSERT_TRUE(pane.shows("HOST OF EINHERJAR")) << pane.screen();
    ASSERT_TRUE(pane.shows("sort by  weight ▼"));
    pane.keys({"C-c"});  // read as a key: the view stays
    pane.type("2");
    ASSERT_TRUE(pane.shows("sort by  name ▼")) << pane.screen();
    pane.type("r");
    ASSERT_TRUE(pane.shows("sort by  name ▲"));
    pane.type("Q");
    pane.type("R");
    pane.type("1");  // the order stays reversed
    ASSERT_TRUE(pane.shows("sort by  rune ▲"));
    pane.keys({"Down"});
    pane.type("k");
    pane.type("3");  // seen only after "k" was handled
    ASSERT_TRUE(pane.shows("sort by  weight ▲"));
    EXPECT_TRUE(std::regex_match(fake_log(), std::regex("taskkill /PID [0-9]+ /F\n"))) << fake_log();
    pane.type("q");
    EXPECT_EQ(pane.wait_status(), 0);
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_EQ(pane.screen().find("EINHERJAR"), std::string::npos);  // the alternate screen is gone
}

TEST_F(Views, PsLeavesWithEscape) {
    pane.run(velk("ps"));
    ASSERT_TRUE(pane.shows("HOST OF EINHERJAR"));
    pane.keys({"Escape"});
    EXPECT_EQ(pane.wait_status(), 0);
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_EQ(fake_log(), "");
}

TEST_F(Views, PsEndedByASignalGivesTheTerminalBack) {
    // In the background of a shell without job control the view still owns
    // the terminal; its id lets the test end exactly this process.
    pane.run(velk("ps") + " < /dev/tty & echo $! > velk.pid; wait $!");
    ASSERT_TRUE(pane.shows("HOST OF EINHERJAR"));
    pid_t pid = std::stoi(read_text(pane.dir() / "velk.pid"));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(pane.wait_status(), 128 + SIGTERM);
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_EQ(pane.screen().find("EINHERJAR"), std::string::npos);
}

TEST_F(Views, PsWithoutATerminalFails) {
    pane.run(velk("ps") + " < /dev/null 2> err.txt");
    EXPECT_EQ(pane.wait_status(), 1);
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_EQ(read_text(pane.dir() / "err.txt"),
              "Error: switching the terminal to raw mode\n\nCaused by:\n    Inappropriate ioctl for device\n")
        << read_text(pane.dir() / "err.txt");
    EXPECT_EQ(pane.screen().find("EINHERJAR"), std::string::npos);
}

TEST_F(Views, RudEriDrawsAnimatesAndShowsItsHelp) {
    fill_vault(vault.path());
    pane.run(velk("rud-eri"), 110, 34);
    ASSERT_TRUE(pane.shows("the gaze of Velk")) << pane.screen();
    EXPECT_TRUE(pane.shows("realm   FORGE-01 (astrid)"));
    EXPECT_TRUE(pane.shows("2/3 forges lit"));
    // The ravens turn every six passes of four a second.
    EXPECT_TRUE(pane.shows("ᔓ  ᚨ")) << pane.screen();
    pane.keys({"C-c"});
    pane.type("?");
    ASSERT_TRUE(pane.shows("scroll of bindings"));
    pane.type("Q");  // closes only the help
    ASSERT_TRUE(pane.shows("│scoop")) << pane.screen();
    EXPECT_EQ(pane.screen().find("scroll of bindings"), std::string::npos);
    pane.keys({"F1"});
    ASSERT_TRUE(pane.shows("scroll of bindings"));
    pane.type("q");  // leaves, also with the help open
    EXPECT_EQ(pane.wait_status(), 0);
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_EQ(pane.screen().find("RUD-ERI"), std::string::npos);
}

TEST_F(Views, RudEriWithoutATerminalPrintsTheReport) {
    pane.run(velk("rud-eri") + " > report.txt");
    EXPECT_EQ(pane.wait_status(), 0);
    std::string report = read_text(pane.dir() / "report.txt");
    EXPECT_TRUE(report.starts_with("\n  ᚢ  RUD-ERI — the gaze of Velk\n")) << report;
    EXPECT_NE(report.find("no snapshot in the vault"), std::string::npos);
}

}  // namespace
}  // namespace velk::commands
