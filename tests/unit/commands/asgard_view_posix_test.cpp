// `velk asgard` on a real terminal under tmux, typed at as a user would. The
// Windows programs a binding starts are the fakes, first on PATH.
#include <gtest/gtest.h>

#include <thread>

#include "asgard/store.hpp"
#include "support/test_support.hpp"
#include "support/tmux_pane.hpp"

namespace velk::commands {
namespace {

using test::read_text;
using test::shell_quote;
using test::TempDir;
using test::TmuxPane;

// Writes three realm profiles into a temporary vault and runs the real velk binary in a tmux pane.
// Each test then types keys and reads back the drawn screen.
class AsgardView : public testing::Test {
protected:
    void SetUp() override {
        // Skipped rather than failed where tmux is absent, since every test here needs a real
        // terminal.
        if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
        // alpha has a description and an environment entry. beta has a startup app and a browser
        // URL, which binding it later starts. gamma has only a name.
        realm("alpha", "name: alpha\ndescription: first light\nenv: {EDITOR: code}\n");
        realm("beta", "name: beta\nstartup_apps: [{name: Calc, command: 'shell:AppsFolder\\Calc!App'}]\n"
                      "browser_urls: ['https://example.com/docs']\n");
        realm("gamma", "name: gamma\n");
    }
    // Realms live under the store's root inside the vault, not directly in the vault path.
    std::filesystem::path root() const { return asgard::store::root_dir(vault.path()); }
    void realm(const std::string& folder, const std::string& yaml) {
        // Each realm is a folder holding profile.yaml, and actions name the folder.
        test::write_text(root() / folder / "profile.yaml", yaml);
    }
    std::string velk(const std::string& args) {
        // PATH puts VELK_FAKES_DIR first, so the programs a binding starts are found there; they
        // log their command lines to VELK_FAKE_LOG in the pane's directory. --velk-dir points at
        // the temporary vault. Each part is shell-quoted because the string is run through a
        // shell.
        return "PATH=" + shell_quote(std::string(VELK_FAKES_DIR) + ":/usr/bin:/bin") +
               " VELK_FAKE_LOG=" + shell_quote((pane.dir() / "fake.log").string()) + " " + shell_quote(VELK_BINARY) +
               " --velk-dir " + shell_quote(vault.path().string()) + " " + args;
    }
    // Runs the command and waits for the selector's first frame.
    void open(const std::string& command) {
        pane.run(velk(command), 110, 36);
        // An ASSERT in a helper only returns from the helper. Callers wrap open in
        // ASSERT_NO_FATAL_FAILURE so that a missing first frame stops the test.
        ASSERT_TRUE(pane.shows("developer profile realm")) << pane.screen();
    }
    // The started programs run on their own: wait until `lines` have logged.
    std::string fake_log(std::size_t lines) {
        const auto log = pane.dir() / "fake.log";
        // Polls up to 200 times, 50 ms apart, which is about ten seconds before giving up.
        for (int i = 0; i < 200; ++i) {
            if (std::filesystem::exists(log)) {
                std::string text = read_text(log);
                // Only newline-terminated lines count, so a half-written entry is not taken as
                // logged.
                if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // On timeout it returns what exists, possibly empty, so the caller's comparison fails and
        // prints it.
        return std::filesystem::exists(log) ? read_text(log) : "";
    }
    // The temporary vault passed as --velk-dir.
    TempDir vault;
    TmuxPane pane;
};

// Moves through the list, opens the help overlay, asks to dissolve and refuses, then quits with
// Ctrl+Q. Afterwards nothing has changed on disk and nothing was started.
TEST_F(AsgardView, MovesHelpsSparesAndLeavesWithCtrlQ) {
    ASSERT_NO_FATAL_FAILURE(open("asgard"));
    // The header shows no active realm and a count of three profiles.
    EXPECT_TRUE(pane.shows("○ no realm bound    realms in Asgard: 3"));
    EXPECT_TRUE(pane.shows("○ alpha")) << pane.screen();  // the scroll of the first realm
    pane.keys({"Down"});
    ASSERT_TRUE(pane.shows("○ beta")) << pane.screen();
    // The highlighted realm's detail lists beta's startup app, numbered.
    EXPECT_TRUE(pane.shows("1. Calc  shell:AppsFolder\\Calc!App"));
    pane.type("?");
    ASSERT_TRUE(pane.shows("Asgard — keybindings")) << pane.screen();
    pane.type("q");  // closes only the help
    // The footer coming back shows the selector is still running after q.
    ASSERT_TRUE(pane.shows("[Q] leave")) << pane.screen();
    EXPECT_EQ(pane.screen().find("keybindings"), std::string::npos);
    pane.type("d");
    ASSERT_TRUE(pane.shows("dissolve realm `beta`?  [Y] confirm  [N/Esc] spare")) << pane.screen();
    pane.type("n");
    // The spared status takes the start of the footer line.
    ASSERT_TRUE(pane.shows("realm spared   [↑↓] navigate")) << pane.screen();
    pane.keys({"C-c"});  // not a key of the selector
    // j still moves after Ctrl+C, so the selector did not exit.
    pane.type("j");
    ASSERT_TRUE(pane.shows("○ gamma")) << pane.screen();
    pane.keys({"C-q"});
    // Ctrl+Q exits with status 0.
    EXPECT_EQ(pane.wait_status(), 0);
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_EQ(pane.screen().find("ASGARD"), std::string::npos);  // the alternate screen is gone
    // Refusing the dissolve left beta's profile in place.
    EXPECT_TRUE(std::filesystem::exists(root() / "beta" / "profile.yaml"));
    EXPECT_FALSE(std::filesystem::exists(pane.dir() / "fake.log"));  // nothing was started
}

// activate opens the same selector. Enter binds only after the alternate screen is left, so the
// confirmation lands on the normal screen and the bound realm's programs start.
TEST_F(AsgardView, BindsTheHighlightedRealmAfterLeavingTheScreen) {
    ASSERT_NO_FATAL_FAILURE(open("activate"));
    pane.type("j");
    ASSERT_TRUE(pane.shows("○ beta"));
    pane.keys({"Enter"});
    EXPECT_EQ(pane.wait_status(), 0);
    EXPECT_TRUE(pane.terminal_restored());
    const std::string screen = pane.screen();
    EXPECT_NE(screen.find("✓  realm beta bound"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("developer profile realm"), std::string::npos) << screen;
    // The two programs run on their own and log in either order.
    std::string log = fake_log(2);
    // Each started program logs one line: the URL is opened through cmd.exe start and the app
    // through explorer.exe.
    const std::string url = "cmd.exe /C start  https://example.com/docs\n", app = "explorer.exe shell:AppsFolder\\Calc!App\n";
    EXPECT_TRUE(log == url + app || log == app + url) << log;
}

// G jumps to the last realm, D asks, and y dissolves it. The gamma folder is deleted and the
// others stay.
TEST_F(AsgardView, DissolvesOnYes) {
    ASSERT_NO_FATAL_FAILURE(open("asgard"));
    pane.type("G");
    ASSERT_TRUE(pane.shows("○ gamma"));
    pane.type("D");
    ASSERT_TRUE(pane.shows("dissolve realm `gamma`?"));
    pane.type("y");
    EXPECT_EQ(pane.wait_status(), 0);
    EXPECT_TRUE(pane.terminal_restored());
    // The confirmation is printed after the selector has left the screen.
    EXPECT_TRUE(pane.shows("✓  realm gamma dissolved")) << pane.screen();
    EXPECT_FALSE(std::filesystem::exists(root() / "gamma"));
    EXPECT_TRUE(std::filesystem::exists(root() / "beta"));
}

// e leaves the selector for an editing card on the normal screen, and the card shows the realm's
// fields.
TEST_F(AsgardView, EditsTheHighlightedRealmOnTheNormalScreen) {
    ASSERT_NO_FATAL_FAILURE(open("asgard"));
    pane.type("j");
    ASSERT_TRUE(pane.shows("○ beta"));
    pane.type("e");
    ASSERT_TRUE(pane.shows("What next?")) << pane.screen();
    const std::string card = pane.screen();
    EXPECT_EQ(card.find("developer profile realm"), std::string::npos);
    EXPECT_NE(card.find("beta"), std::string::npos) << card;
    EXPECT_NE(card.find("Calc"), std::string::npos) << card;
    pane.keys({"End", "Up", "Enter"});  // save, with nothing changed
    EXPECT_EQ(pane.wait_status(), 0) << pane.screen();
    EXPECT_TRUE(pane.terminal_restored());
    // Saving an unchanged realm is reported as no changes.
    EXPECT_TRUE(pane.shows("no changes")) << pane.screen();
}

// With no store root the selector is not shown and the creation wizard runs instead. Every step is
// answered empty except the name, then binding is declined.
TEST_F(AsgardView, AnEmptyStoreRunsTheWizard) {
    // The whole root is removed, not just the realms, so the store counts as empty.
    std::filesystem::remove_all(root());
    pane.run(velk("asgard"), 110, 36);
    ASSERT_TRUE(pane.shows("ASGARD — the realm stands empty")) << pane.screen();
    ASSERT_TRUE(pane.shows("Realm name")) << pane.screen();
    pane.type("first");
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("Description")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("KEY=VALUE")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("Where does this warrior come from?")) << pane.screen();
    pane.keys({"End", "Enter"});  // no warriors
    ASSERT_TRUE(pane.shows("VS Code workspace path")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("URL")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("Bind this realm now?")) << pane.screen();
    // n declines binding, so no state file is written.
    pane.type("n");
    EXPECT_EQ(pane.wait_status(), 0) << pane.screen();
    EXPECT_TRUE(pane.terminal_restored());
    EXPECT_TRUE(std::filesystem::exists(root() / "first" / "profile.yaml"));
    EXPECT_FALSE(std::filesystem::exists(asgard::store::state_path(root())));  // nothing bound
}

}  // namespace
}  // namespace velk::commands
