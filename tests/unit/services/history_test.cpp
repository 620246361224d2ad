/*
 * Tests the snapshot history store under a root folder: a ".history" index that lists snapshot
 * metadata and stored diffs, plus one "history/<id>" folder per snapshot. The tests cover
 * resolving a query to an id, pruning entries together with their diffs and folders, appending
 * while keeping newest-first order, and parsing the index text. They also build change lists,
 * where each entry is compared with the next older one, either for the whole list or for one
 * entry. Fixtures are copied into a fresh TempDir per test, so each test changes only its own
 * copy.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "model/record_json.hpp"
#include "services/history.hpp"
#include "support/test_support.hpp"
#include "utils/fs.hpp"

namespace velk {
namespace {

namespace stdfs = std::filesystem;
using test::error_of;
using test::TempDir;

// Resolved from VELK_SOURCE_DIR, so tests read the fixture files where they sit in the source
// tree.
const stdfs::path k_fixtures = stdfs::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures";
// The first two ids share the eight-character prefix aaaaaaaa, which makes that prefix ambiguous.
// The third and fourth have prefixes of their own.
const std::string k_id1 = "aaaaaaaa-1111-4111-8111-000000000001";
const std::string k_id2 = "aaaaaaaa-2222-4222-8222-000000000002";
const std::string k_id3 = "bbbbbbbb-3333-4333-8333-000000000003";
const std::string k_id4 = "cccccccc-4444-4444-8444-000000000004";

// Hostname, OS version and package count are fixed, so the appended index text can be compared
// byte for byte. The tag defaults to none and is written as null.
SnapshotMetadata meta(std::string id, std::string timestamp, std::optional<std::string> tag = std::nullopt) {
    return {std::move(id), std::move(timestamp), "HOST", "11 (22631)", 3, std::move(tag)};
}

// Parses the index and returns its ids in stored order, duplicates included.
std::vector<std::string> ids_of(const stdfs::path& root) {
    std::vector<std::string> ids;
    for (const auto& entry : HistoryIndex::from_json(fs::read_file(root / ".history")).snapshots) ids.push_back(entry.id);
    return ids;
}

class IndexFixture : public ::testing::Test {
protected:
    // Each of the four ids gets a folder with a machine.json, so pruning has real folders to
    // delete.
    void SetUp() override {
        stdfs::copy_file(k_fixtures / "history_index.json", dir.path() / ".history");
        for (const auto& id : {k_id1, k_id2, k_id3, k_id4}) {
            fs::write_file(dir.path() / "history" / id / "machine.json", "{}\n");
        }
    }
    TempDir dir;
};

TEST_F(IndexFixture, ResolvesByIdThenTagThenUniquePrefix) {
    struct Case {
        std::string query;
        std::string result;
    } cases[] = {
        {k_id2, k_id2},
        {k_id3, k_id3},  // also the tag of an older entry: the id match wins
        {"release", k_id1},  // shared tag: the newer entry
        {"short", k_id4},  // a 5-byte tag still resolves
        {"bbbbbb", k_id3},
        {"cccccccc-4444", k_id4},
        {"aaaaaaaa", "snapshot prefix 'aaaaaaaa' is ambiguous (2 matches) — add more characters"},
        {"bbbbb", "snapshot or tag 'bbbbb' not found in history"},
        {"BBBBBB", "snapshot or tag 'BBBBBB' not found in history"},
        {"", "snapshot or tag '' not found in history"},
    };
    // A failed resolution is compared by its message, so one table holds both ids and errors. From
    // the table: a five-character prefix does not resolve while six do, matching is case
    // sensitive, and a five-byte tag still resolves.
    for (const auto& c : cases) {
        std::string got;
        try {
            got = history::resolve_snapshot_id(dir.path(), c.query);
        } catch (const Error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result) << c.query;
    }
    // A root without an index fails with a hint to take a snapshot first.
    EXPECT_EQ(error_of([&] { history::resolve_snapshot_id(dir.path() / "empty", "x"); }),
              "no snapshot history; run `velk snapshot` first");
}

TEST_F(IndexFixture, PruneDropsOldestEntriesTheirDiffsAndFolders) {
    // The entry "../escape" names a path outside "history": it leaves the
    // index, and nothing on disk is touched for it.
    fs::write_file(dir.path() / "escape" / "keep.txt", "mine");
    // A folder that is a link: the link goes, its target stays.
    fs::write_file(dir.path() / "outside" / "keep.txt", "mine");
    stdfs::remove_all(dir.path() / "history" / k_id4);
    stdfs::create_directory_symlink(dir.path() / "outside", dir.path() / "history" / k_id4);

    // Keeping three drops every entry past the newest three, here k_id4 and ../escape.
    history::prune_history(dir.path(), 3);

    EXPECT_EQ(ids_of(dir.path()), (std::vector<std::string>{k_id1, k_id2, k_id3}));
    auto index = HistoryIndex::from_json(fs::read_file(dir.path() / ".history"));
    // One diff remains, keyed by two ids that are both still listed, as from..to.
    ASSERT_EQ(index.diffs.size(), 1u);
    EXPECT_EQ(index.diffs.begin()->first, k_id1 + ".." + k_id2);
    // The link itself is gone.
    EXPECT_FALSE(fs::exists(dir.path() / "history" / k_id4));
    EXPECT_TRUE(fs::exists(dir.path() / "history" / k_id3 / "machine.json"));
    EXPECT_EQ(fs::read_file(dir.path() / "escape" / "keep.txt"), "mine");
    // The link's target and its contents are left in place.
    EXPECT_EQ(fs::read_file(dir.path() / "outside" / "keep.txt"), "mine");
    // The rewritten index ends without a newline, as does every index text written in these tests.
    EXPECT_NE(fs::read_file(dir.path() / ".history").back(), '\n');
}

TEST_F(IndexFixture, PruneLeavesAnIndexWithinTheLimitUntouched) {
    const auto before = fs::read_file(dir.path() / ".history");
    // Limits of 5 and 50 leave the file byte-identical, so the index is not rewritten when nothing
    // is dropped.
    history::prune_history(dir.path(), 5);
    history::prune_history(dir.path(), 50);
    EXPECT_EQ(fs::read_file(dir.path() / ".history"), before);
    // A root with no index is a no-op and creates nothing on disk.
    history::prune_history(dir.path() / "absent", 1);
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST_F(IndexFixture, PruneToZeroRemovesEverything) {
    history::prune_history(dir.path(), 0);
    auto index = HistoryIndex::from_json(fs::read_file(dir.path() / ".history"));
    EXPECT_TRUE(index.snapshots.empty());
    EXPECT_TRUE(index.diffs.empty());
    // The history folder stays, but empty.
    EXPECT_TRUE(stdfs::is_empty(dir.path() / "history"));
    // The exact text: two-space indent, an empty array and an empty object, no trailing newline.
    EXPECT_EQ(fs::read_file(dir.path() / ".history"), "{\n  \"snapshots\": [],\n  \"diffs\": {}\n}");
}

// An id recorded twice (a hand-edited index) whose older entry is dropped
// keeps its folder while its newer entry is still listed.
TEST(History, PruneKeepsTheFolderOfAnIdStillListed) {
    TempDir dir;
    for (const auto& id : {k_id1, k_id2}) fs::write_file(dir.path() / "history" / id / "machine.json", "{}\n");
    history::append_history(dir.path(), meta(k_id1, "2026-01-03T00:00:00+00:00"));
    history::append_history(dir.path(), meta(k_id2, "2026-01-02T00:00:00+00:00"));
    // Appended out of order; sorting puts k_id1 of 01-03 first, then k_id2, then the second k_id1
    // last.
    history::append_history(dir.path(), meta(k_id1, "2026-01-01T00:00:00+00:00"));

    // Keeping one drops k_id2 and the older k_id1 entry. Only k_id2's folder is deleted, because
    // k_id1 is still listed.
    history::prune_history(dir.path(), 1);

    EXPECT_EQ(ids_of(dir.path()), (std::vector<std::string>{k_id1}));
    EXPECT_TRUE(fs::exists(dir.path() / "history" / k_id1 / "machine.json"));
    EXPECT_FALSE(fs::exists(dir.path() / "history" / k_id2));
}

TEST(History, AppendCreatesSortsAndKeepsTextAsRecorded) {
    TempDir dir;
    history::append_history(dir.path(), meta("b", "2025-03-02T10:00:00+00:00"));
    // The first append creates the index with every field, tag null and no trailing newline.
    EXPECT_EQ(fs::read_file(dir.path() / ".history"),
              "{\n  \"snapshots\": [\n    {\n      \"id\": \"b\",\n      \"timestamp\": \"2025-03-02T10:00:00+00:00\",\n"
              "      \"hostname\": \"HOST\",\n      \"os_version\": \"11 (22631)\",\n      \"total_packages\": 3,\n"
              "      \"tag\": null\n    }\n  ],\n  \"diffs\": {}\n}");
    history::append_history(dir.path(), meta("a", "2025-03-01T10:00:00+00:00"));
    history::append_history(dir.path(), meta("c", "2025-03-03T10:00:00+00:00"));
    history::append_history(dir.path(), meta("b2", "2025-03-02T10:00:00+00:00"));
    history::append_history(dir.path(), meta("b3", "2025-03-02T10:00:00+00:00"));
    // Newest first. b2 and b3 share b's timestamp and follow it in the order they were appended,
    // so ties keep insertion order.
    EXPECT_EQ(ids_of(dir.path()), (std::vector<std::string>{"c", "b", "b2", "b3", "a"}));
}

TEST(History, AppendSortsAHandEditedIndexAndRecordsDuplicates) {
    TempDir dir;
    // This hand-written index uses the positional form, six values per entry in field order, and
    // lists the older entry first.
    fs::write_file(dir.path() / ".history",
                   R"({"snapshots": [["old", "2025-01-01T00:00:00+00:00", "h", "v", 1, null],
                                     ["new", "2025-06-01T00:00:00+00:00", "h", "v", 1, null]],
                       "diffs": {}})");
    const auto twice = meta("dddddddd-0000-4000-8000-000000000000", "2025-03-01T00:00:00+00:00");
    history::append_history(dir.path(), twice);
    history::append_history(dir.path(), twice);
    // The append re-sorts the whole list, moving new to the front, and a repeated id is stored
    // twice rather than merged.
    EXPECT_EQ(ids_of(dir.path()), (std::vector<std::string>{"new", twice.id, twice.id, "old"}));
    // An exact id still resolves despite the duplicate.
    EXPECT_EQ(history::resolve_snapshot_id(dir.path(), twice.id), twice.id);
    // A prefix counts each listed entry, so one id listed twice is ambiguous.
    EXPECT_EQ(error_of([&] { history::resolve_snapshot_id(dir.path(), "dddddd"); }),
              "snapshot prefix 'dddddd' is ambiguous (2 matches) — add more characters");
}

TEST(History, ReadingRulesOfTheIndex) {
    struct Case {
        std::string text;
        std::string prefix;
    } cases[] = {
        {R"({"snapshots": []})", "missing field `diffs`"},
        {R"({"snapshots": [], "diffs": {}, "snapshots": []})", "duplicate field `snapshots`"},
        {R"({"snapshots": [{"id": "x", "timestamp": "t", "hostname": "h", "os_version": "v"}], "diffs": {}})",
         "missing field `total_packages`"},
        {R"({"snapshots": [["x", "t", "h"]], "diffs": {}})",
         "invalid length 3, expected struct SnapshotMetadata with 6 elements"},
        {R"({"snapshots": 1, "diffs": {}})", "invalid type: integer `1`, expected a sequence"},
        {R"({"snapshots": [], "diffs": {"k": {"from_snapshot": "a", "to_snapshot": "b", "summary": [0,0,0,0,0,0,0],
             "changes": [{"change_type": "Added", "category": "c", "item": "i"}]}}})",
         "unknown variant `Added`, expected one of `added`, `removed`, `updated`, `modified`"},
        {R"({"snapshots": [], "diffs": {}} {})", "trailing characters"},
        {R"([[], {}])", "(read)"},
    };
    // got keeps "(read)" when from_json accepts the text, so the last case, a top-level array,
    // must parse as the positional form of the index.
    for (const auto& c : cases) {
        std::string got = "(read)";
        try {
            HistoryIndex::from_json(c.text);
        } catch (const Error& e) {
            got = e.what();
        }
        // rfind from position 0 checks that the message starts with the expected prefix, not that
        // it equals it.
        EXPECT_EQ(got.rfind(c.prefix, 0), 0u) << c.text << "\n  got: " << got;
    }
}

class ThreeFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // Three snapshot folders and their index; the middle folder has no env.json.
        stdfs::copy(k_fixtures / "history3" / "history", dir.path() / "history", stdfs::copy_options::recursive);
        stdfs::copy_file(k_fixtures / "history3" / "index.json", dir.path() / ".history");
    }
    TempDir dir;
};

TEST_F(ThreeFolders, ChangesComeInOrderWithTheirSummary) {
    // Entries come newest first, each holding the changes from the next older entry to itself.
    auto entries = history::history_entries_with_changes(dir.path());
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::string> lines[3];
    for (std::size_t i = 0; i < 3; ++i) {
        for (const auto& c : entries[i].changes) {
            EXPECT_FALSE(c.details);
            // Absent old or new values print as "-".
            lines[i].push_back(fmt::format("{} {} {} {} {}", record::enum_text(c.change_type), c.category, c.item,
                                           c.old_value.value_or("-"), c.new_value.value_or("-")));
        }
    }
    // Newest against the middle one, which has no env.json.
    EXPECT_EQ(lines[0], (std::vector<std::string>{"added env_var EDITOR - code", "added env_var NEW - 1"}));
    EXPECT_EQ(entries[0].summary, (DiffSummary{0, 0, 0, 0, 0, 0, 2}));
    // The middle folder lacks env.json, so every variable of the oldest shows as removed. Changes
    // come grouped as packages, variables, extensions, then git config.
    EXPECT_EQ(lines[1], (std::vector<std::string>{
                            "updated package Git 2.43 2.44",
                            "updated package ripgrep - 14.1",
                            "removed package oldpkg 1.0 -",
                            "added package newpkg - 0.1",
                            "removed env_var DUP second -",
                            "removed env_var EDITOR vim -",
                            "removed env_var GONE x -",
                            "removed env_var KEEP 1 -",
                            "removed vscode_extension b.two 1.0 -",
                            "added vscode_extension c.three - -",
                            "modified git_config user.name Ada Ada Lovelace",
                        }));
    EXPECT_EQ(entries[1].summary, (DiffSummary{1, 1, 2, 0, 1, 1, 5}));
    // The oldest has nothing older, so it has no changes and a zero summary.
    EXPECT_TRUE(entries[2].changes.empty());
    EXPECT_EQ(entries[2].summary, DiffSummary{});
    EXPECT_EQ(entries[0].metadata.id, "11111111-1111-4111-8111-111111111111");
    EXPECT_EQ(entries[0].metadata.timestamp, "2025-03-03T09:00:00+00:00");

    auto json = record::to_json_pretty(entries[0]);
    // The pretty JSON opens with the metadata object, and change types are written in lowercase.
    EXPECT_EQ(json.find("{\n  \"metadata\": {\n    \"id\": \"11111111"), 0u);
    EXPECT_NE(json.find("\"changes\": [\n    {\n      \"change_type\": \"added\",\n      \"category\": \"env_var\""),
              std::string::npos);
}

TEST_F(ThreeFolders, AMissingFolderOrBrokenDocumentFailsTheCall) {
    stdfs::remove_all(dir.path() / "history" / "33333333-3333-4333-8333-333333333333");
    // The error names the older id of the pair first, then the newer.
    EXPECT_EQ(error_of([&] { history::history_entries_with_changes(dir.path()); }),
              "Snapshot files not found: 33333333-3333-4333-8333-333333333333 or "
              "22222222-2222-4222-8222-222222222222");
    fs::write_file(dir.path() / "history" / "11111111-1111-4111-8111-111111111111" / "git_config.json",
                   "{\"entries\": [}");
    // With the oldest folder still missing, it is the parse error of the newest pair that
    // surfaces, so pairs are read newest first and the first failure ends the call.
    EXPECT_NE(error_of([&] { history::history_entries_with_changes(dir.path()); }).find("expected value at line 1"),
              std::string::npos);
}

// One entry needs only its own pair of folders: any other may be missing or
// damaged. Its changes are those the whole list gives it.
TEST_F(ThreeFolders, OneEntryReadsOnlyItsPair) {
    const std::string newest = "11111111-1111-4111-8111-111111111111";
    const std::string middle = "22222222-2222-4222-8222-222222222222";
    const std::string oldest = "33333333-3333-4333-8333-333333333333";
    // The full list is taken first, as the reference that each single entry must match.
    const auto listed = history::history_entries_with_changes(dir.path());
    ASSERT_EQ(listed.size(), 3u);

    stdfs::remove_all(dir.path() / "history" / oldest);
    // The newest needs only its own folder and the middle one, so the missing oldest does not
    // matter.
    auto entry = history::history_entry_with_changes(dir.path(), newest);
    ASSERT_TRUE(entry);
    EXPECT_EQ(record::to_json_pretty(*entry), record::to_json_pretty(listed[0]));
    // The middle entry pairs with the removed oldest and fails with the same message the full list
    // gives.
    EXPECT_EQ(error_of([&] { history::history_entry_with_changes(dir.path(), middle); }),
              "Snapshot files not found: " + oldest + " or " + middle);
    // The oldest has nothing older and its own folder is not read, so it is returned with no
    // changes even though its folder is gone.
    entry = history::history_entry_with_changes(dir.path(), oldest);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->metadata.id, oldest);
    EXPECT_TRUE(entry->changes.empty());

    // A broken document in the pair fails the single call too.
    fs::write_file(dir.path() / "history" / newest / "git_config.json", "{\"entries\": [}");
    EXPECT_NE(error_of([&] { history::history_entry_with_changes(dir.path(), newest); }).find("expected value"),
              std::string::npos);
    stdfs::remove_all(dir.path() / "history");
    // Works with the history folder removed, so only the index is read.
    const auto found = history::find_history_entry(dir.path(), middle);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->timestamp, listed[1].metadata.timestamp);
    // Whole ids only: a prefix finds nothing.
    EXPECT_FALSE(history::find_history_entry(dir.path(), "22222222"));
    // An unknown id gives an empty result, not an error.
    EXPECT_FALSE(history::history_entry_with_changes(dir.path(), "nope"));
}

TEST(History, OneEntryReadsNoFolderAndNoIndexGivesNothing) {
    TempDir dir;
    // With no index, the list is empty rather than an error.
    EXPECT_TRUE(history::history_entries_with_changes(dir.path()).empty());
    history::append_history(dir.path(), meta("never-written", "2025-03-01T00:00:00+00:00"));
    auto entries = history::history_entries_with_changes(dir.path());
    // A lone entry is the oldest and reads no folder, so its missing folder does no harm.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].changes.empty());
    // An id that is not one plain component never becomes a path.
    history::append_history(dir.path(), meta("..", "2025-03-02T00:00:00+00:00"));
    // The ".." entry is newer, so it pairs with never-written, and its folder is reported as not
    // found instead of being looked up as a parent path.
    EXPECT_EQ(error_of([&] { history::history_entries_with_changes(dir.path()); }),
              "Snapshot files not found: never-written or ..");
}

TEST(History, PlainComponents) {
    for (const char* id : {"3f2b8c1e-9d4a-4e6b-8a7c-0b1d2e3f4a5b", "a", "..a", "a b"}) {
        // Dots inside a longer name and spaces are allowed.
        EXPECT_TRUE(history::is_plain_component(id)) << id;
    }
    for (const char* id : {"", ".", "..", "a/b", "a\\b", "C:x", "/abs"}) {
        // Rejected: empty, "." and "..", either slash, a drive prefix and an absolute path.
        EXPECT_FALSE(history::is_plain_component(id)) << id;
    }
}

}  // namespace
}  // namespace velk
