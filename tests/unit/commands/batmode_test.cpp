/*
 * Tests batmode. entry_label derives a short label from a program path. run_batmode_command adds,
 * removes, lists, shows and launches per-profile program lists kept in batmode.yaml in the vault.
 * The fixture runs each subcommand with captured output and reloads the file through
 * batmode_service::load to check what was written, so every step sees the effects of the ones
 * before it.
 */
#include "commands/batmode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/batmode_service.hpp"
#include "support/test_support.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

using ::testing::HasSubstr;

// The label is the last path component with its final extension removed. Both slash kinds separate
// components, and a trailing separator is ignored. For example, a/b.tar.gz gives b.tar,
// dir/.hidden keeps .hidden, and .. stays as it is.
TEST(BatmodeCommand, EntryLabel) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Tools\\my.app.exe", "my.app"}, {"notepad", "notepad"},     {"/usr/bin/code", "code"},
        {"dir/.hidden", ".hidden"},          {"a/b.tar.gz", "b.tar"},    {"..", ".."},
        {"tools/", "tools"},                 {"", ""},                   {"C:\\x\\", "x"},
    };
    for (const auto& [path, label] : cases) EXPECT_EQ(entry_label(path), label) << path;
}

class BatmodeFlow : public ::testing::Test {
protected:
    test::TempDir dir;
    // Default settings, with the temporary directory as the vault.
    CommandContext ctx{{}, dir.path()};

    std::string run(cli::BatmodeSubcommand sub) {
        ui::TestStreams streams;
        // TestStreams captures what the command prints while it is alive.
        run_batmode_command(ctx, {std::move(sub)});
        return streams.out();
    }
    BatmodeConfig config() { return batmode_service::load(dir / "batmode.yaml"); }
};

TEST_F(BatmodeFlow, AddAndRemove) {
    // Adding reports the entry's label, not the full path.
    EXPECT_EQ(run(cli::BatmodeAddArgs{"work", "C:\\Tools\\my.app.exe", {"-x"}}), "  ✓  bound my.app to profile work\n");
    run(cli::BatmodeAddArgs{"work", "notepad", {}});
    // Duplicates are kept: three adds give three entries.
    run(cli::BatmodeAddArgs{"work", "notepad", {}});
    EXPECT_EQ(config().profiles.at("work").size(), 3u);
    // Indexes are zero-based, so 3 is out of range for three entries.
    EXPECT_EQ(test::error_of([&] { run(cli::BatmodeRemoveArgs{"work", 3, false}); }),
              "index 3 out of range; profile 'work' has 3 entries");
    EXPECT_EQ(test::error_of([&] { run(cli::BatmodeRemoveArgs{"work", std::nullopt, false}); }),
              "specify --index <N> or --all");
    EXPECT_EQ(test::error_of([&] { run(cli::BatmodeRemoveArgs{"nope", 0, false}); }), "profile 'nope' not found");
    // Index 0 is the first entry added, my.app.
    EXPECT_EQ(run(cli::BatmodeRemoveArgs{"work", 0, false}), "  ✓  removed my.app from profile work\n");
    run(cli::BatmodeAddArgs{"solo", "x", {}});
    // Removing the last entry deletes the profile itself.
    run(cli::BatmodeRemoveArgs{"solo", 0, false});
    EXPECT_EQ(config().profiles.count("solo"), 0u);
    // --all dissolves the profile with all its entries, whatever the index.
    EXPECT_EQ(run(cli::BatmodeRemoveArgs{"work", 0, true}), "  ✓  profile work dissolved\n");
    EXPECT_TRUE(config().profiles.empty());
    EXPECT_EQ(test::error_of([&] { run(cli::BatmodeRemoveArgs{"work", std::nullopt, true}); }),
              "profile 'work' not found");
}

TEST_F(BatmodeFlow, ListAndShow) {
    EXPECT_THAT(run(cli::BatmodeListArgs{false}),
                HasSubstr("  ·  no profiles bound — use velk batmode add <profile> <path> to add one\n\n"));
    for (auto p : {"a", "b", "c", "d", "e"}) run(cli::BatmodeAddArgs{"five", p, {}});
    // A list row names at most three entries and counts the rest.
    EXPECT_THAT(run(cli::BatmodeListArgs{false}), HasSubstr("│ five     5        a, b, c, +2 more │"));
    EXPECT_EQ(test::error_of([&] { run(cli::BatmodeShowArgs{"nope", false}); }), "profile 'nope' not found");
    EXPECT_THAT(run(cli::BatmodeShowArgs{"five", false}), HasSubstr("\n  ᛒ  profile five\n"));
}

TEST_F(BatmodeFlow, LaunchReportsPartialAndSucceeds) {
    // A missing program fails while the others still launch. Failures are reported after all
    // starts, followed by a partial count.
    run(cli::BatmodeAddArgs{"mix", "velk-missing-program", {}});
    run(cli::BatmodeAddArgs{"mix", "true", {}});
    EXPECT_EQ(run(cli::BatmodeLaunchArgs{"mix"}),
              "  →  launching profile mix\n"
              "    →  velk-missing-program\n"
              "    →  true\n"
              "    ✗  velk-missing-program: No such file or directory\n"
              "  !  partial 1/2\n");
    run(cli::BatmodeRemoveArgs{"mix", 0, false});
    // Only true is left, so every entry starts.
    EXPECT_EQ(run(cli::BatmodeLaunchArgs{"mix"}), "  →  launching profile mix\n    →  true\n  ✓  launched 1/1\n");
}

}  // namespace
}  // namespace velk::commands
