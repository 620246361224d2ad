// `velk restore` and `velk rollback` run in the test process against a
// hand-made vault and fake Windows tools.
#include "commands/restore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "commands/rollback.hpp"
#include "model/record_json.hpp"
#include "services/config_service.hpp"
#include "services/history.hpp"
#include "services/platform_service.hpp"
#include "services/storage.hpp"
#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_token_store.hpp"
#include "support/test_env.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using K = PackageManagerKind;
// A fixed id, used both for the per-id history folder and the history line written by seal().
// Tests name this snapshot either by the full id or by its tag "prod".
constexpr const char* k_id = "44444444-4444-4444-8444-444444444444";

// Each test gets fresh temporary home and vault folders, fake package tools, and snapshot parts.
// The constructor fills in those parts and seal() writes them.
struct RestoreRun : ::testing::Test {
    test::FakeBin bin;
    test::TempDir home;
    test::TempDir vault;
    CommandContext ctx{VelkConfig::defaults(), {}};
    PackageSnapshot packages;
    EnvironmentSnapshot env;
    VsCodeExtensionsSnapshot vscode;
    GitConfigSnapshot git;

    RestoreRun() {
        // choco, npm, pwsh and net are replaced by fakes and the system cat is exposed. pip is not
        // provided, so its package always ends up manager_missing.
        for (const char* name : {"choco", "npm", "pwsh", "net"}) bin.fake(name);
        bin.system("cat");
        auto& e = bin.env();
        // The fakes are pointed at recorded tool output, a command log read by log(), and a state
        // file that receives user variables. VELK_FAKE_FAIL_INSTALL makes installing broken-tool
        // fail, which gives the failure seen in the apply tests.
        e.set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
        e.set("VELK_FAKE_LOG", (home / "fake.log").string());
        e.set("VELK_FAKE_PS_STATE", (home / "user-env.txt").string());
        e.set("VELK_FAKE_FAIL_INSTALL", "broken-tool");
        // HOME is set to the temp folder and APPDATA is unset, so nothing under the real user
        // profile is read or written.
        e.set("HOME", home.path().string());
        e.set("APPDATA", std::nullopt);
        ctx.velk_dir = vault.path();
        // Installed already per choco's recording: git. Missing: ripgrep.
        packages.packages = {{"git", "git", "2.43.0", K::chocolatey, "choco install git -y"},
                             {"ripgrep", "ripgrep", "14.1.0", K::chocolatey, "choco install ripgrep -y"},
                             {"broken-tool", "broken-tool", "1.0.0", K::npm, "npm install -g broken-tool"},
                             {"Ünïcode.Pkg", "u", "1", K::npm, "npm install -g unicode-pkg"},
                             {"black", "black", "24.1", K::pip, "pip install black"}};
        // Only EDITOR reaches the user environment. USERPROFILE is reported as "1 machine-defined
        // variable(s) left to this machine" and is not written.
        env.user_variables = {{"EDITOR", "vim", VariableScope::process},
                              {"USERPROFILE", "C:\\Users\\else", VariableScope::process}};
        git.entries = {{"user.name", "Astrid", std::nullopt}};
    }

    // Always writes the vault's current snapshot. With history it also writes a copy in k_id's
    // history folder and appends a history line tagged "prod" with 5 packages. Snapshot lookups by
    // id or tag and rollback need that line.
    void seal(bool with_history = true) {
        storage::save_snapshot(vault.path(), MachineSnapshot{}, env, packages, vscode, git);
        if (!with_history) return;
        storage::save_snapshot(history::snapshot_folder(vault.path(), k_id), MachineSnapshot{}, env, packages, vscode,
                               git);
        history::append_history(vault.path(), {k_id, "2026-01-01T10:00:00+00:00", "FORGE", "11", 5, "prod"});
    }

