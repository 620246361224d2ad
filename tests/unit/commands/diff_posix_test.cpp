// `velk diff` run in the test process: a hand-made vault against the live
// side read from fake tools and the process environment.
#include "commands/diff.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "model/errors.hpp"
#include "services/storage.hpp"
#include "support/test_env.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::TempDir;

// A dash marks an absent value, and an empty value is shown differently from it.
TEST(DisplayOrEmpty, AbsentEmptyAndText) {
    EXPECT_EQ(display_or_empty(std::nullopt), "—");
    EXPECT_EQ(display_or_empty(std::string()), "(empty)");
    EXPECT_EQ(display_or_empty(std::string("vim")), "vim");
}

// Pairs a hand-made vault with a live side made of bin's PATH and environment. Three VELK_DIFF_
// variables are set live: one differs from the vault, one is empty and one matches.
struct DiffRun : ::testing::Test {
    FakeBin bin;  // no package manager: the live side has no packages
    TempDir home;
    TempDir vault;
    CommandContext ctx;

    DiffRun() {
        // The only program on the fake PATH; the live side then lists rust-lang.rust-analyzer as
        // installed, as the expected tables show.
        bin.fake("code");
        auto& env = bin.env();
        env.set("HOME", home.path().string());
        env.set("APPDATA", std::nullopt);
        env.set("VELK_DIFF_EDITOR", "code --wait");
        // Set but empty, to show that empty differs from absent.
        env.set("VELK_DIFF_CLEARED", "");
        env.set("VELK_DIFF_SAME", "1");
        ctx.velk_dir = vault.path();
    }

    // Seals four user variables, one winget package and five extensions. Against the live side
    // these give the five drifts expected below.
    void seal_vault() {
        EnvironmentSnapshot env;
        env.user_variables = {{"VELK_DIFF_EDITOR", "vim", VariableScope::process},
                              {"velk_diff_cleared", "was", VariableScope::process},
                              {"VELK_DIFF_SAME", "1", VariableScope::process},
                              {"VELK_DIFF_VAULT_ONLY", "x", VariableScope::process}};
        PackageSnapshot packages{{{"Git.Git", "Git.Git", "2.43.0", PackageManagerKind::winget, std::nullopt}}};
        VsCodeExtensionsSnapshot vscode;
        // Only the case of the prettier id differs from the live list, and that gives no row.
        // Versions do not affect the comparison.
        vscode.extensions = {{"ESBENP.prettier-vscode", "1.0.0"}, {"dbaeumer.vscode-eslint", std::nullopt},
                             {"eamodio.gitlens", "15.5.1"}, {"ms-python.python", std::nullopt},
                             {"old.theme", std::nullopt}};
        // All other sections are empty, so they add no drift.
        storage::save_snapshot(ctx.velk_dir, MachineSnapshot{}, env, packages, vscode, GitConfigSnapshot{});
    }

    std::string run(bool json) {
        ui::TestStreams io;
        run_diff_command(ctx, {.json = json});
        return io.out();
    }
};

// Rows are grouped package, then env, then vscode, with items lower-cased and sorted within each
// group. A dash means absent on that side.
TEST_F(DiffRun, TableOfDriftAndTheCount) {
    seal_vault();
    EXPECT_EQ(run(false),
              "\n  ᛜ  DIFF — drift between realm and vault\n  " + ui::horizontal_rule() + "\n"
              "┌───────────────────────────────────────────────────────────┐\n"
              "│ Category  Item                     Before     After       │\n"
              "╞═══════════════════════════════════════════════════════════╡\n"
              "│ package   git.git                  installed  —           │\n"
              "│ env       velk_diff_cleared        was        (empty)     │\n"
              "│ env       velk_diff_editor         vim        code --wait │\n"
              "│ vscode    old.theme                installed  —           │\n"
              "│ vscode    rust-lang.rust-analyzer  —          installed   │\n"
              "└───────────────────────────────────────────────────────────┘\n"
              "\n"
              "  ·  5 drift(s) — bind with `velk restore --apply`\n"
              "\n");
}

