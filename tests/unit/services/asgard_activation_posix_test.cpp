/*
 * Tests `activate_profile` with scripted windows and a host whose clock moves only when it sleeps,
 * so waits for windows end at once. Profiles are written as YAML into the store's root. Each test
 * checks the returned report and the state saved under that root.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/asgard_service.hpp"
#include "asgard/store.hpp"
#include "support/error_chain.hpp"
#include "support/scripted_windows.hpp"
#include "support/test_support.hpp"
#include "support/test_env.hpp"

namespace velk::asgard {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reports no processes and keeps a simulated clock that only `sleep` advances, so a wait with a
// timeout reaches it without real time passing.
class QuietHost final : public PhaseHost {
public:
    std::chrono::milliseconds clock{0};
    std::vector<platform::ProcessEntry> processes() override { return {}; }
    std::uint32_t own_pid() override { return 1; }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(clock); }
    void sleep(std::chrono::milliseconds pause) override { clock += pause; }
    void show_progress(const std::string&) override {}
    void clear_progress() override {}
};

// Writes a profile's YAML under the store root, in its own folder named by `folder`.
void put_profile(const std::filesystem::path& velk_dir, const std::string& folder, const std::string& yaml) {
    test::write_text(store::root_dir(velk_dir) / folder / "profile.yaml", yaml);
}

TEST(ActivateProfile, MissingProfileLeavesTheStateAlone) {
    test::TempDir dir;
    test::ScriptedWindows windows;
    QuietHost host;
    EXPECT_THAT(test::chain_of([&] { activate_profile(dir.path(), "nope", windows, host); }),
                ElementsAre("profile `nope` not found. Run `velk activate asgard` to create one."));
    // A missing profile fails with one message and writes no state file.
    EXPECT_FALSE(std::filesystem::exists(store::state_path(store::root_dir(dir.path()))));
}

TEST(ActivateProfile, BindsFirstAndCollectsEveryFailure) {
    test::TempDir dir;
    // PATH points at a folder that does not exist, so none of the profile's commands can be found
    // and every launch fails.
    test::ScopedEnv env{{"PATH", (dir / "empty").string()}};
    put_profile(dir.path(), "work",
                "name: Day job\n"
                "vscode_workspace: /w/ws.code-workspace\n"
                "startup_apps:\n"
                "  - {name: Term, command: /nowhere/term.exe, layout: SnapLeft}\n"
                "  - {name: Calc, command: 'shell:AppsFolder\\Calc!App'}\n"
                "browser_urls: ['https://a.example/?x=1&y=2']\n");
    test::ScriptedWindows windows;
    QuietHost host;
    const ActivationReport report = activate_profile(dir.path(), "work", windows, host);
    EXPECT_EQ(report.profile, "Day job");
    EXPECT_THAT(report.started, IsEmpty());
    // Failures come in order: the workspace, then each app, then each URL; a URL's label carries
    // its host and the full address.
    EXPECT_THAT(report.failed,
                ElementsAre(ActivationFailure{"vscode: /w/ws.code-workspace",
                                              "failed to open VS Code workspace `/w/ws.code-workspace`"},
                            ActivationFailure{"app: Term", "failed to launch app `Term`"},
                            ActivationFailure{"app: Calc", "failed to launch app `Calc`"},
                            ActivationFailure{"url: a.example (https://a.example/?x=1&y=2)",
                                              "failed to open URL `https://a.example/?x=1&y=2`"}));
    // Term never shows a window, so placing it gives up after 30 seconds on the simulated clock.
    EXPECT_THAT(report.layout_failed, ElementsAre(ActivationFailure{"Term", "window not found after 30s"}));
    const AsgardState state = store::load_state(store::root_dir(dir.path()));
    // The profile is still recorded as active, and added to the recent list, even though every
    // launch failed.
    EXPECT_EQ(state.active_profile, "Day job");
    ASSERT_EQ(state.recent.size(), 1u);
    EXPECT_EQ(state.recent[0].name, "Day job");
}

}  // namespace
}  // namespace velk::asgard
