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

TEST(RealmTerminal, ProfileCreateWalksTheWizardAndBindsTheRealm) {
    if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
    test::TempDir vault;
    test::TmuxPane pane;
    pane.run("PATH=" + shell_quote(std::string(VELK_FAKES_DIR) + ":/usr/bin:/bin") + " VELK_FAKE_LOG=fake.log " +
             shell_quote(VELK_BINARY) + " --velk-dir " + shell_quote(vault.path().string()) + " profile create");
    auto answer = [&](const std::string& prompt, const std::string& text) {
        ASSERT_TRUE(pane.shows(prompt)) << pane.screen();
        if (!text.empty()) pane.type(text);
        pane.keys({"Enter"});
    };
    answer("Realm name:", "asgard");
    ASSERT_TRUE(pane.shows("! `asgard` is reserved as the realm name")) << pane.screen();
    answer("Realm name:", " work ");
    answer("Description (optional):", "Day job");
    answer("KEY=VALUE:", "EDITOR=vim");
    ASSERT_TRUE(pane.shows("KEY=VALUE: EDITOR=vim")) << pane.screen();
    pane.keys({"Enter"});
    answer("> Pick from installed warriors", "");
    ASSERT_TRUE(pane.shows("> 7-Zip File Manager")) << pane.screen();
    pane.type("vsc");
    answer("> Visual Studio Code", "");
    answer("> normal", "");
    answer("> None (let OS decide)", "");
    pane.keys({"Down", "Down"});
    answer("> Cancel", "");
    answer("VS Code workspace path (blank to skip):", "");
    answer("url:", "https://www.github.com/me");
    answer("label [github.com]:", "");
    ASSERT_TRUE(pane.shows("label: github.com")) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows("  ✓  realm work forged in Asgard")) << pane.screen();
    ASSERT_TRUE(pane.shows("  ·  ⚒ warriors   1"));
    answer("Activate it now? [Y/n]", "");
    ASSERT_TRUE(pane.shows("  ✓  realm work bound")) << pane.screen();
    EXPECT_EQ(pane.wait_status(), 0) << pane.screen();
    EXPECT_TRUE(pane.terminal_restored());

    const auto root = asgard::store::root_dir(vault.path());
    const auto profile = asgard::store::load_profile(root, "work");
    EXPECT_EQ(profile.env, (asgard::EnvMap{{"EDITOR", "vim"}}));
    ASSERT_EQ(profile.startup_apps.size(), 1u);
    EXPECT_EQ(profile.startup_apps[0].command, "shell:AppsFolder\\Microsoft.VisualStudioCode");
    EXPECT_EQ(asgard::store::load_state(root).active_profile, "work");
    const std::string log = read_text(pane.dir() / "fake.log");
    EXPECT_NE(log.find("explorer.exe shell:AppsFolder\\Microsoft.VisualStudioCode\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace velk::commands