    // Turns words into restore flags. Unrecognised words are ignored, and with no words the run is
    // a plain dry run.
    cli::RestoreArgs args(std::vector<std::string> flags = {}) {
        cli::RestoreArgs a;
        for (const auto& f : flags) {
            if (f == "apply") a.apply = true;
            if (f == "json") a.json = true;
            if (f == "fail-fast") a.fail_fast = true;
            if (f == "interactive") a.interactive = true;
            if (f == "non-interactive") a.non_interactive = true;
        }
        return a;
    }
    // Returns an empty string when no fake tool ever ran, because the log file is only created
    // when one runs.
    std::string log() const { return stdfs::exists(home / "fake.log") ? test::read_text(home / "fake.log") : ""; }
    // Lists only files starting with "restore-" in vault/logs. It returns an empty list when the
    // folder does not exist, so dry runs can assert that no report was written.
    std::vector<stdfs::path> reports() const {
        std::vector<stdfs::path> out;
        if (!stdfs::exists(vault / "logs")) return out;
        for (const auto& e : stdfs::directory_iterator(vault / "logs")) {
            if (e.path().filename().string().starts_with("restore-")) out.push_back(e.path());
        }
        return out;
    }
};

// The final false means no terminal is available. The check must fail before anything is printed,
// so both streams stay empty.
TEST_F(RestoreRun, InteractiveWithoutATerminalFailsBeforeTheHeading) {
    seal();
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    EXPECT_EQ(test::error_of([&] { run_restore(ctx, args({"interactive"}), prompter, false); }),
              "--interactive requires a TTY; drop the flag or use --only/--skip/--managers instead");
    EXPECT_EQ(io.out(), "");
    EXPECT_EQ(io.err(), "");
}

// Reasons come out in section order, not in the order of the flags. path is both switched off in
// config and named in --skip, and the config reason is the one kept.
TEST_F(RestoreRun, OptionsFromOnlySkipConfigAndExclude) {
    VelkConfig config = VelkConfig::defaults();
    config.restore.restore_git_config = false;
    config.restore.restore_path = false;
    cli::RestoreArgs a;
    a.skip = {cli::RestoreSection::path, cli::RestoreSection::env};
    a.exclude = {"RipGrep", "Ünïcode.PKG"};
    a.fail_fast = true;
    auto options = restore_options(config, a);
    EXPECT_EQ(options.section_reasons,
              (std::vector<std::pair<cli::RestoreSection, std::string>>{
                  {cli::RestoreSection::git, "disabled by config"},
                  {cli::RestoreSection::env, "skipped by --skip"},
                  {cli::RestoreSection::path, "disabled by config"}}));
    // Excludes are lowercased, including non-ASCII letters, so matching is case-insensitive.
    EXPECT_EQ(options.excludes, (std::vector<std::string>{"ripgrep", "ünïcode.pkg"}));
    // --fail-fast turns keep_going off.
    EXPECT_FALSE(options.keep_going);
    // With no --managers the configured list is used as is.
    EXPECT_EQ(options.managers, config.restore.package_managers);

    // --only replaces the earlier reasons: the seven sections other than git each get "not in
    // --only". --json also forces non-interactive mode.
    a.only = {cli::RestoreSection::git};
    a.managers = {"npm"};
    a.json = true;
    options = restore_options(config, a);
    EXPECT_EQ(options.sections, (std::vector<cli::RestoreSection>{cli::RestoreSection::git}));
    EXPECT_EQ(options.section_reasons.size(), 7u);
    EXPECT_EQ(options.section_reasons[0].second, "not in --only");
    EXPECT_EQ(options.managers, (std::vector<std::string>{"npm"}));
    EXPECT_TRUE(options.non_interactive);
}

// With every switch off only packages remain selected, since it has no switch of its own here. The
// seven reasons follow section order, from extensions to vscode_settings.
TEST(RollbackOptions, EverySwitchOffLeavesOnlyPackages) {
    RestoreConfig config;
    config.restore_user_environment = config.restore_path = config.restore_vscode_extensions =
        config.restore_git_config = config.restore_terminal_settings = config.restore_powershell_profile =
            config.restore_vscode_settings = false;
    restore_service::RestoreOptions options;
    select_configured_sections(config, options);
    EXPECT_EQ(options.sections, (std::vector<cli::RestoreSection>{cli::RestoreSection::packages}));
    ASSERT_EQ(options.section_reasons.size(), 7u);
    for (const auto& [section, reason] : options.section_reasons) EXPECT_EQ(reason, "disabled by config");
    EXPECT_EQ(options.section_reasons.front().first, cli::RestoreSection::extensions);
    EXPECT_EQ(options.section_reasons.back().first, cli::RestoreSection::vscode_settings);
}

