// Forging a realm on a real terminal under tmux, typed at as a user would.
// The fakes come first on PATH: the installed apps are the recorded ones and
// binding the realm starts nothing real.
#include <gtest/gtest.h>

#include "asgard/store.hpp"
#include "support/test_support.hpp"
#include "support/tmux_pane.hpp"

namespace velk::commands {
namespace {

using test::read_text;
using test::shell_quote;

// Runs the real velk binary in a tmux pane and drives it with keystrokes. Each test is skipped
// when /usr/bin/tmux is absent.
class RealmTerminal : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
    }
    // The fakes directory comes first on PATH, before /usr/bin and /bin. The fakes write to
    // fake.log, which is read later from the pane's directory, and --velk-dir points velk at the
    // temporary vault.
    void run_velk(const std::string& args) {
        pane.run("PATH=" + shell_quote(std::string(VELK_FAKES_DIR) + ":/usr/bin:/bin") + " VELK_FAKE_LOG=fake.log " +
                 shell_quote(VELK_BINARY) + " --velk-dir " + shell_quote(vault.path().string()) + " " + args);
    }
    std::filesystem::path root() const { return asgard::store::root_dir(vault.path()); }
    test::TempDir vault;
    test::TmuxPane pane;
};

TEST_F(RealmTerminal, ProfileCreateWalksTheWizardAndBindsTheRealm) {
    run_velk("profile create");
    // Waits until the prompt is on screen, types any text, then presses Enter. An empty text
    // simply accepts the current choice or default.
    auto answer = [&](const std::string& prompt, const std::string& text) {
        ASSERT_TRUE(pane.shows(prompt)) << pane.screen();
        if (!text.empty()) pane.type(text);
        pane.keys({"Enter"});
    };
    answer("Realm name:", "asgard");
    // The reserved name is refused and the same question is asked again; " work " is then trimmed
    // to "work".
    ASSERT_TRUE(pane.shows("! `asgard` is reserved as the realm name")) << pane.screen();
    answer("Realm name:", " work ");
    answer("Description (optional):", "Day job");
    answer("KEY=VALUE:", "EDITOR=vim");
    // Waits for the echo of the accepted line; the bare Enter that follows ends the variables
    // section.
    ASSERT_TRUE(pane.shows("KEY=VALUE: EDITOR=vim")) << pane.screen();
    pane.keys({"Enter"});
    answer("> Pick from installed warriors", "");
    ASSERT_TRUE(pane.shows("> 7-Zip File Manager")) << pane.screen();
    // Typing filters the app list, leaving Visual Studio Code selected.
    pane.type("vsc");
    answer("> Visual Studio Code", "");
    answer("> normal", "");
    answer("> None (let OS decide)", "");
    // Keys typed before the next question is up may reach the terminal
    // before it is raw: wait for it, as a user would.
    ASSERT_TRUE(pane.shows("> Pick from installed warriors")) << pane.screen();
    // Two Downs move from the first item to Cancel, the third item, which ends the apps section.
    pane.keys({"Down", "Down"});
    answer("> Cancel", "");
    answer("VS Code workspace path (blank to skip):", "");
    answer("url:", "https://www.github.com/me");
    answer("label [github.com]:", "");
    ASSERT_TRUE(pane.shows("label: github.com")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("  ✓  realm work forged in Asgard")) << pane.screen();
    ASSERT_TRUE(pane.shows("  ·  ⚒ warriors   1"));
    // The bare Enter accepts the default answer, yes, so the realm is bound right away.
    answer("Activate it now? [Y/n]", "");
    ASSERT_TRUE(pane.shows("  ✓  realm work bound")) << pane.screen();
    EXPECT_EQ(pane.wait_status(), 0) << pane.screen();
    EXPECT_TRUE(pane.terminal_restored());

    const auto profile = asgard::store::load_profile(root(), "work");
    EXPECT_EQ(profile.env, (asgard::EnvMap{{"EDITOR", "vim"}}));
    ASSERT_EQ(profile.startup_apps.size(), 1u);
    // The chosen installed app is stored as its shell:AppsFolder command, and binding started it
    // through the fake explorer.exe.
    EXPECT_EQ(profile.startup_apps[0].command, "shell:AppsFolder\\Microsoft.VisualStudioCode");
    EXPECT_EQ(asgard::store::load_state(root()).active_profile, "work");
    const std::string log = read_text(pane.dir() / "fake.log");
    EXPECT_NE(log.find("explorer.exe shell:AppsFolder\\Microsoft.VisualStudioCode\n"), std::string::npos) << log;
}

TEST_F(RealmTerminal, ProfileEditChangesTheRealmAndSavesIt) {
    // Seeds a realm with one app that has a layout, written straight to the profile file.
    test::write_text(asgard::store::profile_path(root(), "work"),
                     "name: work\nstartup_apps:\n  - name: code\n    command: code.exe\n    layout: SnapLeft\n");
    run_velk("profile edit work");
    ASSERT_TRUE(pane.shows("1.  code  code.exe  [SnapLeft]")) << pane.screen();
    ASSERT_TRUE(pane.shows("> Add startup app"));
    // Two Downs and Enter open the variable entry, where B=two is added.
    pane.keys({"Down", "Down", "Enter"});
    ASSERT_TRUE(pane.shows("KEY=VALUE:")) << pane.screen();
    pane.type("B=two");
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("B = two")) << pane.screen();
    for (int i = 0; i < 6; ++i) pane.keys({"Down"});
    ASSERT_TRUE(pane.shows("> Remove a startup app")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("> (cancel)")) << pane.screen();
    // Up from "(cancel)" reaches the only app, code, and removing it leaves no warriors.
    pane.keys({"Up", "Enter"});
    ASSERT_TRUE(pane.shows("⚒ warriors  (none)")) << pane.screen();
    for (int i = 0; i < 9; ++i) pane.keys({"Down"});
    ASSERT_TRUE(pane.shows("> Save & exit")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("  ✓  realm work saved")) << pane.screen();
    EXPECT_EQ(pane.wait_status(), 0);
    EXPECT_TRUE(pane.terminal_restored());
    // The saved file holds the new variable and no startup apps, so the removed app's layout is
    // gone with it.
    EXPECT_EQ(read_text(asgard::store::profile_path(root(), "work")), "name: work\nenv:\n  B: two\n");
}

}  // namespace
}  // namespace velk::commands
