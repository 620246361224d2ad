// Bootstrapping missing package managers against fake installers.
#include "services/manager_bootstrap.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_env.hpp"
#include "unit/services/restore_test_support.hpp"

namespace velk::manager_bootstrap {
namespace {

using restore_service::PlanAction;
using restore_service::PlanItem;
using restore_service::RestorePlan;
using restore_test::RecordingOutput;
using ::testing::ElementsAre;
using K = PackageManagerKind;

TEST(BootstrapCommands, TableAndHints) {
    const auto choco = bootstrap_command(K::chocolatey, false);
    ASSERT_TRUE(choco);
    EXPECT_EQ(choco->display,
              "winget install --id Chocolatey.Chocolatey -e --source winget --accept-package-agreements "
              "--accept-source-agreements");
    EXPECT_EQ(choco->program, "winget");
    EXPECT_EQ(choco->requires_program, "winget");
    EXPECT_EQ(choco->note, "Chocolatey needs an elevated (admin) shell");
    const auto scoop = bootstrap_command(K::scoop, false);
    EXPECT_EQ(scoop->display, "powershell -NoProfile -Command \"iwr -useb https://get.scoop.sh | iex\"");
    EXPECT_EQ(scoop->args, (std::vector<std::string>{"-NoProfile", "-Command", "iwr -useb https://get.scoop.sh | iex"}));
    EXPECT_EQ(scoop->note, std::nullopt);
    EXPECT_EQ(scoop->requires_program, std::nullopt);
    const auto elevated = bootstrap_command(K::scoop, true);
    EXPECT_EQ(elevated->args[2], "iex \"& {$(irm https://get.scoop.sh)} -RunAsAdmin\"");
    EXPECT_EQ(elevated->note, "elevated shell detected — using scoop's -RunAsAdmin installer");
    EXPECT_EQ(bootstrap_command(K::uv, false)->display,
              "winget install --id astral-sh.uv -e --source winget --accept-package-agreements "
              "--accept-source-agreements");
    EXPECT_EQ(bootstrap_command(K::yarn, false)->args, (std::vector<std::string>{"install", "-g", "yarn"}));

    const std::pair<K, std::optional<std::string>> hints[] = {
        {K::pnpm, "npm install -g pnpm"},
        {K::pipx, "pip install --user pipx"},
        {K::winget, "install App Installer from the Microsoft Store"},
        {K::npm, "install Node.js: winget install OpenJS.NodeJS.LTS"},
        {K::cargo, "install Rust: winget install Rustlang.Rustup"},
        {K::dotnet, "install the .NET SDK: winget install Microsoft.DotNet.SDK.8"},
        {K::go, "install Go: winget install GoLang.Go"},
        {K::manual, std::nullopt},
        {K::unknown, std::nullopt},
    };
    for (const auto& [kind, hint] : hints) EXPECT_EQ(bootstrap_hint(kind), hint) << to_string(kind);
    for (const K kind : {K::winget, K::npm, K::pip, K::cargo, K::dotnet, K::go, K::manual, K::unknown}) {
        EXPECT_FALSE(bootstrap_command(kind, false)) << to_string(kind);
    }
}

struct Bootstrap : ::testing::Test {
    test::FakeBin bin;
    test::TempDir home;
    RecordingOutput output;
    restore_service::RestoreOptions options;

    Bootstrap() {
        bin.fake("net").system("chmod");
        auto& env = bin.env();
        env.set("VELK_FAKE_LOG", (home / "fake.log").string());
        env.set("VELK_FAKE_ELEVATED", std::nullopt);
        for (const char* name : {"USERPROFILE", "SCOOP", "ChocolateyInstall", "ProgramData"}) env.set(name, std::nullopt);
        options.non_interactive = true;
    }

