/*
 * Tests the interactive profile wizard by scripting every prompt answer in advance and then
 * checking the returned profile, the file saved in the store and the text printed. Each test
 * builds a WizardKit and queues text and select answers in the exact order the wizard asks for
 * them: name, description, variables, startup apps, workspace and URLs. It then calls
 * create_profile_wizard with an optional preset name. A ui::TestStreams must exist before the
 * wizard runs so that its output is captured, and prompter.exhausted() confirms that the wizard
 * used every scripted answer.
 */
#include "commands/profile_wizard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/store.hpp"
#include "support/scripted_windows.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using ::testing::HasSubstr;

// Indices in the startup-app menu: 1 takes the typed-command route and 2 cancels, which ends the
// apps section.
constexpr std::size_t k_typed = 1, k_cancel = 2;

// Builds a fresh velk directory, a scripted user, a scripted desktop and an app cache for each
// test; io() builds the RealmIo the wizard receives from these members.
struct WizardKit {
    test::TempDir dir;
    ui::ScriptedPrompter prompter;
    test::ScriptedWindows windows;
    asgard::StartAppCache cache;

    RealmIo io() { return RealmIo{prompter, windows, cache}; }
    std::filesystem::path root() const { return asgard::store::root_dir(dir.path()); }
    // Saves a profile that has only a name, so that a later name can collide with it.
    void existing(const std::string& name) { asgard::store::save_profile(root(), asgard::Profile{.name = name}); }
    // Every section left at once: no description, variables, apps, workspace or URLs.
    void empty_sections() {
        // In order: blank description, blank line ending the variables, cancel in the apps menu,
        // blank workspace, blank URL.
        prompter.answer_text("").answer_text("").answer_select(k_cancel).answer_text("").answer_text("");
    }
};

TEST(ProfileWizard, RejectedNamesAskAgainAndTheNameIsTrimmed) {
    WizardKit kit;
    kit.existing("work");
    // "AsGaRd" is refused case-insensitively, "has space" breaks the character rule, " work " is
    // trimmed before it meets the saved realm, and "  dev  " is trimmed and accepted.
    kit.prompter.answer_text("AsGaRd").answer_text("has space").answer_text(" work ").answer_text("  dev  ");
    kit.empty_sections();
    ui::TestStreams streams;
    const auto profile = create_profile_wizard(kit.io(), kit.dir.path(), std::nullopt);
    EXPECT_EQ(profile.name, "dev");
    EXPECT_EQ(asgard::store::load_profile(kit.root(), "dev"), profile);
    EXPECT_THAT(streams.out(),
                HasSubstr("  ! `asgard` is reserved as the realm name and cannot be used for a profile\n"
                          "  ! profile name may contain only letters, digits, '-' and '_' (no spaces)\n"
                          "  ! `work` is already a realm — choose another rune\n"));
    EXPECT_EQ(kit.prompter.asked()[0], "Realm name");
    // An empty name is not accepted by the prompt itself, so the wizard's own checks only see
    // typed names.
    EXPECT_FALSE(kit.prompter.prompts()[0].allow_empty);
    EXPECT_TRUE(kit.prompter.exhausted());
}

// A preset name fails with an error instead of asking again, and its collision message differs
// from the interactive one.
TEST(ProfileWizard, PresetNames) {
    struct Case {
        std::string preset;
        std::string error;  // empty: accepted
    } cases[] = {
        {"work", "realm `work` already exists in Asgard"},
        {" work\t", "realm `work` already exists in Asgard"},
        {"ASGARD", "`asgard` is reserved as the realm name and cannot be used for a profile"},
        {"a/b", "profile name may contain only letters, digits, '-' and '_' (no spaces)"},
        {"   ", "profile name cannot be empty"},
        {" fresh ", ""},
    };
    for (const auto& c : cases) {
        WizardKit kit;
        kit.existing("work");
        ui::TestStreams streams;
        if (c.error.empty()) {
            kit.empty_sections();
            EXPECT_EQ(create_profile_wizard(kit.io(), kit.dir.path(), c.preset).name, "fresh");
            EXPECT_TRUE(asgard::store::profile_exists(kit.root(), "fresh"));
        } else {
            EXPECT_EQ(test::error_of([&] { create_profile_wizard(kit.io(), kit.dir.path(), c.preset); }), c.error)
                << c.preset;
            // A rejected preset stops the wizard before any question is asked, and only the
            // existing realm stays in the store.
            EXPECT_TRUE(kit.prompter.asked().empty()) << c.preset;
            EXPECT_EQ(asgard::store::list_profiles(kit.root()), std::vector<std::string>{"work"});
        }
    }
}

