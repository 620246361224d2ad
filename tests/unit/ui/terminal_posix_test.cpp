// The prompts and spinners on a real terminal: each test runs the ui driver
// in a tmux pane of its own server, types at it with send-keys and reads the
// screen with capture-pane. "stty -a" before and after the driver shows the
// terminal was given back as it was found.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/test_support.hpp"
#include "support/tmux_pane.hpp"

namespace velk::ui {
namespace {

using namespace std::chrono_literals;
using test::read_text;
using test::run_process;
using test::TempDir;
using test::shell_quote;

// The ui driver in a pane of its own tmux server.
class Pane : public test::TmuxPane {
public:
    // Starts the driver with `args`; `redirect` is appended to its command
    // line (for instance "> out.txt").
    void start(const std::vector<std::string>& args, const std::string& redirect = "") {
        // The driver's first argument is the result file inside the pane's dir(). Every argument
        // is shell-quoted because the command line also carries shell redirections such as ">
        // out.txt".
        std::string cmd = shell_quote(VELK_UI_DRIVER) + " " + shell_quote((dir() / "result").string());
        for (const auto& a : args) cmd += " " + shell_quote(a);
        // An ASSERT in a void helper only returns from start; the calling test goes on and its
        // next check on the screen fails instead.
        ASSERT_NO_THROW(run(cmd + " " + redirect));
    }

