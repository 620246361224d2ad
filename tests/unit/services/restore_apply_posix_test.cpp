// The restore apply against fake Windows tools (and the real git with a
// private global file): what ran, what was said, and the outcomes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/redact.hpp"
#include "services/restore_service.hpp"
#include "support/test_env.hpp"
#include "unit/services/restore_test_support.hpp"

namespace velk::restore_service {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using restore_test::RecordingOutput;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using K = PackageManagerKind;

PlanItem item(std::string id, K source, PlanAction action, std::optional<std::string> command) {
    return {id, id + " name", "1.0", source, std::move(command), action};
}

struct ApplyRun : ::testing::Test {
    FakeBin bin;
    TempDir home;
    TempDir vault;
    PackageSnapshot packages;
    EnvironmentSnapshot env;
    VsCodeExtensionsSnapshot vscode;
    GitConfigSnapshot git;
    RecordingOutput output;

    ApplyRun() {
        for (const char* name : {"choco", "winget", "npm", "code", "pwsh", "net"}) bin.fake(name);
        bin.system("cat");
        auto& e = bin.env();
        e.set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
        e.set("VELK_FAKE_LOG", (home / "fake.log").string());
        e.set("VELK_FAKE_PS_STATE", (home / "user-env.txt").string());
        e.set("VELK_FAKE_FAIL_INSTALL", "7zip typescript-broken");
        e.set("VELK_FAKE_UNAVAILABLE", "Gone.App");
        e.set("HOME", home.path().string());
        e.set("APPDATA", std::nullopt);
    }

    SnapshotParts parts() const { return {packages, env, vscode, git}; }
    std::string log() const { return stdfs::exists(home / "fake.log") ? test::read_text(home / "fake.log") : ""; }
    std::string user_env() const { return test::read_text(home / "user-env.txt"); }

