/*
 * Tests the activate command in two parts. The first renders an ActivationReport as text sections
 * and as JSON with sorted keys. The second is the flow through the realm selector, run against a
 * store in a temporary folder. The test plays the selector screen, and a scripted prompter answers
 * the wizard. Each run reports the command's error chain, so an empty result means success. The
 * store's own load and list functions check what the command left behind.
 */
#include "commands/activate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/store.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"
#include "ui/prompt.hpp"
#include "ui/streams.hpp"
#include "utils/time.hpp"

namespace velk::commands {
namespace {

using asgard::ActivationReport;

// The report is rendered while streams is alive, and whatever reached the ui's out stream is
// returned.
std::string rendered(const ActivationReport& report) {
    ui::TestStreams streams;
    render_activation_report(report);
    return streams.out();
}

// The rule line is 54 box-drawing characters, built once and spliced into every expected text.
const std::string k_rule = [] {
    std::string rule;
    for (int i = 0; i < 54; ++i) rule += "─";
    return rule;
}();

// The report holds the profile, started targets, failures, applied layouts and failed layouts.
// Started targets are grouped by their prefix, which is then dropped, and an unprefixed target
// lands with the warriors. Failed layouts are shown as "layout: NAME". The shattered count covers
// both failure lists: 1 + 1 = 2.
TEST(ActivationReport, TextSections) {
    ActivationReport report{"work",
                            {"vscode: C:\\w.code-workspace", "app: Terminal", "url: Docs (https://d)", "other"},
                            {{"app: Ghost", "failed to launch app `Ghost`"}},
                            {"Terminal (pid)"},
                            {{"Editor", "window not found after 30s"}}};
    EXPECT_EQ(rendered(report), "\n"
                                "  ✓  realm work bound\n"
                                "  " + k_rule + "\n"
                                "  ·  ⚒ warriors  (2)\n"
                                "      → Terminal\n"
                                "      → other\n"
                                "  ·  ⌒ ravens    (1)\n"
                                "      → Docs (https://d)\n"
                                "  ·  ◇ vscode    (1)\n"
                                "      → C:\\w.code-workspace\n"
                                "  ·  ⊞ layouts   (1)\n"
                                "      → Terminal (pid)\n"
                                "\n"
                                "  ✗  shattered    (2)\n"
                                "      ✗ app: Ghost — failed to launch app `Ghost`\n"
                                "      ✗ layout: Editor — window not found after 30s\n"
                                "\n");
}

// A report with nothing in it gets the quiet line. A report with only failures has no sections
// before the shattered block.
TEST(ActivationReport, QuietAndOnlyFailed) {
    EXPECT_EQ(rendered(ActivationReport{"calm"}),
              "\n  ✓  realm calm bound\n  " + k_rule +
                  "\n  ·  the realm is bound, but quiet — no warriors, ravens, or workspace declared\n\n");
    ActivationReport failed{"x", {}, {{"url: a (b)", "failed to open URL `b`"}}};
    EXPECT_EQ(rendered(failed), "\n  ✓  realm x bound\n  " + k_rule +
                                    "\n\n  ✗  shattered    (1)\n      ✗ url: a (b) — failed to open URL `b`\n\n");
}

// Every key is always present, sorted by name, with an empty list written as []. The layout
// failure list is part of the JSON too.
TEST(ActivationReport, JsonHasSortedKeysAndEmptyArrays) {
    EXPECT_EQ(activation_report_json(ActivationReport{"work"}),
              "{\n  \"failed\": [],\n  \"layout_applied\": [],\n  \"layout_failed\": [],\n"
              "  \"profile\": \"work\",\n  \"started\": []\n}\n");
    ActivationReport report{"w", {"app: a"}, {{"app: b", "e"}}, {"a (pid)"}, {}};
    EXPECT_EQ(activation_report_json(report),
              "{\n  \"failed\": [\n    {\n      \"error\": \"e\",\n      \"target\": \"app: b\"\n    }\n  ],\n"
              "  \"layout_applied\": [\n    \"a (pid)\"\n  ],\n  \"layout_failed\": [],\n"
              "  \"profile\": \"w\",\n  \"started\": [\n    \"app: a\"\n  ]\n}\n");
}

// A store of realms for the selector's way through the command; the selector
// itself is played by the test.
class SelectorFlow : public ::testing::Test {
protected:
    std::filesystem::path root() const { return asgard::store::root_dir(dir.path()); }
    void realm(const std::string& folder, const std::string& yaml) {
        test::write_text(root() / folder / "profile.yaml", yaml);
    }
    // Runs the command; the selector records what it was shown and chooses `action`.
    std::vector<std::string> run(cli::ActivateArgs args, std::optional<AsgardAction> action, bool interactive = true) {
        SelectorSeams seams{prompter, interactive, [&](AsgardScreen screen) {
                                shown = std::move(screen);
                                if (!action) throw std::logic_error("the selector was opened");
                                return *action;
                            }};
        CommandContext ctx;
        ctx.velk_dir = dir.path();
        return test::chain_of([&] { run_activate_command_with(ctx, args, seams); });
    }
    // The wizard's answers for a realm of that name with nothing in it.
    void forge_answers(const std::string& name) {
        // Six answers make one empty realm. A select answer of 2 is the one that stops asking for
        // apps, and the empty texts skip the remaining questions.
        constexpr std::size_t no_more_apps = 2;
        prompter.answer_text(name).answer_text("").answer_text("").answer_select(no_more_apps).answer_text("").answer_text("");
    }
    test::TempDir dir;
    std::optional<AsgardScreen> shown;
    ui::ScriptedPrompter prompter;
    ui::TestStreams streams;
};

// With no name, or the word "asgard" in any case, the command wants the selector. That needs a
// terminal and no --non-interactive, and every case here lacks one or the other. Each run gives
// the same error, with nothing drawn or printed.
TEST_F(SelectorFlow, WithoutATerminalNothingIsDrawn) {
    realm("work", "name: work\n");
    const std::string tty = "interactive selector requires a TTY; pass a profile name or drop --non-interactive";
    struct Case {
        std::optional<std::string> name;
        bool non_interactive;
        bool interactive;
    };
    for (const Case& c : {Case{{}, false, false}, Case{{}, true, true}, Case{"asgard", false, false},
                          Case{"ASGARD", true, true}, Case{"Asgard", true, false}}) {
        EXPECT_THAT(run({c.name, c.non_interactive, false}, std::nullopt, c.interactive), ::testing::ElementsAre(tty))
            << c.name.value_or("(none)");
    }
    EXPECT_FALSE(shown);
    EXPECT_EQ(streams.out(), "");
    EXPECT_EQ(streams.err(), "");
}

TEST_F(SelectorFlow, ANamedRealmNeedsNoTerminal) {
    realm("calm", "name: calm\n");
    // A name binds straight away with no terminal. With JSON on, an empty error chain is all that
    // is checked.
    EXPECT_THAT(run({"calm", true, true}, std::nullopt, false), ::testing::IsEmpty());
    EXPECT_FALSE(shown);
    EXPECT_EQ(asgard::store::load_state(root()).active_profile, "calm");
}

// Realms are listed by folder name. The one with broken YAML is left out, and two folders holding
// the same profile name are both kept. The active realm and the recent list come from the saved
// state, including "gone", which has no folder. Selection, tick, overlay and status start at their
// initial values.
TEST_F(SelectorFlow, TheSelectorIsShownWhatTheStoreHolds) {
    realm("beta", "name: beta\ndescription: b\n");
    realm("alpha", "name: alpha\n");
    realm("broken", "name: [\n");
    realm("alpha-copy", "name: alpha\n");
    asgard::AsgardState state;
    state.bind("gone", time::parse_rfc3339("2026-01-01T00:00:00Z"));
    state.bind("beta", time::parse_rfc3339("2026-01-02T00:00:00Z"));
    asgard::store::save_state(root(), state);

    for (const char* word : {"asgard", "aSgArD"}) {
        shown.reset();
        ASSERT_THAT(run({word, false, false}, AsgardAction{AsgardAction::Kind::Quit, ""}), ::testing::IsEmpty());
        ASSERT_TRUE(shown);
    }
    std::vector<std::pair<std::string, std::string>> folders_and_names;
    for (const auto& p : shown->profiles) folders_and_names.emplace_back(p.folder, p.profile.name);
    EXPECT_EQ(folders_and_names, (std::vector<std::pair<std::string, std::string>>{
                                     {"alpha", "alpha"}, {"alpha-copy", "alpha"}, {"beta", "beta"}}));
    EXPECT_EQ(shown->active, "beta");
    EXPECT_EQ(shown->recent, state.recent);
    EXPECT_EQ(shown->selected, 0u);
    EXPECT_EQ(shown->tick, 0u);
    EXPECT_EQ(shown->overlay, AsgardOverlay::none);
    EXPECT_FALSE(shown->status);
    EXPECT_EQ(streams.out(), "");  // Quit does nothing
}

// Profiles that all fail to load still lead to the selector with an empty list, not to the
// first-realm wizard.
TEST_F(SelectorFlow, AllProfilesFailingStillOpenTheSelector) {
    realm("broken", "name: [\n");
    EXPECT_THAT(run({{}, false, false}, AsgardAction{AsgardAction::Kind::Quit, ""}), ::testing::IsEmpty());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->profiles.empty());
}

// A state file that cannot be parsed is an error before the selector opens.
TEST_F(SelectorFlow, AnUnreadableStateEndsTheCommand) {
    realm("work", "name: work\n");
    test::write_text(asgard::store::state_path(root()), "{ nope");
    EXPECT_FALSE(run({{}, false, false}, AsgardAction{AsgardAction::Kind::Quit, ""}).empty());
    EXPECT_FALSE(shown);
}

// The second unbind finds nothing bound and prints nothing more, so the output is unchanged.
TEST_F(SelectorFlow, UnbindPrintsOnlyWhenARealmWasBound) {
    realm("work", "name: work\n");
    asgard::AsgardState state;
    state.bind("work", time::parse_rfc3339("2026-01-02T00:00:00Z"));
    asgard::store::save_state(root(), state);
    const AsgardAction unbind{AsgardAction::Kind::Unbind, ""};
    EXPECT_THAT(run({{}, false, false}, unbind), ::testing::IsEmpty());
    EXPECT_EQ(streams.out(), "  ✓  realm work unbound\n");
    EXPECT_FALSE(asgard::store::load_state(root()).active_profile);
    EXPECT_THAT(run({{}, false, false}, unbind), ::testing::IsEmpty());
    EXPECT_EQ(streams.out(), "  ✓  realm work unbound\n");
}

// Dissolving by folder removes "work2" and leaves "work" untouched, though both hold a profile
// named "work". Dissolving it again fails with "not found", and the output stays as it was.
TEST_F(SelectorFlow, DissolveActsOnTheFolderItWasLoadedFrom) {
    realm("work", "name: work\ndescription: the real one\n");
    realm("work2", "name: work\n");
    const std::string original = test::read_text(root() / "work" / "profile.yaml");
    EXPECT_THAT(run({{}, false, false}, AsgardAction{AsgardAction::Kind::Dissolve, "work2"}), ::testing::IsEmpty());
    EXPECT_EQ(streams.out(), "  ✓  realm work2 dissolved\n");
    EXPECT_FALSE(std::filesystem::exists(root() / "work2"));
    EXPECT_EQ(test::read_text(root() / "work" / "profile.yaml"), original);

    // A failing dissolve prints nothing.
    EXPECT_THAT(run({{}, false, false}, AsgardAction{AsgardAction::Kind::Dissolve, "work2"}),
                ::testing::ElementsAre("profile `work2` not found"));
    EXPECT_EQ(streams.out(), "  ✓  realm work2 dissolved\n");
}

// Binding "work2" runs that folder's app. The program does not exist, so it shows as a failure in
// the JSON. The state records the profile name "work", not the folder.
TEST_F(SelectorFlow, BindReadsTheChosenFolder) {
    realm("work", "name: work\ndescription: the real one\n");
    realm("work2", "name: work\nstartup_apps: [{name: Ghost, command: velk-no-such-program}]\n");
    EXPECT_THAT(run({{}, false, true}, AsgardAction{AsgardAction::Kind::Bind, "work2"}), ::testing::IsEmpty());
    // Only the copy has the app, and the report is JSON as asked.
    EXPECT_NE(streams.out().find("\"target\": \"app: Ghost\""), std::string::npos) << streams.out();
    EXPECT_EQ(asgard::store::load_state(root()).active_profile, "work");
}

// With an empty store the wizard runs in place of the selector, after the empty-realm banner. The
// last prompt asks whether to bind, defaulting to yes. Answering no leaves the new realm saved but
// unbound. exhausted() shows every scripted answer was used.
TEST_F(SelectorFlow, AnEmptyStoreForgesItsFirstRealm) {
    forge_answers("first");
    prompter.answer_confirm(false);
    EXPECT_THAT(run({{}, false, false}, std::nullopt), ::testing::IsEmpty());
    EXPECT_FALSE(shown);
    EXPECT_TRUE(streams.out().starts_with("\n  ᚨ  ASGARD — the realm stands empty\n  " + k_rule +
                                          "\n  ·  no realms have been forged in this Asgard yet.\n"
                                          "  ·  let's forge your first one — runes, warriors, and all.\n\n"))
        << streams.out();
    ASSERT_FALSE(prompter.prompts().empty());
    const auto& last = prompter.prompts().back();
    EXPECT_EQ(last.prompt, "Bind this realm now?");
    EXPECT_EQ(last.default_yes, true);
    EXPECT_TRUE(prompter.exhausted());
    EXPECT_EQ(asgard::store::list_profiles(root()), std::vector<std::string>{"first"});
    EXPECT_FALSE(asgard::store::load_state(root()).active_profile);
}

// Answering yes binds the new realm, and the JSON switch makes the report come out as JSON.
TEST_F(SelectorFlow, AForgedRealmIsBoundOnYes) {
    forge_answers("first");
    prompter.answer_confirm(true);
    EXPECT_THAT(run({"asgard", false, true}, std::nullopt), ::testing::IsEmpty());
    EXPECT_NE(streams.out().find("{\n  \"failed\": [],"), std::string::npos) << streams.out();
    EXPECT_EQ(asgard::store::load_state(root()).active_profile, "first");
}

// The wizard's second prompt fails, and that error is the command's whole chain. No profile is
// written.
TEST_F(SelectorFlow, AFailingWizardEndsTheCommandWithItsError) {
    prompter.answer_text("first").fail_with("input closed");
    EXPECT_THAT(run({{}, false, false}, std::nullopt), ::testing::ElementsAre("input closed"));
    EXPECT_TRUE(asgard::store::list_profiles(root()).empty());
}

// New from the selector runs the wizard without the empty-store banner. The new realm is bound,
// and the store then holds both folders in name order.
TEST_F(SelectorFlow, NewRunsTheWizardFromTheSelector) {
    realm("work", "name: work\n");
    forge_answers("play");
    prompter.answer_confirm(true);
    EXPECT_THAT(run({{}, false, false}, AsgardAction{AsgardAction::Kind::New, ""}), ::testing::IsEmpty());
    ASSERT_TRUE(shown);
    EXPECT_EQ(streams.out().find("the realm stands empty"), std::string::npos);
    EXPECT_NE(streams.out().find("  ✓  realm play bound\n"), std::string::npos) << streams.out();
    EXPECT_EQ(asgard::store::list_profiles(root()), (std::vector<std::string>{"play", "work"}));
}

TEST_F(SelectorFlow, EditActsOnTheFolderItWasLoadedFrom) {
    realm("work", "name: work\ndescription: the real one\n");
    realm("work2", "name: work\n");
    const std::string original = test::read_text(root() / "work" / "profile.yaml");
    // These are the edit menu's positions for changing the description and for saving. The edit is
    // written back to the "work2" folder only, and its profile name stays "work".
    constexpr std::size_t edit_description = 3, save = 9;
    prompter.answer_select(edit_description).answer_text("the copy").answer_select(save);
    EXPECT_THAT(run({{}, false, false}, AsgardAction{AsgardAction::Kind::Edit, "work2"}), ::testing::IsEmpty());
    EXPECT_TRUE(prompter.exhausted());
    EXPECT_EQ(test::read_text(root() / "work" / "profile.yaml"), original);
    const asgard::Profile copy = asgard::store::load_profile(root(), "work2");
    EXPECT_EQ(copy.name, "work");
    EXPECT_EQ(copy.description, "the copy");
}

}  // namespace
}  // namespace velk::commands