    // The driver's outcome once it has finished (and stty has run after it).
    std::string result(std::chrono::milliseconds limit = k_wait) {
        // A negative status means the limit passed before the driver ended; the screen is then
        // added to the message so a stuck prompt can be seen.
        if (wait_status(limit) < 0) return "<no result; screen:\n" + screen() + ">";
        std::string r = read_text(dir() / "result");
        // Only the first line is kept, because the driver ends its outcome with a newline.
        return r.substr(0, r.find('\n'));
    }
    // The driver renames the result file into place only as it exits, so the file's existence
    // means the prompt has returned.
    bool finished() { return std::filesystem::exists(dir() / "result"); }
    // std::stoi throws if the status text does not start with a number.
    int status() { return std::stoi(read_text(dir() / "status")); }
};

class Terminal : public testing::Test {
protected:
    void SetUp() override {
        // The test is skipped rather than failed when tmux is not at that path.
        if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
    }
    // Each test gets a fresh pane. A second scene within one test makes its own Pane, so it never
    // reads the first scene's result file.
    Pane pane;
};

TEST_F(Terminal, ConfirmTakesKeysAndTheDefault) {
    // The default "no" is shown as [y/N], and Enter takes it.
    pane.start({"confirm", "Install scoop now?", "no"});
    ASSERT_TRUE(pane.shows("Install scoop now? [y/N]"));
    pane.keys({"Enter"});
    EXPECT_EQ(pane.result(), "answer: no");
    // After answering, the prompt line is rewritten with the chosen answer.
    EXPECT_TRUE(pane.shows("Install scoop now? no"));
    EXPECT_TRUE(pane.terminal_restored());

    Pane second;
    second.start({"confirm", "Execute this plan?", "yes"});
    ASSERT_TRUE(second.shows("Execute this plan? [Y/n]"));
    // A key other than y or n gives no answer; n then answers against the default yes.
    second.type("x");
    second.type("n");
    EXPECT_EQ(second.result(), "answer: no");
    EXPECT_TRUE(second.terminal_restored());
}

TEST_F(Terminal, SelectStartsOnTheGivenItem) {
    // The third argument is the starting index, so index 1, "minimized", is highlighted first.
    pane.start({"select", "  window state", "1", "normal", "minimized", "maximized"});
    ASSERT_TRUE(pane.shows("> minimized"));
    pane.keys({"Down"});
    ASSERT_TRUE(pane.shows("> maximized"));
    pane.keys({"Escape"});  // not a way out of a single choice
    pane.keys({"Enter"});
    // The answer is the zero-based index of the chosen item.
    EXPECT_EQ(pane.result(), "answer: 2");
    EXPECT_TRUE(pane.shows("  window state: maximized"));
    // Once the prompt is answered, the list is erased and only the summary line is left.
    EXPECT_EQ(pane.screen().find("normal"), std::string::npos);  // the list is gone
    EXPECT_TRUE(pane.terminal_restored());
}

TEST_F(Terminal, FuzzySelectFiltersAndEscapeChoosesNothing) {
    pane.start({"fuzzy", "  Search apps", "Visual Studio Code", "Windows Terminal", "Notepad"});
    ASSERT_TRUE(pane.shows("> Visual Studio Code"));
    // Typed letters filter the items and the first match is highlighted. The answer is that item's
    // index in the full list, 1, not its index among the matches.
    pane.type("term");
    ASSERT_TRUE(pane.shows("> Windows Terminal"));
    pane.keys({"Enter"});
    EXPECT_EQ(pane.result(), "answer: 1");
    EXPECT_TRUE(pane.terminal_restored());

    Pane escape;
    escape.start({"fuzzy", "  Search apps", "Visual Studio Code", "Notepad"});
    ASSERT_TRUE(escape.shows("> Visual Studio Code"));
    escape.type("zz");
    ASSERT_TRUE(escape.shows("Search apps: zz"));
    escape.keys({"Enter"});  // nothing matches: nothing to take
    // Escape ends the fuzzy prompt with no choice, unlike in select.
    escape.keys({"Escape"});
    EXPECT_EQ(escape.result(), "answer: none");
    EXPECT_TRUE(escape.terminal_restored());
}

TEST_F(Terminal, MultiSelectTogglesWithSpace) {
    // The mask "101" preselects the first and third items.
    pane.start({"multi", "Sections to restore (space toggles, enter confirms)", "101", "packages (3)", "git (2)",
                "env (4)"});
    ASSERT_TRUE(pane.shows("> [x] packages (3)"));
    EXPECT_TRUE(pane.shows("  [ ] git (2)"));
    pane.keys({"Space"});
    ASSERT_TRUE(pane.shows("> [ ] packages (3)"));
    pane.keys({"Down", "Space"});
    ASSERT_TRUE(pane.shows("> [x] git (2)"));
    pane.keys({"Enter"});
    // The answer lists the checked items' indices in list order: the first was unchecked, the
    // second checked, and the third kept as preselected.
    EXPECT_EQ(pane.result(), "answer: 1,2");
    EXPECT_TRUE(pane.shows("Sections to restore (space toggles, enter confirms): git (2), env (4)"));
    EXPECT_TRUE(pane.terminal_restored());
}

TEST_F(Terminal, TextDefaultsAndAsksAgainOnEmpty) {
    // The default is taken on an empty Enter. The driver wraps the answer in brackets so an empty
    // answer stays visible.
    pane.start({"text", "Branch", "default=main"});
    ASSERT_TRUE(pane.shows("Branch [main]:"));
    pane.keys({"Enter"});
    EXPECT_EQ(pane.result(), "answer: [main]");
    EXPECT_TRUE(pane.terminal_restored());

    Pane again;
    again.start({"text", "Realm name"});
    ASSERT_TRUE(again.shows("Realm name:"));
    again.keys({"Enter"});
    // With no default and no allow-empty, an empty answer asks again. The pause gives the driver
    // time to end, which it must not do.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(again.finished());  // still asking
    again.type("ódinx");
    // BSpace removes the final x, and the two-byte ó at the start is kept whole.
    again.keys({"BSpace", "Enter"});
    EXPECT_EQ(again.result(), "answer: [ódin]");
    EXPECT_TRUE(again.terminal_restored());

    Pane empty;
    empty.start({"text", "Description (optional)", "allow-empty"});
    ASSERT_TRUE(empty.shows("Description (optional):"));
    empty.keys({"Enter"});
    // With allow-empty, Enter on an empty line returns the empty string.
    EXPECT_EQ(empty.result(), "answer: []");
}

TEST_F(Terminal, HiddenTextIsNeverShown) {
    pane.start({"hidden", "GitHub token"});
    ASSERT_TRUE(pane.shows("GitHub token:"));
    pane.type("s3cret");
    std::this_thread::sleep_for(200ms);
    // The secret never reaches the screen, not even while it is being typed.
    EXPECT_EQ(pane.screen().find("s3cret"), std::string::npos);
    pane.keys({"Enter"});
    EXPECT_EQ(pane.result(), "answer: [s3cret]");
    // The summary line shows [hidden] in place of the answer.
    EXPECT_TRUE(pane.shows("GitHub token: [hidden]"));
    EXPECT_TRUE(pane.terminal_restored());
}

TEST_F(Terminal, CtrlCRestoresTheTerminalAndFails) {
    pane.start({"multi", "Package managers to restore from", "1", "winget (3)"});
    ASSERT_TRUE(pane.shows("> [x] winget (3)"));
    // Ctrl-C ends the prompt with an error and exit status 1, and the driver prints the error on
    // standard error.
    pane.keys({"C-c"});
    EXPECT_EQ(pane.result(), "error: interrupted");
    EXPECT_EQ(pane.status(), 1);
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_TRUE(pane.shows("Error: interrupted"));

    Pane hidden;
    hidden.start({"hidden", "Platform API token (vlk_...)"});
    ASSERT_TRUE(hidden.shows("Platform API token (vlk_...):"));
    hidden.type("abc");
    // An interrupt in the middle of hidden input must also leave the terminal settings as they
    // were found.
    hidden.keys({"C-c"});
    EXPECT_EQ(hidden.result(), "error: interrupted");
    EXPECT_TRUE(hidden.terminal_restored());
}

TEST_F(Terminal, AsksWithOnlyStandardOutputRedirected) {
    pane.start({"confirm", "Would you like to add the current executable directory to your User PATH?", "yes"},
               "> out.txt");
    // The prompt still appears in the pane while out.txt receives only the answer line the driver
    // prints.
    ASSERT_TRUE(pane.shows("to your User PATH? [Y/n]"));
    pane.type("y");
    EXPECT_EQ(pane.result(), "answer: yes");
    EXPECT_EQ(read_text(pane.dir() / "out.txt"), "answer: yes\n");
}

TEST_F(Terminal, ClosedInputIsAnError) {
    // Input from /dev/null ends at once, so the prompt fails with "input closed" instead of asking
    // again.
    pane.start({"text", "GitHub repository URL"}, "< /dev/null");
    EXPECT_EQ(pane.result(), "error: input closed");
    EXPECT_EQ(pane.status(), 1);
    EXPECT_TRUE(pane.terminal_restored());
}

TEST_F(Terminal, SpinnersLeaveOnlyWhatTheyShould) {
    pane.start({"spinners"});
    EXPECT_EQ(pane.result(), "answer: done");
    std::string screen = pane.screen();
    // The abandoned outer spinner stays as one line showing any one of its frames. A line printed
    // while it was running appears above it.
    EXPECT_TRUE(std::regex_search(screen, std::regex("before\nline above\n  (⠋|⠙|⠹|⠸|⠼|⠴|⠦|⠧|⠇|⠏) outer work\nafter\n")))
        << screen;
    // The inner spinner and the bar were finished and cleared, so none of their text or bar glyphs
    // remain.
    EXPECT_EQ(screen.find("inner work"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("snapshots"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("█"), std::string::npos) << screen;
}

TEST(NoTerminal, PromptsFailAndSpinnersStaySilent) {
    TempDir dir;
    auto env = test::terminal_env(dir.path());
    // No input is given: the driver fails before reading any, and a write
    // into its closed pipe would end this test with SIGPIPE.
    auto r = run_process({VELK_UI_DRIVER, (dir / "result").string(), "confirm", "Continue?", "yes"}, {env, {}, ""});
    // Status 1, with the error recorded in the result file.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_text(dir / "result"), "error: not a terminal\n");

    r = run_process({VELK_UI_DRIVER, (dir / "result").string(), "spinners"}, {env, {}, ""});
    EXPECT_EQ(r.status, 0);
    // Off a terminal, spinners and bars write nothing. Only the println lines and the answer reach
    // standard output, and standard error stays empty.
    EXPECT_EQ(r.out, "before\nline above\nafter\nanswer: done\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace velk::ui
