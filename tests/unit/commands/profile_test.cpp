/*
 * Tests the profile and current commands against profile folders written straight into the asgard
 * store under a temporary velk directory. run_profile_command_with takes a ScriptedPrompter and an
 * interactive flag in place of a terminal, so each test chooses whether confirmations and wizards
 * may run and scripts their answers. Outcomes are read back from the store: the profile files, the
 * saved state with its active profile, and what the commands print to stdout and stderr. The
 * current-command tests write or save a state file and check how a bound realm and recent entries
 * are reported.
 */
#include "commands/profile.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/bundle.hpp"
#include "asgard/store.hpp"
#include "support/test_support.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace stdfs = std::filesystem;

CommandContext context(const std::filesystem::path& dir) { return CommandContext{{}, dir}; }

// Writes root/<name>/profile.yaml directly, so the folder name and the name inside the YAML can
// differ.
void put_profile(const std::filesystem::path& velk_dir, const std::string& name, const std::string& yaml) {
    test::write_text(asgard::store::root_dir(velk_dir) / name / "profile.yaml", yaml);
}

// With no store at all, the JSON form reports a null active profile and an empty list. The inner
// scope ends the first capture before the text run starts its own.
TEST(ProfileCommand, ListWithoutStore) {
    test::TempDir dir;
    ui::ScriptedPrompter prompter;
    {
        ui::TestStreams streams;
        run_profile_command_with(context(dir.path()), {cli::ProfileListArgs{true}}, prompter, false);
        EXPECT_EQ(streams.out(), "{\n  \"active\": null,\n  \"profiles\": []\n}\n");
    }
    ui::TestStreams streams;
    run_profile_command_with(context(dir.path()), {cli::ProfileListArgs{false}}, prompter, false);
    EXPECT_THAT(streams.out(), HasSubstr("  ○  no realms forged yet — run velk asgard to forge one\n\n"));
}

// The unreadable YAML is left out silently, with nothing printed to stderr. ● marks the profile
// bound in the saved state and ○ the others. ⚒ and ⌒ count apps and URLs, ◇ appears when a
// workspace is set, and the description follows.
TEST(ProfileCommand, ListSkipsUnreadableProfilesAndMarksTheBoundOne) {
    test::TempDir dir;
    put_profile(dir.path(), "work", "name: work\ndescription: Day job\nbrowser_urls: [a, b]\n");
    put_profile(dir.path(), "broken", "name: [\n");
    put_profile(dir.path(), "dev", "name: dev\nvscode_workspace: x\n");
    asgard::AsgardState state;
    state.bind("work", time::now());
    asgard::store::save_state(asgard::store::root_dir(dir.path()), state);
    ui::ScriptedPrompter prompter;
    ui::TestStreams streams;
    run_profile_command_with(context(dir.path()), {cli::ProfileListArgs{false}}, prompter, false);
    EXPECT_THAT(streams.out(), HasSubstr("\n  ○ dev                 ⚒:0 ⌒:0 ◇\n"
                                         "  ● work                ⚒:0 ⌒:2  Day job\n"));
    EXPECT_THAT(streams.out(), Not(HasSubstr("broken")));
    EXPECT_EQ(streams.err(), "");
}

// On a terminal without force, the command asks with a default of no, and declining keeps the
// profile. When not interactive, it deletes without asking: the prompter has no answers, so any
// question would fail. A forced delete of the now-missing profile fails even on a terminal.
TEST(ProfileCommand, DeleteAsksOnlyOnATerminalWithoutForce) {
    test::TempDir dir;
    const auto root = asgard::store::root_dir(dir.path());
    put_profile(dir.path(), "work", "name: work\n");
    {
        ui::ScriptedPrompter prompter;
        prompter.answer_confirm(false);
        ui::TestStreams streams;
        run_profile_command_with(context(dir.path()), {cli::ProfileDeleteArgs{"work", false}}, prompter, true);
        EXPECT_EQ(streams.out(), "· cancelled\n");
        ASSERT_EQ(prompter.prompts().size(), 1u);
        EXPECT_EQ(prompter.prompts()[0].prompt, "delete profile `work`?");
        EXPECT_EQ(prompter.prompts()[0].default_yes, false);
        EXPECT_TRUE(asgard::store::profile_exists(root, "work"));
    }
    {
        ui::ScriptedPrompter prompter;  // no answers: asking would fail
        ui::TestStreams streams;
        run_profile_command_with(context(dir.path()), {cli::ProfileDeleteArgs{"work", false}}, prompter, false);
        EXPECT_EQ(streams.out(), "  ✓  realm work dissolved\n");
        EXPECT_FALSE(asgard::store::profile_exists(root, "work"));
    }
    ui::ScriptedPrompter prompter;
    EXPECT_EQ(test::error_of([&] {
                  run_profile_command_with(context(dir.path()), {cli::ProfileDeleteArgs{"work", true}}, prompter,
                                           true);
              }),
              "profile `work` not found");
}