TEST(ProfileWizard, WholeRealmAndSummary) {
    WizardKit kit;
    kit.prompter.answer_text("work").answer_text("Day job");
    // "nothing" and "=x" are rejected, each with a warning. " B = two  " trims only the key, so
    // the value keeps " two  ". "A=2" replaces the earlier A=1, and the blank line ends the
    // section.
    kit.prompter.answer_text("A=1").answer_text("nothing").answer_text("=x").answer_text(" B = two  ").answer_text("A=2")
        .answer_text("");
    // Typed app: command, blank label (accepts the proposed "app"), args "-v", blank cwd, state 0
    // (normal), layout 0 (none), then cancel to end the apps.
    kit.prompter.answer_select(k_typed)
        .answer_text("C:\\Tools\\app.exe")
        .answer_text("")
        .answer_text("-v")
        .answer_text("")
        .answer_select(0)
        .answer_select(0)
        .answer_select(k_cancel);
    kit.prompter.answer_text("C:\\src\\work.code-workspace");
    // The blank label accepts the proposed "github.com", and the last blank URL ends the section.
    kit.prompter.answer_text("https://github.com/me").answer_text("").answer_text("");
    ui::TestStreams streams;
    const auto profile = create_profile_wizard(kit.io(), kit.dir.path(), std::nullopt);
    EXPECT_TRUE(kit.prompter.exhausted());

    asgard::Profile want{.name = "work",
                         .description = "Day job",
                         .env = {{"A", "2"}, {"B", " two  "}},
                         .startup_apps = {{"app", "C:\\Tools\\app.exe", {"-v"}, std::nullopt,
                                           asgard::WindowState::normal, std::nullopt}},
                         .vscode_workspace = "C:\\src\\work.code-workspace",
                         .browser_urls = {{"github.com", "https://github.com/me"}}};
    EXPECT_EQ(profile, want);
    EXPECT_EQ(asgard::store::load_profile(kit.root(), "work"), want);

    const std::string out = streams.out();
    EXPECT_THAT(out, HasSubstr("\n  ᚨ  ASGARD — forge a new realm\n  ──────"));
    EXPECT_THAT(out, HasSubstr("\n  ᚱ  Runes — environment variables\n"
                               "  carve KEY=VALUE one at a time — blank line to finish\n"
                               "    ! expected `KEY=VALUE`\n"
                               "    ! expected `KEY=VALUE`\n"
                               "\n  ⚒  Warriors — startup apps\n"
                               "  summon the warriors that ride out at activation\n"
                               "\n  ◇  Forge — VS Code workspace\n"
                               "\n  ⌒  Ravens — browser URLs\n"
                               "  send ravens to these URLs on activation — blank URL to finish\n"));
    // Each "─" is several UTF-8 bytes, so the 58-cell rule is built by repeated appends rather
    // than std::string(count, char).
    const std::string rule = [] {
        std::string r;
        for (int i = 0; i < 58; ++i) r += "─";
        return r;
    }();
    // The summary lists the description, then the counts of runes, warriors and ravens, then
    // whether a workspace is linked, and ends with the saved path and a blank line.
    const std::string summary = "\n  ✓  realm work forged in Asgard\n  " + rule +
                                "\n"
                                "  ·  Day job\n"
                                "  ·  ᚱ runes      2\n"
                                "  ·  ⚒ warriors   1\n"
                                "  ·  ⌒ ravens     1\n"
                                "  ·  ◇ vscode     linked\n  " +
                                rule + "\n  →  scribed at " +
                                asgard::store::profile_path(kit.root(), "work").string() + "\n\n";
    ASSERT_GE(out.size(), summary.size());
    // Compares only the tail, because the summary is the last thing printed.
    EXPECT_EQ(out.substr(out.size() - summary.size()), summary);
}

TEST(ProfileWizard, SummaryWithoutDescriptionOrWorkspace) {
    WizardKit kit;
    kit.prompter.answer_text("bare");
    kit.empty_sections();
    ui::TestStreams streams;
    create_profile_wizard(kit.io(), kit.dir.path(), std::nullopt);
    EXPECT_THAT(streams.out(), HasSubstr("forged in Asgard\n"));
    // With no workspace, the vscode line is left out, so the rule follows the ravens line
    // directly.
    EXPECT_THAT(streams.out(), HasSubstr("  ·  ⌒ ravens     0\n  ─"));
    EXPECT_THAT(streams.out(), ::testing::Not(HasSubstr("vscode")));
    // With no description, no empty "  ·  " line is printed.
    EXPECT_THAT(streams.out(), ::testing::Not(HasSubstr("  ·  \n")));
}

TEST(ProfileWizard, APromptFailureWritesNothing) {
    WizardKit kit;
    // The prompter throws at the prompt after "A=1", in the middle of the variables section.
    kit.prompter.answer_text("work").answer_text("").answer_text("A=1").fail_with("not a terminal");
    ui::TestStreams streams;
    EXPECT_EQ(test::error_of([&] { create_profile_wizard(kit.io(), kit.dir.path(), std::nullopt); }), "not a terminal");
    // The failure propagates with its own message, and the store directory is never created, so
    // answers given before it are not saved.
    EXPECT_FALSE(std::filesystem::exists(kit.root()));
}

}  // namespace
}  // namespace velk::commands
