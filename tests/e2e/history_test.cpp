// `velk history` over a three-snapshot vault: text and JSON forms.

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

// Runs the real binary with the environment that base_env builds for the given home, so every
// command sees only that temporary home.
ProcessResult velk(const std::vector<std::string>& args, const stdfs::path& home) {
    return run_velk(args, base_env(home));
}

class HistoryCommandTest : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so the TempDir already exists when the three-snapshot
    // fixture is written under its .velk directory.
    void SetUp() override { install_history_fixture(home / ".velk"); }
    TempDir home;
};

TEST_F(HistoryCommandTest, TimelineListsNewestFirstWithTheHint) {
    auto r = velk({"history", "--detailed"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Each marker is searched for only once: the first filled bullet must come before the first
    // hollow one for the timeline to read newest first.
    const auto newest = r.out.find("  ● ");
    const auto older = r.out.find("  ○ ");
    ASSERT_NE(newest, std::string::npos) << r.out;
    ASSERT_NE(older, std::string::npos);
    EXPECT_LT(newest, older);
    EXPECT_NE(r.out.find("No changes from previous snapshot"), std::string::npos) << "the oldest entry";
    EXPECT_NE(r.out.find("rollback to a rune with velk rollback 11111111-1111-4111-8111-111111111111"),
              std::string::npos)
        << r.out;
}

TEST_F(HistoryCommandTest, JsonIsOneDocumentAndDetailedIsIgnored) {
    auto r = velk({"history", "--json", "--detailed"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The size check guards both substr calls, since size() - 2 on a shorter string would wrap
    // around.
    ASSERT_GE(r.out.size(), 2u);
    EXPECT_EQ(r.out.substr(0, 2), "[\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "]\n");
    EXPECT_NE(r.out.find("\"metadata\": {"), std::string::npos);
    // No TIMELINE heading means --detailed added no text view to the JSON output.
    EXPECT_EQ(r.out.find("TIMELINE"), std::string::npos);
}

TEST(HistoryEmptyTest, NoIndexIsNotAnError) {
    TempDir home;
    auto text = velk({"history"}, home.path());
    EXPECT_EQ(text.status, 0) << text.err;
    // With no .history file at all, the text form prints a hint and exits 0, and the JSON form
    // prints an empty array.
    EXPECT_EQ(text.out, "\n  ·  no snapshot history — run `velk snapshot` first\n\n");
    auto json = velk({"history", "--json"}, home.path());
    EXPECT_EQ(json.out, "[]\n");
}

TEST(HistoryEmptyTest, BrokenIndexFailsBeforePrinting) {
    TempDir home;
    // The index is cut off mid-array, so it cannot be parsed.
    write_text(home / ".velk/.history", "{ \"snapshots\": [");
    auto r = velk({"history"}, home.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 matches only at the start, so stderr must begin with "Error: ".
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace velk::test