// Answers that leave every section of the wizard after its name empty.
void skip_sections(ui::ScriptedPrompter& prompter) {
    // The number and kind of these answers must match the wizard's prompts exactly, because the
    // create test requires the prompter to be exhausted.
    prompter.answer_text("").answer_text("").answer_select(2).answer_text("").answer_text("");
}

// Without a terminal, create fails before asking anything. The name " work " is trimmed to work.
// Declining "Activate it now?" leaves no active profile.
TEST(ProfileCommand, CreateNeedsATerminalThenForgesAndMayBind) {
    test::TempDir dir;
    const auto root = asgard::store::root_dir(dir.path());
    {
        ui::ScriptedPrompter prompter;
        EXPECT_EQ(test::error_of([&] {
                      run_profile_command_with(context(dir.path()), {cli::ProfileCreateArgs{"work"}}, prompter, false);
                  }),
                  "`velk profile create` requires a TTY; pre-author a YAML and use `velk profile import`");
        EXPECT_TRUE(prompter.asked().empty());
    }
    {
        ui::ScriptedPrompter prompter;
        skip_sections(prompter);
        prompter.answer_confirm(false);
        ui::TestStreams streams;
        run_profile_command_with(context(dir.path()), {cli::ProfileCreateArgs{" work "}}, prompter, true);
        EXPECT_TRUE(prompter.exhausted());
        EXPECT_EQ(prompter.prompts().back().prompt, "Activate it now?");
        EXPECT_EQ(prompter.prompts().back().default_yes, true);
        EXPECT_EQ(asgard::store::load_profile(root, "work"), asgard::Profile{.name = "work"});
        EXPECT_EQ(asgard::store::load_state(root).active_profile, std::nullopt);
        EXPECT_THAT(streams.out(), HasSubstr("  ✓  realm work forged in Asgard\n"));
        EXPECT_THAT(streams.out(), Not(HasSubstr("bound")));
    }
    ui::ScriptedPrompter prompter;
    // With no name given, the wizard asks for one. The taken name "work" draws a warning and a
    // second prompt, and "dev" is accepted and then bound.
    prompter.answer_text("work").answer_text("dev");
    skip_sections(prompter);
    prompter.answer_confirm(true);
    ui::TestStreams streams;
    run_profile_command_with(context(dir.path()), {cli::ProfileCreateArgs{}}, prompter, true);
    EXPECT_EQ(asgard::store::load_state(root).active_profile, "dev");
    EXPECT_THAT(streams.out(), HasSubstr("  ! `work` is already a realm — choose another rune\n"));
    EXPECT_THAT(streams.out(), HasSubstr("\n  ✓  realm dev bound\n"));
    EXPECT_EQ(streams.err(), "");
}

// The profile's existence is checked first, so "ghost" fails as not found even without a terminal,
// while an existing profile fails only on the TTY requirement.
TEST(ProfileCommand, EditFindsTheRealmBeforeAskingForATerminal) {
    test::TempDir dir;
    const auto root = asgard::store::root_dir(dir.path());
    ui::ScriptedPrompter none;
    auto edit = [&](const std::string& name, ui::Prompter& prompter, bool interactive) {
        return test::error_of([&] {
            run_profile_command_with(context(dir.path()), {cli::ProfileEditArgs{name}}, prompter, interactive);
        });
    };
    EXPECT_EQ(edit("ghost", none, false), "profile `ghost` not found");
    put_profile(dir.path(), "work", "name: work\n");
    EXPECT_EQ(edit("work", none, false), "`velk profile edit` requires a TTY");

    // A folder copied by hand still names the realm it came from.
    put_profile(dir.path(), "work2", "name: work\n");
    ui::ScriptedPrompter prompter;
    // In the editor's main menu, 3 is "Edit description" and 9 is "Save & exit". The change goes
    // into work2 and leaves work as it was.
    prompter.answer_select(3).answer_text("copied").answer_select(9);
    ui::TestStreams streams;
    EXPECT_EQ(edit("work2", prompter, true), "(no error)");
    EXPECT_EQ(test::read_text(root / "work" / "profile.yaml"), "name: work\n");
    EXPECT_EQ(asgard::store::load_profile(root, "work2"), (asgard::Profile{.name = "work", .description = "copied"}));
}

