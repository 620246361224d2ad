// `velk snapshot` and `velk diff` as the real binary runs them, with fake
// Windows tools alone on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <set>

#include "model/vault.hpp"

#include "e2e/realm.hpp"
#include "support/bounded.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

TEST(SnapshotE2e, SealsTheRealmThenFindsNoDrift) {
    Realm realm;
    auto snap = realm.velk({"snapshot", "--tag", "prod"});
    ASSERT_EQ(snap.status, 0) << snap.err;
    // No warning, and no spinner on a standard error that is not a terminal.
    EXPECT_EQ(snap.err, "");
    EXPECT_NE(snap.out.find("SNAPSHOT — realm sealed in the vault"), std::string::npos) << snap.out;
    EXPECT_NE(snap.out.find("│ Packages "), std::string::npos) << snap.out;
    EXPECT_NE(snap.out.find("  ·  tagged as prod\n"), std::string::npos) << snap.out;
    EXPECT_NE(snap.out.find("  ·  vault " + realm.vault.path().string() + "\n"), std::string::npos);
    EXPECT_NE(snap.out.find("  ·  tip: velk login to back up snapshots to the Velk Platform\n\n"), std::string::npos);

    for (const char* name : {"machine.json", "env.json", "packages.json", "vscode_extensions.json", "git_config.json",
                             "velk.lock", "restore.ps1", "install.ps1", "bootstrap.ps1", ".history"}) {
        EXPECT_TRUE(stdfs::is_regular_file(realm.vault / name)) << name;
    }
    const std::string index = read_text(realm.vault / ".history");
    const auto id_at = index.find("\"id\": \"") + 7;
    const std::string id = index.substr(id_at, 36);
    EXPECT_TRUE(stdfs::is_regular_file(realm.vault / "history" / id / "velk.lock"));
    EXPECT_NE(snap.out.find("  ✓  rune " + id + " sealed for realm "), std::string::npos) << snap.out;

    auto diff = realm.velk({"diff"});
    ASSERT_EQ(diff.status, 0) << diff.err;
    EXPECT_NE(diff.out.find("  ✓  realm matches the vault — no drift\n"), std::string::npos) << diff.out;

    realm.env["EDITOR"] = "code --wait";
    diff = realm.velk({"diff", "--json"});
    ASSERT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(diff.out,
              "{\n"
              "  \"changes\": [\n"
              "    {\n"
              "      \"category\": \"env\",\n"
              "      \"item\": \"editor\",\n"
              "      \"before\": \"vim\",\n"
              "      \"after\": \"code --wait\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST(SnapshotE2e, ForcedColourStillDrawsNoSpinnerIntoAPipe) {
    Realm realm;
    realm.env.erase("NO_COLOR");
    realm.env["CLICOLOR_FORCE"] = "1";
    auto snap = realm.velk({"snapshot"});
    ASSERT_EQ(snap.status, 0) << snap.err;
    EXPECT_EQ(snap.err, "");
    EXPECT_NE(snap.out.find("\x1b["), std::string::npos);  // colour as forced
}

// A scheduled capture and a manual one may run at once; every one keeps its entry.
TEST(SnapshotE2e, EightCapturesAtOnceKeepEightEntries) {
    Realm realm;
    std::vector<std::future<ProcessResult>> runs;
    for (int i = 0; i < 8; ++i) {
        runs.push_back(std::async(std::launch::async,
                                  [&realm, i] { return realm.velk({"snapshot", "--tag", "run-" + std::to_string(i)}); }));
    }
    for (auto& run : runs) {
        auto result = run.get();
        EXPECT_EQ(result.status, 0) << result.err;
    }
    const HistoryIndex index = HistoryIndex::from_json(read_text(realm.vault / ".history"));
    std::set<std::string> tags;
    for (const auto& entry : index.snapshots) {
        tags.insert(entry.tag.value_or(""));
        EXPECT_TRUE(stdfs::is_regular_file(realm.vault / "history" / entry.id / "velk.lock")) << entry.id;
    }
    EXPECT_EQ(tags, (std::set<std::string>{"run-0", "run-1", "run-2", "run-3", "run-4", "run-5", "run-6", "run-7"}));
    EXPECT_EQ(std::distance(stdfs::directory_iterator(realm.vault / "history"), {}), 8);
}

// The vault holds the environment, tokens included: what velk creates in it
// is its owner's alone, while a velk directory the user made keeps its mode.
TEST(SnapshotE2e, WhatTheCaptureCreatesIsOwnerOnly) {
    Realm realm;
    const auto shared = stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                        stdfs::perms::others_read | stdfs::perms::others_exec;
    stdfs::permissions(realm.vault.path(), shared);
    auto snap = realm.velk({"snapshot"});
    ASSERT_EQ(snap.status, 0) << snap.err;

    auto mode = [&](const std::string& name) { return stdfs::status(realm.vault / name).permissions(); };
    EXPECT_EQ(mode(""), shared);
    const HistoryIndex index = HistoryIndex::from_json(read_text(realm.vault / ".history"));
    ASSERT_EQ(index.snapshots.size(), 1u);
    const std::string folder = "history/" + index.snapshots[0].id;
    for (const std::string& name : {std::string("history"), folder}) {
        EXPECT_EQ(mode(name), stdfs::perms::owner_all) << name;
    }
    const auto owner_rw = stdfs::perms::owner_read | stdfs::perms::owner_write;
    for (const char* name : {"config.yaml", "machine.json", "env.json", "velk.lock", "restore.ps1",
                                    ".history", ".history.lock"}) {
        EXPECT_EQ(mode(name), owner_rw) << name;
    }
    for (const auto& entry : stdfs::directory_iterator(realm.vault / folder)) {
        EXPECT_EQ(entry.status().permissions(), owner_rw) << entry.path();
    }
}

TEST(SnapshotE2e, DiffOnAnEmptyVaultAsksForASnapshot) {
    Realm realm;
    auto diff = realm.velk({"diff"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_EQ(diff.out, "");
    EXPECT_NE(diff.err.find("Error: snapshot file `machine.json` does not exist; run `velk snapshot` first"),
              std::string::npos)
        << diff.err;
}

// A vault copied or cloned from elsewhere may hold a FIFO or a link to a
// device in place of a document: export and diff fail at once naming it,
// rather than wait for a writer or read without end.
TEST(SnapshotE2e, ADocumentThatIsNotAFileFailsAtOnce) {
    Realm realm;
    ASSERT_EQ(realm.velk({"snapshot"}).status, 0);
    const stdfs::path document = realm.vault / "packages.json";
    for (const char* kind : k_not_files) {
        put_not_a_file(document, kind);
        for (const char* command : {"export", "diff"}) {
            auto r = run_process(bounded_command({velk_binary(), "--velk-dir", realm.vault.path().string(), command}),
                                 {realm.env, std::nullopt, ""});
            EXPECT_EQ(r.status, 1) << kind << ", " << command;
            EXPECT_EQ(r.err, "Error: " + document.string() + " is not a regular file\n") << kind << ", " << command;
        }
    }
}

}  // namespace
}  // namespace velk::test