// Without a history line the vault's current snapshot is used. A dry run prints the heading and
// rule, then the plan tables directly. The choco row is 1 to install (ripgrep) and 1 present
// (git). "3 to install" counts ripgrep, broken-tool and the Unicode package, because black's
// manager is missing.
TEST_F(RestoreRun, DryRunPrintsThePlanAndWritesNothing) {
    seal(false);
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    run_restore(ctx, args(), prompter, false);
    const std::string out = io.out();
    EXPECT_TRUE(out.starts_with("\n  ᛞ  RESTORE — plan the binding (dry-run)\n  " + ui::horizontal_rule() + "\n┌"))
        << out;
    EXPECT_NE(out.find("│ choco    1        1        0        0        0      │"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\n  ·  plan only — re-run with --apply to execute (3 to install)\n\n")) << out;
    EXPECT_EQ(log().find("install"), std::string::npos) << log();
    EXPECT_TRUE(reports().empty());
}

// All of stdout must parse as a single JSON document, so no human-readable lines may be mixed in.
// Index 3 is the Unicode package, excluded even though the case differs. Index 4 is black, whose
// manager is missing. snapshot is null when none was named, and packages stays empty because
// nothing ran.
TEST_F(RestoreRun, JsonDryRunIsOneDocument) {
    seal(false);
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    cli::RestoreArgs a = args({"json"});
    a.exclude = {"ÜNÏCODE.pkg"};
    run_restore(ctx, a, prompter, false);
    const auto doc = nlohmann::json::parse(io.out());
    EXPECT_EQ(doc["applied"], false);
    EXPECT_EQ(doc["snapshot"], nullptr);
    EXPECT_TRUE(doc["timestamp"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(doc["plan"]["packages"][3]["action"], "excluded_by_user");
    EXPECT_EQ(doc["plan"]["packages"][4]["action"], "manager_missing");
    EXPECT_EQ(doc["packages"], nlohmann::json::array());
    EXPECT_TRUE(reports().empty());
}

// The third argument says a terminal is present, so the pickers run. The section labels carry item
// counts, and git starts unticked because config switches it off. Picking it here still enables it
// with an empty reason. Picking only npm in the second picker turns the choco package into
// disabled_by_config, and the packages section then counts just npm's 2 items.
TEST_F(RestoreRun, PickersNarrowSectionsAndManagers) {
    ctx.config.restore.restore_git_config = false;
    seal(false);
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    // Sections: packages and git (switched off in the configuration); then npm only.
    prompter.answer_multi({0, 2}).answer_multi({1});
    run_restore(ctx, args({"interactive", "json"}), prompter, true);
    ASSERT_EQ(prompter.prompts().size(), 2u);
    EXPECT_THAT(prompter.prompts()[0].items,
                ElementsAre("packages (5)", "extensions (0)", "git (1)", "env (1)", "path (0)", "terminal (0)",
                            "ps-profile (0)", "vscode-settings (0)"));
    EXPECT_EQ(prompter.prompts()[0].preselected,
              (std::vector<bool>{true, true, false, true, true, true, true, true}));
    EXPECT_THAT(prompter.prompts()[1].items, ElementsAre("choco (2)", "npm (2)", "pip (1)"));
    const auto doc = nlohmann::json::parse(io.out());
    const auto& sections = doc["plan"]["sections"];
    EXPECT_EQ(sections[2]["enabled"], true);
    EXPECT_EQ(sections[2]["reason"], "");
    EXPECT_EQ(sections[1]["reason"], "not selected in picker");
    EXPECT_EQ(doc["plan"]["packages"][1]["action"], "disabled_by_config");  // choco not chosen
    EXPECT_EQ(doc["plan"]["packages"][2]["action"], "will_install");
    EXPECT_EQ(sections[0]["item_count"], 2);
}

// The failure is raised only after the report file is written and the report is printed. The file
// records the run as applied with broken-tool (index 2) failed. An apply without -i prints no plan
// table. The failure detail from the fake goes to stderr, not stdout.
TEST_F(RestoreRun, ApplyWritesTheReportThenShowsItThenFails) {
    seal();
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    const auto chain = test::chain_of([&] { run_restore(ctx, args({"apply", "non-interactive"}), prompter, false); });
    EXPECT_THAT(chain, ElementsAre("restore completed with failures — see the report above"));
    const auto files = reports();
    ASSERT_EQ(files.size(), 1u);
    const auto doc = nlohmann::json::parse(test::read_text(files[0]));
    EXPECT_EQ(doc["applied"], true);
    EXPECT_EQ(doc["packages"][2]["outcome"], "failed");
    const std::string out = io.out();
    EXPECT_TRUE(out.starts_with("\n  ᛞ  RESTORE — bind realm to vault\n")) << out;
    // No plan before an apply without -i.
    EXPECT_EQ(out.find("SECTION"), std::string::npos) << out;
    EXPECT_NE(out.find("  →  choco install ripgrep -y\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  ·  1 machine-defined variable(s) left to this machine\n"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("  ·  full report: " + files[0].string() + "\n\n")) << out;
    EXPECT_EQ(io.err(), "  ✗  broken-tool failed (exit 1): npm error code E404\n");
    // The listers run together, so only what follows them has an order.
    EXPECT_TRUE(log().ends_with("net session\nchoco install ripgrep -y\nnpm install -g broken-tool\n"
                                "npm install -g unicode-pkg\n"
                                "pwsh -NoProfile -Command [Environment]::SetEnvironmentVariable('EDITOR', 'vim', "
                                "'User')\n"))
        << log();
}

// In JSON mode stdout holds only the report, and the file written to logs is byte-for-byte the
// same text. The error is still raised, but only after the report is out. The tag asked for is
// echoed as the snapshot.
TEST_F(RestoreRun, JsonApplyPrintsOnlyTheReportAndFailsLast) {
    seal();
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    cli::RestoreArgs a = args({"apply", "json"});
    a.snapshot = "prod";
    EXPECT_EQ(test::error_of([&] { run_restore(ctx, a, prompter, false); }),
              "restore completed with failures — see the report above");
    const auto doc = nlohmann::json::parse(io.out());
    EXPECT_EQ(doc["snapshot"], "prod");
    EXPECT_EQ(io.err(), "");
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(test::read_text(reports()[0]), io.out());
}

// Erasing index 2 removes broken-tool, so every install succeeds. A plain file at vault/logs stops
// the logs folder from being created. The run still ends in an error, but the results are printed
// and the "full report" line is left out.
TEST_F(RestoreRun, AReportThatCannotBeWrittenIsStillShown) {
    packages.packages.erase(packages.packages.begin() + 2);  // nothing fails
    seal(false);
    test::write_text(vault / "logs", "not a folder");
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    const std::string error = test::error_of([&] { run_restore(ctx, args({"apply", "non-interactive"}), prompter, false); });
    EXPECT_NE(error, "(no error)");
    EXPECT_NE(io.out().find("installed\n"), std::string::npos) << io.out();
    EXPECT_EQ(io.out().find("full report"), std::string::npos) << io.out();
}

// The answers tick all eight sections and all three managers, then decline the confirmation. An
// interactive apply shows the plan first and asks last, defaulting to yes. Declining installs
// nothing and writes no report.
TEST_F(RestoreRun, DecliningTheConfirmationChangesNothing) {
    seal(false);
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    prompter.answer_multi({0, 1, 2, 3, 4, 5, 6, 7}).answer_multi({0, 1, 2}).answer_confirm(false);
    run_restore(ctx, args({"apply", "interactive"}), prompter, true);
    EXPECT_EQ(prompter.prompts().back().prompt, "Execute this plan?");
    EXPECT_EQ(prompter.prompts().back().default_yes, true);
    EXPECT_NE(io.out().find("SECTION"), std::string::npos);
    EXPECT_TRUE(io.out().ends_with("  ·  aborted — nothing was changed\n\n")) << io.out();
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(log().find("install"), std::string::npos);
}

// A prefix that matches no local history makes the command ask the platform. Without a login the
// chain ends in the login hint, after the "checking" line has already been printed.
TEST_F(RestoreRun, UnknownSnapshotIsFetchedFromThePlatform) {
    seal();
    ui::ScriptedPrompter prompter;
    cli::RestoreArgs a = args();
    a.snapshot = "4444";  // too short a prefix
    {
        ui::TestStreams io;
        EXPECT_THAT(test::chain_of([&] { run_restore(ctx, a, prompter, false); }),
                    ElementsAre("snapshot 4444 not found locally or on the platform",
                                "not connected to a platform — run `velk login` first"));
        EXPECT_TRUE(io.out().ends_with("  ·  no local history for 4444 — checking the Velk Platform…\n")) << io.out();
    }

    test::MemoryTokenStore store;
    test::FakePlatform fake;
    // Storing the login and reloading the config lets ctx see the platform settings. The fake has
    // no reply for the id yet, so the platform lookup reports not found.
    platform_service::store_login(vault.path(), fake.url(), "tok");
    ctx.config = config_service::load(vault.path());
    {
        ui::TestStreams io;
        EXPECT_THAT(test::chain_of([&] { run_restore(ctx, a, prompter, false); }),
                    ElementsAre("snapshot 4444 not found locally or on the platform",
                                "snapshot `4444` not found on the platform — check the id on the dashboard"));
    }

    // The platform's copy differs from the vault's: only ripgrep, as sent by an upload.
    packages.packages.erase(packages.packages.begin() + 2, packages.packages.end());
    // The remote snapshot is built with the same record serializers, from the two packages left
    // after the erase. The JSON dry run must plan from this copy rather than from the vault's five
    // packages.
    const nlohmann::json remote = {{"packages", record::to_value(packages)},
                                   {"environment", record::to_value(env)},
                                   {"vscode", record::to_value(vscode)},
                                   {"git", record::to_value(git)}};
    fake.reply("GET", "/api/snapshots/4444", {{200, nlohmann::json{{"snapshot", remote}}.dump()}});
    a.json = true;
    ui::TestStreams io;
    run_restore(ctx, a, prompter, false);
    const auto doc = nlohmann::json::parse(io.out());
    EXPECT_EQ(doc["snapshot"], "4444");
    EXPECT_THAT(doc["plan"].dump(), HasSubstr("ripgrep"));
    EXPECT_THAT(doc["plan"].dump(), Not(HasSubstr("broken-tool")));
    const auto sent = fake.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().target, "/api/snapshots/4444");
    // The stored token is sent as a bearer token on the snapshot request.
    EXPECT_EQ(sent.back().header("authorization"), "Bearer tok");
    EXPECT_EQ(log().find("install"), std::string::npos);  // a dry run
    EXPECT_TRUE(reports().empty());
}

// The arguments are the target, then two flags that the outputs here show as apply and json. With
// json the command prints the snapshot document carrying its metadata id, and it runs no tool even
// with apply set. Without them it prints metadata lines, a preview hint, a warning and the plan
// table, and ends with the preview-complete line.
TEST_F(RestoreRun, RollbackPreviewAndJson) {
    seal();
    ui::ScriptedPrompter prompter;
    {
        ui::TestStreams io;
        run_rollback(ctx, {"prod", true, true}, prompter);
        const auto doc = nlohmann::json::parse(io.out());
        EXPECT_EQ(doc["metadata"]["id"], k_id);
        EXPECT_EQ(log(), "");  // nothing planned, even with --apply
    }
    ui::TestStreams io;
    run_rollback(ctx, {"prod", false, false}, prompter);
    const std::string out = io.out();
    EXPECT_TRUE(out.starts_with("\n  ᛞ  ROLLBACK — wind back the realm\n  ══"))
        << out;
    EXPECT_NE(out.find("  ·  rune     " + std::string(k_id) + "\n  ·  tag      prod\n  ·  date     "
                       "2026-01-01T10:00:00+00:00\n  ·  realm    FORGE\n  ·  packages 5\n\n"
                       "  ·  preview only — pass --apply to actually wind back\n"
                       "    example: velk rollback prod --apply\n\n"
                       "  ⚠  this will rebind your realm to the selected rune\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("│ SECTION "), std::string::npos);
    EXPECT_TRUE(out.ends_with("\n  ·  preview complete — re-run with --apply to bind\n\n")) << out;
}

// Three snapshots, the middle one's folder gone: rolling back to either of
// the others reads nothing of it; rolling back to it shows the heading and
// the preview lines, then fails reading its own folder.
TEST_F(RestoreRun, RollbackNeedsOnlyItsOwnSnapshotsFolder) {
    // The day in each timestamp counts down from 3, so ids[0] is the newest and ids[2] the oldest.
    // This decides which snapshot counts as "next older" for the JSON comparison.
    const std::string ids[] = {"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222",
                               "33333333-3333-4333-8333-333333333333"};
    storage::save_snapshot(vault.path(), MachineSnapshot{}, env, packages, vscode, git);
    for (int i = 0; i < 3; ++i) {
        storage::save_snapshot(history::snapshot_folder(vault.path(), ids[i]), MachineSnapshot{}, env, packages,
                               vscode, git);
        history::append_history(vault.path(),
                                {ids[i], fmt::format("2026-01-0{}T10:00:00+00:00", 3 - i), "FORGE", "11", 5, {}});
    }
    // Only the middle snapshot's history folder is deleted; its history line remains.
    const stdfs::path middle = history::snapshot_folder(vault.path(), ids[1]);
    stdfs::remove_all(middle);
    ui::ScriptedPrompter prompter;
    // Previews of the newest and oldest snapshots read only their own folders, so the missing
    // middle folder does not matter.
    for (const auto& id : {ids[0], ids[2]}) {
        ui::TestStreams io;
        EXPECT_NO_THROW(run_rollback(ctx, {id, false, false}, prompter)) << id;
        EXPECT_NE(io.out().find("  ·  rune     " + id + "\n"), std::string::npos) << io.out();
        EXPECT_TRUE(io.out().ends_with("\n  ·  preview complete — re-run with --apply to bind\n\n")) << io.out();
    }
    {
        // --json compares the target with its next older snapshot only.
        ui::TestStreams io;
        // The oldest snapshot has nothing older to compare with, so its JSON form does not touch
        // the middle folder.
        run_rollback(ctx, {ids[2], false, true}, prompter);
        EXPECT_EQ(nlohmann::json::parse(io.out())["metadata"]["id"], ids[2]);
    }
    // The newest snapshot's next older one is ids[1], so its JSON form fails, naming both ids.
    EXPECT_THAT(test::chain_of([&] {
                    ui::TestStreams io;
                    run_rollback(ctx, {ids[0], false, true}, prompter);
                }),
                ElementsAre("Snapshot files not found: " + ids[1] + " or " + ids[0]));

    // Rolling back to the middle snapshot prints the heading and preview bullets first, then fails
    // when its own folder is read.
    ui::TestStreams io;
    EXPECT_THAT(test::chain_of([&] { run_rollback(ctx, {ids[1], false, false}, prompter); }),
                ElementsAre("Historical snapshot files not found at " + middle.string() +
                            " — was this snapshot captured before per-id history was added? Run `velk snapshot` "
                            "again to create a restorable snapshot."));
    EXPECT_TRUE(io.out().starts_with("\n  ᛞ  ROLLBACK — wind back the realm\n  ══")) << io.out();
    EXPECT_TRUE(io.out().ends_with("    • restore environment variables and PATH entries\n\n")) << io.out();
}

// broken-tool is removed and git restore is switched off. Of the four packages, git is already
// present, ripgrep and the Unicode package install, and black needs manual work because pip is
// missing; that gives "1 manual · 2 installed". Only EDITOR reaches the user-environment state
// file, and rollback writes no restore-* report.
TEST_F(RestoreRun, RollbackApplyRestoresEveryConfiguredSection) {
    packages.packages.erase(packages.packages.begin() + 2);
    ctx.config.restore.restore_git_config = false;
    seal();
    ui::TestStreams io;
    ui::ScriptedPrompter prompter;
    run_rollback(ctx, {k_id, true, false}, prompter);
    EXPECT_TRUE(io.out().ends_with("  ! 1 manual · ✓ 2 installed\n\n  ✓  rollback complete — realm wound back to " +
                                   std::string(k_id) + "\n\n"))
        << io.out();
    EXPECT_EQ(test::read_text(home / "user-env.txt"), "EDITOR=vim\n");
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace velk::commands