    static RestorePlan plan_of(std::vector<std::pair<std::string, K>> missing) {
        RestorePlan plan;
        for (auto& [id, kind] : missing) {
            plan.packages.push_back({id, id, std::nullopt, kind, "x install " + id, PlanAction::manager_missing});
            if (std::find(plan.missing_managers.begin(), plan.missing_managers.end(), kind) ==
                plan.missing_managers.end()) {
                plan.missing_managers.push_back(kind);
            }
        }
        plan.packages.push_back({"ok", "ok", std::nullopt, K::winget, "winget install ok", PlanAction::will_install});
        return plan;
    }
    std::string log() const { return test::read_text(home / "fake.log"); }
    // A program that, when run, appends its call to the log and puts `creates`
    // on PATH.
    void installer(const std::string& name, const std::string& creates, const std::string& extra = "") {
        const std::string made = bin.path().string() + "/" + creates;
        bin.script(name, "printf '%s\\n' \"" + name + " $*\" >> \"$VELK_FAKE_LOG\"\n" +
                             (creates.empty() ? "" : "printf '#!/bin/sh\\n' > \"" + made + "\"; chmod +x \"" + made + "\"\n") +
                             extra);
    }
};

TEST_F(Bootstrap, NothingMissingRunsNothing) {
    RestorePlan plan = plan_of({});
    EXPECT_TRUE(bootstrap_missing(plan, options, false, output).empty());
    EXPECT_FALSE(std::filesystem::exists(home / "fake.log"));
}

TEST_F(Bootstrap, WithoutTheFlagOrAPromptEachManagerGetsOneLine) {
    bin.system("true");
    installer("npm", "");
    RestorePlan plan = plan_of({{"a", K::pnpm}, {"b", K::pnpm}, {"c", K::go}, {"d", K::chocolatey}});
    EXPECT_TRUE(bootstrap_missing(plan, options, false, output).empty());
    EXPECT_THAT(output.lines,
                ElementsAre("· pnpm missing (2 package(s)) — pass --bootstrap-managers or install manually",
                            "! go is not installed (1 package(s) need it) — install Go: winget install GoLang.Go",
                            "! can't bootstrap choco — it needs winget which is also missing"));
    EXPECT_EQ(log(), "net session\n");
    EXPECT_EQ(plan.missing_managers, (std::vector<K>{K::pnpm, K::go, K::chocolatey}));
}

TEST_F(Bootstrap, InstalledManagersTurnTheirPackagesIntoInstalls) {
    options.bootstrap_managers = true;
    installer("npm", "pnpm", "exit 1\n");  // a non-zero exit with the manager in place still counts
    installer("pip", "");                  // pipx lands in a folder this PATH lacks
    RestorePlan plan = plan_of({{"a", K::pnpm}, {"b", K::pipx}, {"c", K::pnpm}});
    const auto list = bootstrap_missing(plan, options, false, output);
    EXPECT_THAT(list, ElementsAre("pnpm", "pipx (restart shell)"));
    EXPECT_EQ(plan.packages[0].action, PlanAction::will_install);
    EXPECT_EQ(plan.packages[1].action, PlanAction::manager_missing);
    EXPECT_EQ(plan.packages[2].action, PlanAction::will_install);
    EXPECT_EQ(plan.missing_managers, (std::vector<K>{K::pipx}));
    EXPECT_EQ(log(), "net session\nnpm install -g pnpm\npip install --user pipx\n");
    EXPECT_THAT(output.lines,
                ElementsAre("→ npm install -g pnpm", "✓ pnpm installed — continuing",
                            "· run `pipx ensurepath` afterwards so pipx apps land on PATH", "→ pip install --user pipx",
                            "! pipx installed, but not visible in this session's PATH — its packages stay on the "
                            "manual list; restart your shell and re-run velk restore --apply"));
}

TEST_F(Bootstrap, ScoopInAnElevatedShellFailsWithTheInstallersFirstLine) {
    options.bootstrap_managers = true;
    bin.env().set("VELK_FAKE_ELEVATED", "1");
    installer("powershell", "", "echo \"  iwr : The remote name could not be resolved: 'get.scoop.sh'\" >&2\necho more >&2\nexit 1\n");
    RestorePlan plan = plan_of({{"ripgrep", K::scoop}});
    EXPECT_TRUE(bootstrap_missing(plan, options, false, output).empty());
    EXPECT_THAT(output.lines,
                ElementsAre("· elevated shell detected — using scoop's -RunAsAdmin installer",
                            "→ powershell -NoProfile -Command \"iex \"& {$(irm https://get.scoop.sh)} -RunAsAdmin\"\"",
                            "[err] ✗ bootstrapping scoop failed: iwr : The remote name could not be resolved: "
                            "'get.scoop.sh'"));
    EXPECT_EQ(plan.packages[0].action, PlanAction::manager_missing);
}

TEST_F(Bootstrap, AnInstallerThatCannotStartOrSaysNothing) {
    options.bootstrap_managers = true;
    bin.fake("winget");
    bin.env().set("VELK_FAKE_DATA", "/nonexistent");
    RestorePlan plan = plan_of({{"7zip", K::chocolatey}, {"ripgrep", K::scoop}});
    bootstrap_missing(plan, options, false, output);
    ASSERT_EQ(output.lines.size(), 5u);
    // winget answers "install" without a word about chocolatey on standard
    // error, so its standard output's first line is the detail.
    EXPECT_EQ(output.lines[2], "[err] ✗ bootstrapping choco failed: Found Chocolatey.Chocolatey "
                               "[Chocolatey.Chocolatey] Version 1.0.0");
    EXPECT_THAT(output.lines[4], ::testing::StartsWith("[err] ✗ bootstrapping scoop failed: failed to start `powershell"));
}

TEST_F(Bootstrap, AsksWhenItMayAndStopsWhenThePromptFails) {
    installer("npm", "yarn");
    RestorePlan plan = plan_of({{"a", K::yarn}, {"b", K::pnpm}});
    output.answers = {false, true};
    const auto list = bootstrap_missing(plan, options, true, output);
    EXPECT_THAT(output.questions,
                ElementsAre("yarn is not installed but 1 package(s) need it. Install yarn now?",
                            "pnpm is not installed but 1 package(s) need it. Install pnpm now?"));
    // Declined yarn; pnpm's installer ran but left no pnpm behind.
    EXPECT_THAT(list, ElementsAre("pnpm (restart shell)"));
    EXPECT_EQ(log(), "net session\nnpm install -g pnpm\n");

    RestorePlan again = plan_of({{"a", K::yarn}});
    EXPECT_THROW(bootstrap_missing(again, options, true, output), Error);
}

}  // namespace
}  // namespace velk::manager_bootstrap