    RestorePlan package_plan() const {
        RestorePlan plan;
        plan.packages = {
            item("7zip", K::chocolatey, PlanAction::will_install, "choco install 7zip -y"),
            item("Git.Git", K::winget, PlanAction::already_installed, "winget install Git.Git"),
            item("Gone.App", K::winget, PlanAction::will_install,
                 "winget install --id Gone.App --exact --source winget"),
            item("typescript", K::npm, PlanAction::will_install, "npm install -g typescript"),
            item("black", K::pip, PlanAction::manager_missing, "pip install black"),
            item("excluded", K::npm, PlanAction::excluded_by_user, "npm install -g excluded"),
            item("local", K::npm, PlanAction::no_install_command, std::nullopt),
            item("off", K::cargo, PlanAction::disabled_by_config, "cargo install off"),
        };
        return plan;
    }
};

std::vector<std::string> outcome_texts(const RestoreReport& report) {
    std::vector<std::string> out;
    for (const auto& o : report.packages) {
        std::string text = o.id + " ";
        switch (o.outcome) {
            case OutcomeKind::installed: text += "installed"; break;
            case OutcomeKind::already_installed: text += "already_installed"; break;
            case OutcomeKind::skipped: text += "skipped: " + o.reason; break;
            case OutcomeKind::unavailable_in_manager: text += "unavailable"; break;
            case OutcomeKind::manager_missing: text += "manager_missing"; break;
            case OutcomeKind::no_install_command: text += "no_install_command"; break;
            case OutcomeKind::failed: text += "failed " + std::to_string(o.code) + ": " + o.detail; break;
        }
        out.push_back(text);
    }
    return out;
}

const char* k_choco_error =
    "ERROR: Running [\"C:\\ProgramData\\chocolatey\\lib\\7zip\\tools\\chocolateyInstall.ps1\"] was not successful. "
    "Exit code was '1603'. See log for possible error messages.";

TEST_F(ApplyRun, AFailedPackageDoesNotStopTheOthers) {
    const RestoreReport report =
        apply(package_plan(), vault.path(), parts(), restore_test::sections_only({RestoreSection::packages}), "prod", output);
    EXPECT_THAT(outcome_texts(report),
                ElementsAre(std::string("7zip failed 1: ") + k_choco_error, "Git.Git already_installed",
                            "Gone.App unavailable", "typescript installed", "black manager_missing",
                            "excluded skipped: excluded by --exclude", "local no_install_command",
                            "off skipped: manager or section disabled"));
    EXPECT_EQ(log(),
              "choco install 7zip -y\n"
              "winget install --id Gone.App --exact --source winget\n"
              "npm install -g typescript\n");
    EXPECT_THAT(output.lines,
                ElementsAre("→ choco install 7zip -y", std::string("[err] ✗ 7zip failed (exit 1): ") + k_choco_error,
                            "· Git.Git", "→ winget install --id Gone.App --exact --source winget",
                            "! Gone.App is not available via winget", "→ npm install -g typescript"));
    EXPECT_THAT(output.progress, ElementsAre("start 3", "7zip", "+1", "Gone.App", "+1", "typescript", "+1", "end"));
    EXPECT_TRUE(report.applied);
    EXPECT_EQ(report.snapshot, "prod");
    EXPECT_TRUE(report.timestamp.ends_with("+00:00")) << report.timestamp;
    EXPECT_TRUE(report_has_failures(report));

    std::vector<std::string> manual;
    for (const auto& m : report.manual) manual.push_back(m.id + " | " + m.reason + " | " + m.hint.value_or("-"));
    EXPECT_THAT(manual, ElementsAre(std::string("7zip | install failed (exit 1): ") + k_choco_error +
                                        " | choco install 7zip -y",
                                    "Gone.App | not available via winget | winget search \"Gone.App name\"",
                                    "black | package manager `pip` is not installed | install Python: winget install "
                                    "Python.Python.3.12",
                                    "local | no install command captured in the snapshot | winget search \"local name\""));
}

TEST_F(ApplyRun, FailFastSkipsOnlyTheLaterInstalls) {
    RestoreOptions options = restore_test::sections_only({RestoreSection::packages, RestoreSection::extensions});
    options.keep_going = false;
    vscode.extensions = {{"dbaeumer.vscode-eslint", "3.0.10"}};
    const RestoreReport report = apply(package_plan(), vault.path(), parts(), options, std::nullopt, output);
    EXPECT_THAT(outcome_texts(report),
                ElementsAre(std::string("7zip failed 1: ") + k_choco_error, "Git.Git already_installed",
                            "Gone.App skipped: aborted after earlier failure",
                            "typescript skipped: aborted after earlier failure", "black manager_missing",
                            "excluded skipped: excluded by --exclude", "local no_install_command",
                            "off skipped: manager or section disabled"));
    EXPECT_EQ(log(),
              "choco install 7zip -y\n"
              "code --install-extension dbaeumer.vscode-eslint\n");
    EXPECT_EQ(report.extensions.succeeded, 1u);
}

TEST_F(ApplyRun, JsonModeSaysNothing) {
    RestoreOptions options = restore_test::sections_only({RestoreSection::packages, RestoreSection::env});
    options.json = true;
    env.user_variables = {{"EDITOR", "vim", VariableScope::process}, {"USERNAME", "x", VariableScope::process}};
    const RestoreReport report = apply(package_plan(), vault.path(), parts(), options, std::nullopt, output);
    EXPECT_TRUE(output.lines.empty());
    EXPECT_TRUE(output.progress.empty());
    EXPECT_EQ(report.environment.succeeded, 1u);
}

TEST_F(ApplyRun, UnstartableProgramCountsAsMissingManager) {
    RestorePlan plan;
    plan.packages = {item("x", K::manual, PlanAction::will_install, "nosuchtool install x"),
                     item("y", K::manual, PlanAction::will_install, "   ")};
    const RestoreReport report =
        apply(plan, vault.path(), parts(), restore_test::sections_only({RestoreSection::packages}), std::nullopt, output);
    EXPECT_THAT(outcome_texts(report), ElementsAre("x manager_missing", "y manager_missing"));
    EXPECT_THAT(output.lines, ElementsAre("→ nosuchtool install x", "! x — manual could not be run", "→    ",
                                          "! y — manual could not be run"));
    EXPECT_FALSE(report_has_failures(report));
}

TEST_F(ApplyRun, InstallCommandsAreWordsNeverShellText) {
    bin.system("touch");  // so that a shell, had one run the text, would leave a file
    RestorePlan plan;
    plan.packages = {item("x", K::npm, PlanAction::will_install,
                          "npm install -g \"two words\" $(touch pwned) ;touch pwned2 `touch pwned3`")};
    const RestoreReport report = apply(plan, vault.path(), parts(), restore_test::sections_only({RestoreSection::packages}),
                                       std::nullopt, output);
    EXPECT_EQ(report.packages[0].outcome, OutcomeKind::installed);
    EXPECT_EQ(log(), "npm install -g \"two words\" $(touch pwned) ;touch pwned2 `touch pwned3`\n");
    for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(stdfs::exists(stdfs::current_path() / name));
}

TEST_F(ApplyRun, ExtensionsFailAndMissingVsCode) {
    vscode.extensions = {{"a.one", "1"}, {"typescript-broken", std::nullopt}, {"c.three", std::nullopt}};
    RestoreOptions options = restore_test::sections_only({RestoreSection::extensions});
    auto report = apply({}, vault.path(), parts(), options, std::nullopt, output);
    EXPECT_EQ(report.extensions.attempted, 3u);
    EXPECT_EQ(report.extensions.failed, 1u);
    ASSERT_EQ(report.extensions.errors.size(), 1u);
    EXPECT_THAT(report.extensions.errors[0],
                HasSubstr("typescript-broken: command `code --install-extension typescript-broken` failed with exit "
                          "code 1: Extension 'typescript-broken' not found."));

    std::filesystem::remove(bin.path() / "code");
    output.lines.clear();
    report = apply({}, vault.path(), parts(), options, std::nullopt, output);
    EXPECT_EQ(report.extensions.attempted, 3u);
    EXPECT_EQ(report.extensions.failed, 3u);
    EXPECT_THAT(report.extensions.errors, ElementsAre("VS Code (code) not found on this machine"));
    EXPECT_THAT(output.lines, ElementsAre("! VS Code not found — 3 extension(s) skipped"));
}

TEST_F(ApplyRun, EnvironmentLeavesMachineVariablesAndRedactedValues) {
    env.user_variables = {{"Path", "C:\\x", VariableScope::process},
                          {"EDITOR", "it's vim", VariableScope::process},
                          {"GITHUB_TOKEN", std::string(redact::REDACTED), VariableScope::process},
                          {"NPM_TOKEN", std::string(redact::REDACTED), VariableScope::process},
                          {"USERPROFILE", "C:\\Users\\other", VariableScope::process},
                          {"PROCESSOR_LEVEL", "6", VariableScope::process},
                          {"GOPATH", "C:\\go", VariableScope::process}};
    const auto report =
        apply({}, vault.path(), parts(), restore_test::sections_only({RestoreSection::env}), std::nullopt, output);
    EXPECT_EQ(report.environment.attempted, 2u);
    EXPECT_EQ(report.environment.succeeded, 2u);
    EXPECT_EQ(user_env(), "EDITOR=it's vim\nGOPATH=C:\\go\n");
    EXPECT_THAT(output.lines, ElementsAre("! not restored, redacted on upload: GITHUB_TOKEN, NPM_TOKEN",
                                          "· 2 machine-defined variable(s) left to this machine",
                                          "✓ carved 2 rune(s) into the environment"));
}

TEST_F(ApplyRun, EnvironmentFailFastStopsTheStep) {
    bin.env().set("VELK_FAKE_PS_FAIL", "Access denied");
    env.user_variables = {{"A", "1", VariableScope::process}, {"B", "2", VariableScope::process}};
    RestoreOptions options = restore_test::sections_only({RestoreSection::env});
    EXPECT_EQ(apply({}, vault.path(), parts(), options, std::nullopt, output).environment.failed, 2u);
    options.keep_going = false;
    const auto report = apply({}, vault.path(), parts(), options, std::nullopt, output);
    EXPECT_EQ(report.environment.attempted, 1u);
    EXPECT_EQ(report.environment.failed, 1u);
    ASSERT_EQ(report.environment.errors.size(), 1u);
    EXPECT_THAT(report.environment.errors[0], HasSubstr("A: command `pwsh -NoProfile -Command"));
}

struct GitApply : ApplyRun {
    TempDir git_home;
    GitApply() {
        bin.system("git");
        bin.env().set("GIT_CONFIG_GLOBAL", (git_home / "gitconfig").string());
        bin.env().set("GIT_CONFIG_NOSYSTEM", "1");
    }
    std::string global() const { return test::read_text(git_home / "gitconfig"); }
};

TEST_F(GitApply, RepeatedKeysKeepEveryValueInOrder) {
    test::write_text(git_home / "gitconfig", "[url \"git@old:\"]\n\tinsteadOf = https://old/\n");
    git.entries = {{"user.name", "Astrid", std::nullopt},
                   {"url.git@old:.insteadof", "https://a/", std::nullopt},
                   {"include.path", "~/one.inc", std::nullopt},
                   {"url.git@old:.insteadof", "https://b/", std::nullopt},
                   {"include.path", "~/two.inc", std::nullopt}};
    const auto report =
        apply({}, vault.path(), parts(), restore_test::sections_only({RestoreSection::git}), std::nullopt, output);
    EXPECT_EQ(report.git.succeeded, 5u) << ::testing::PrintToString(report.git.errors);
    EXPECT_THAT(output.lines,
                ElementsAre("→ git config --global user.name <value>",
                            "→ git config --global --replace-all url.git@old:.insteadof <value>",
                            "→ git config --global --replace-all include.path <value>",
                            "→ git config --global --add url.git@old:.insteadof <value>",
                            "→ git config --global --add include.path <value>"));
    test::ProcessResult all = test::run_process(
        {"/usr/bin/git", "config", "--global", "--get-all", "url.git@old:.insteadof"},
        {.env = {{"GIT_CONFIG_GLOBAL", (git_home / "gitconfig").string()},
                 {"GIT_CONFIG_NOSYSTEM", "1"},
                 {"HOME", home.path().string()}}});
    EXPECT_EQ(all.out, "https://a/\nhttps://b/\n") << all.err << all.status;
    EXPECT_THAT(global(), HasSubstr("path = ~/one.inc\n\tpath = ~/two.inc\n"));
}

TEST_F(GitApply, AFailedEntryNeverShowsItsValue) {
    git.entries = {{"nosection", "s3cr3t-value", std::nullopt}, {"user.email", "a@b.c", std::nullopt}};
    RestoreOptions options = restore_test::sections_only({RestoreSection::git});
    options.keep_going = false;
    const auto report = apply({}, vault.path(), parts(), options, std::nullopt, output);
    EXPECT_EQ(report.git.attempted, 1u);
    EXPECT_EQ(report.git.failed, 1u);
    ASSERT_EQ(report.git.errors.size(), 1u);
    EXPECT_THAT(report.git.errors[0],
                HasSubstr("nosection: command `git config --global nosection <value>` failed with exit code"));
    for (const auto& line : output.lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("s3cr3t")));
    EXPECT_THAT(report.git.errors[0], ::testing::Not(HasSubstr("s3cr3t")));
}