// JSON has the same rows, with null for absent and an empty string for empty, and nothing else is
// printed.
TEST_F(DiffRun, JsonDocumentOnly) {
    seal_vault();
    EXPECT_EQ(run(true),
              "{\n"
              "  \"changes\": [\n"
              "    {\n"
              "      \"category\": \"package\",\n"
              "      \"item\": \"git.git\",\n"
              "      \"before\": \"installed\",\n"
              "      \"after\": null\n"
              "    },\n"
              "    {\n"
              "      \"category\": \"env\",\n"
              "      \"item\": \"velk_diff_cleared\",\n"
              "      \"before\": \"was\",\n"
              "      \"after\": \"\"\n"
              "    },\n"
              "    {\n"
              "      \"category\": \"env\",\n"
              "      \"item\": \"velk_diff_editor\",\n"
              "      \"before\": \"vim\",\n"
              "      \"after\": \"code --wait\"\n"
              "    },\n"
              "    {\n"
              "      \"category\": \"vscode\",\n"
              "      \"item\": \"old.theme\",\n"
              "      \"before\": \"installed\",\n"
              "      \"after\": null\n"
              "    },\n"
              "    {\n"
              "      \"category\": \"vscode\",\n"
              "      \"item\": \"rust-lang.rust-analyzer\",\n"
              "      \"before\": null,\n"
              "      \"after\": \"installed\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST_F(DiffRun, NoDriftSaysSo) {
    seal_vault();
    // The live side matches once the vault holds what the machine has.
    EnvironmentSnapshot env = storage::load_env(ctx.velk_dir);
    // Only the matching variable is kept. The live editor and cleared variables then produce no
    // row, since variables present only on the live side are not reported.
    env.user_variables = {{"VELK_DIFF_SAME", "1", VariableScope::process}};
    VsCodeExtensionsSnapshot vscode;
    for (const char* id : {"dbaeumer.vscode-eslint", "eamodio.gitlens", "esbenp.prettier-vscode", "ms-python.python",
                           "rust-lang.rust-analyzer"}) {
        // The ids match the live list exactly, including rust-lang.rust-analyzer.
        vscode.extensions.push_back({id, std::nullopt});
    }
    // An empty package snapshot matches a live side that has no package manager.
    storage::save_snapshot(ctx.velk_dir, MachineSnapshot{}, env, PackageSnapshot{}, vscode, GitConfigSnapshot{});
    EXPECT_EQ(run(false), "\n  ᛜ  DIFF — drift between realm and vault\n  " + ui::horizontal_rule() +
                              "\n  ✓  realm matches the vault — no drift\n\n");
    EXPECT_EQ(run(true), "{\n  \"changes\": []\n}\n");
}

TEST_F(DiffRun, ValuesAreEscapedInTheTableAndExactInJson) {
    bin.env().set("VELK_DIFF_EDITOR", "\x1b]0;owned\x07");
    EnvironmentSnapshot env;
    env.user_variables = {{"VELK_DIFF_EDITOR", "vim\t-u\u009b", VariableScope::process}};
    storage::save_snapshot(ctx.velk_dir, MachineSnapshot{}, env, PackageSnapshot{}, VsCodeExtensionsSnapshot{},
                           GitConfigSnapshot{});
    const std::string text = run(false);
    EXPECT_NE(text.find("│ env       velk_diff_editor         vim\\x09-u\\u009b  \\x1b]0;owned\\x07 │\n"),
              std::string::npos)
        << text;
    // No raw ESC, BEL or tab byte remains in the table text.
    EXPECT_EQ(text.find_first_of("\x1b\x07\t"), std::string::npos);
    EXPECT_NE(run(true).find("\"before\": \"vim\\t-u\u009b\",\n      \"after\": \"\\u001b]0;owned\\u0007\"\n"),
              std::string::npos);
}

// With machine.json removed, diff throws MissingSnapshot naming that file, and prints nothing
// before it.
TEST_F(DiffRun, AnEmptyVaultNamesMachineJson) {
    storage::save_snapshot(ctx.velk_dir, MachineSnapshot{}, EnvironmentSnapshot{}, PackageSnapshot{},
                           VsCodeExtensionsSnapshot{}, GitConfigSnapshot{});
    stdfs::remove(vault / "machine.json");
    ui::TestStreams io;
    try {
        run_diff_command(ctx, {});
        // Reached only when no exception was thrown, which counts as a failure.
        ADD_FAILURE() << "no error";
    } catch (const MissingSnapshot& e) {
        EXPECT_EQ(e.file(), "machine.json");
    }
    EXPECT_EQ(io.out(), "");
}

}  // namespace
}  // namespace velk::commands