TEST(ProfileCommand, ImportChecksTheNameAfterUnpackingAndKeepsWhatItUnpacked) {
    test::TempDir dir;
    const auto source = dir / "source";
    const std::pair<std::string, std::string> cases[] = {
        {"work", "archive directory `work` doesn't match profile name `Work` in YAML"},
        {"my work", "profile name may contain only letters, digits, '-' and '_' (no spaces)"},
    };
    for (const auto& [folder, message] : cases) {
        test::write_text(source / folder / "profile.yaml", "name: Work\n");
        asgard::export_profile_bundle(dir / "b.tar.gz", folder, source / folder);
        ui::ScriptedPrompter prompter;
        ui::TestStreams streams;
        EXPECT_EQ(test::error_of([&] {
                      run_profile_command_with(context(dir / "velk"), {cli::ProfileImportArgs{dir / "b.tar.gz", false}},
                                               prompter, false);
                  }),
                  message);
        EXPECT_TRUE(stdfs::exists(dir / "velk" / "asgard" / folder / "profile.yaml"));
    }
    test::write_text(source / "ok" / "profile.yaml", "name: ok\n");
    asgard::export_profile_bundle(dir / "b.tar.gz", "ok", source / "ok");
    ui::ScriptedPrompter prompter;
    ui::TestStreams streams;
    run_profile_command_with(context(dir / "velk"), {cli::ProfileImportArgs{dir / "b.tar.gz", false}}, prompter, false);
    EXPECT_EQ(streams.out(), "  ✓  realm ok imported\n");
}

// ".." is treated as an unknown profile name, not as a path, and no bundle is written. An output
// path in a folder that does not exist fails with the system's message and does not create that
// folder.
TEST(ProfileCommand, ExportNeedsTheProfileAndAnExistingFolder) {
    test::TempDir dir;
    put_profile(dir.path(), "work", "name: work\n");
    ui::ScriptedPrompter prompter;
    auto run = [&](std::string name, std::filesystem::path out) {
        run_profile_command_with(context(dir.path()), {cli::ProfileExportArgs{name, out}}, prompter, false);
    };
    EXPECT_EQ(test::error_of([&] { run("nope", dir / "x.tar.gz"); }), "profile `nope` not found");
    EXPECT_EQ(test::error_of([&] { run("..", dir / "x.tar.gz"); }), "profile `..` not found");
    EXPECT_FALSE(stdfs::exists(dir / "x.tar.gz"));
    EXPECT_THAT(test::error_of([&] { run("work", dir / "missing" / "x.tar.gz"); }),
                HasSubstr("No such file or directory"));
    EXPECT_FALSE(stdfs::exists(dir / "missing"));
    ui::TestStreams streams;
    run("work", dir / "x.tar.gz");
    EXPECT_EQ(streams.out(), "  ✓  realm work bundled to " + (dir / "x.tar.gz").string() + "\n");
}

// The state names work as active but gives no activation time, so no realm is reported bound. The
// first recent entry, work, is hidden all the same, and only dev is listed, with its age in whole
// days.
TEST(CurrentCommand, NameWithoutTimeIsNotBoundButHidesTheFirstRecentEntry) {
    test::TempDir dir;
    test::write_text(asgard::store::root_dir(dir.path()) / ".state.json",
                     R"({"active_profile": "work", "recent": [{"name": "work", "activated_at": "2020-01-01T00:00:00Z"},
                         {"name": "dev", "activated_at": "2020-01-01T00:00:00Z"}]})");
    ui::TestStreams streams;
    run_current_command(context(dir.path()), {false});
    EXPECT_THAT(streams.out(), HasSubstr("  ○  no realm bound\n"));
    EXPECT_THAT(streams.out(), ::testing::ContainsRegex("  ·  recent   dev \\([0-9]+d ago\\)\n\n$"));
    EXPECT_THAT(streams.out(), Not(HasSubstr("work")));
}

// A bound name whose profile folder is gone is still reported, with its age in days and the stored
// RFC 3339 time.
TEST(CurrentCommand, BoundRealmWhoseProfileIsGone) {
    test::TempDir dir;
    asgard::AsgardState state;
    state.bind("gone", time::parse_rfc3339("2020-01-01T00:00:00Z"));
    asgard::store::save_state(asgard::store::root_dir(dir.path()), state);
    ui::TestStreams streams;
    run_current_command(context(dir.path()), {false});
    EXPECT_THAT(streams.out(), ::testing::ContainsRegex("  ●  realm    gone\n  ·  bound    [0-9]+d ago \\(2020-01-01T00:00:00Z\\)\n\n$"));
}

}  // namespace
}  // namespace velk::commands