TEST(JudgeInstall, OutcomeAndDetail) {
    const PlanItem winget = item("A", K::winget, PlanAction::will_install, "winget install A");
    const PlanItem choco = item("B", K::chocolatey, PlanAction::will_install, "choco install B -y");
    EXPECT_EQ(judge_install(winget, {0, "No package found matching input criteria.", ""}).outcome,
              OutcomeKind::unavailable_in_manager);
    EXPECT_EQ(judge_install(winget, {-1978335212, "", ""}).outcome, OutcomeKind::unavailable_in_manager);
    EXPECT_EQ(judge_install(choco, {0, "No package found", ""}).outcome, OutcomeKind::installed);
    auto failed = judge_install(choco, {3010, "out line", "\n  \n  first real line  \nsecond"});
    EXPECT_EQ(failed.outcome, OutcomeKind::failed);
    EXPECT_EQ(failed.code, 3010);
    EXPECT_EQ(failed.detail, "first real line");
    EXPECT_EQ(judge_install(choco, {1, "\n from stdout", ""}).detail, "from stdout");
    EXPECT_EQ(judge_install(choco, {1, "", ""}).detail, "");
    // 200 characters, not bytes: a line of 250 "é" keeps 200 of them.
    std::string long_line;
    for (int i = 0; i < 250; ++i) long_line += "é";
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "é";
    EXPECT_EQ(judge_install(choco, {1, "", long_line}).detail, expected + "…");
}

}  // namespace
}  // namespace velk::restore_service
