/*
 * Tests creating, listing and extracting gzip-compressed tar archives, and importing snapshots,
 * against real folders in temporary directories. Each test checks names, bytes, modification times
 * and error chains. Archives come from the service itself, from GNU tar through `run`, or from
 * `write_archive`, which writes hostile names and links exactly as given. `HostileArchiveTest`
 * records the whole temporary tree in `SetUp`. After each extraction it requires everything
 * outside the destination folders and the archive to be unchanged. `ImportTest` installs the
 * history fixture into a vault and checks that an import adds only its snapshot folder, the index
 * and the lock, and that any failure leaves the vault as it was.
 */
#include "services/archive_service.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/bounded.hpp"
#include "support/error_chain.hpp"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "model/vault.hpp"
#include "support/test_support.hpp"
#include "unit/services/archive_test_support.hpp"

namespace velk::archive_service {
namespace {

namespace stdfs = std::filesystem;
using test::read_text;
using test::tar_names;
using test::tree;
using test::write_archive;
using test::Entry;
using test::run;
using test::lines;
using test::TempDir;
using test::write_text;
using test::chain_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Contains;

// Sets a path's modification time to whole seconds since the Unix epoch by converting through the
// filesystem clock's `from_sys`; a directory's time is changed like a file's.
void set_mtime(const stdfs::path& path, int64_t seconds) {
    stdfs::last_write_time(path, stdfs::file_time_type::clock::from_sys(
                                     std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

// Reads the modification time back in whole seconds; any sub-second part is truncated, so a value
// set by `set_mtime` comes back unchanged.
int64_t mtime_of(const stdfs::path& path) {
    auto sys = stdfs::file_time_type::clock::to_sys(stdfs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

// A source folder with nested, empty and long-named folders and old times.
void make_source(const stdfs::path& src) {
    write_text(src / "machine.json", "{\"hostname\": \"forge\"}\n");
    write_text(src / "sub" / "deeper" / "notes.txt", "deep\n");
    // The length argument is needed because the data starts with a NUL byte, which would end a
    // plain C string at once.
    write_text(src / "sub" / "binary.bin", std::string("\0\x01\xff\n", 4));
    // A 120-character folder name pushes the path past the 100-byte name field of a plain tar
    // header, so long-name handling is exercised both ways.
    write_text(src / "sub" / std::string(120, 'n') / "long-name.txt", "long\n");
    write_text(src / "caf\xc3\xa9.txt", "utf-8 name\n");
    stdfs::create_directories(src / "empty");
    // Times are set only after every file is written, because adding an entry to a folder updates
    // that folder's time and would undo an earlier setting.
    set_mtime(src / "machine.json", 1500000000);
    set_mtime(src / "sub" / "deeper" / "notes.txt", 1400000000);
    set_mtime(src / "sub" / "deeper", 1300000000);
    set_mtime(src / "empty", 1200000000);
}

TEST(ArchiveServiceTest, RoundTripKeepsBytesTimesAndFolders) {
    TempDir tmp;
    make_source(tmp / "src");
    // The output's parent folders do not exist yet, so creation must make them.
    create_archive(tmp / "src", tmp / "new" / "parents" / "bundle.tar.gz");
    auto names = tar_names(tmp / "new" / "parents" / "bundle.tar.gz");
    ASSERT_FALSE(names.empty());
    // Only the root is stored as "./"; the loop below requires every later name to be relative
    // without that prefix.
    EXPECT_EQ(names.front(), "./");
    EXPECT_THAT(names, Contains("machine.json"));
    EXPECT_THAT(names, Contains("sub/deeper/notes.txt"));
    EXPECT_THAT(names, Contains("sub/" + std::string(120, 'n') + "/long-name.txt"));
    for (size_t i = 1; i < names.size(); ++i) EXPECT_NE(names[i].substr(0, 2), "./") << names[i];

    // Unpacking into a folder that already holds files replaces only those named.
    write_text(tmp / "dest" / "machine.json", "old\n");
    write_text(tmp / "dest" / "keep.txt", "mine\n");
    // keep.txt is not in the archive, so it survives, while machine.json is overwritten with the
    // packed bytes.
    extract_archive(tmp / "new" / "parents" / "bundle.tar.gz", tmp / "dest");
    auto expected = tree(tmp / "src");
    // The expected tree is the source tree plus the untouched keep.txt, in `tree`'s "file:" form.
    expected["keep.txt"] = "file:mine\n";
    EXPECT_EQ(tree(tmp / "dest"), expected);
    EXPECT_EQ(mtime_of(tmp / "dest" / "machine.json"), 1500000000);
    EXPECT_EQ(mtime_of(tmp / "dest" / "sub" / "deeper" / "notes.txt"), 1400000000);
    EXPECT_EQ(mtime_of(tmp / "dest" / "sub" / "deeper"), 1300000000);
    // Folder times are checked as well as file times, including a folder that holds nothing.
    EXPECT_EQ(mtime_of(tmp / "dest" / "empty"), 1200000000);
}

TEST(ArchiveServiceTest, GzipHeaderIsFixedAndStreamIsValid) {
    TempDir tmp;
    write_text(tmp / "src" / "a.txt", std::string(100000, 'a'));
    create_archive(tmp / "src", tmp / "a.tar.gz");
    std::string bytes = read_text(tmp / "a.tar.gz");
    // 18 bytes is the smallest gzip stream: a 10-byte header and an 8-byte trailer.
    ASSERT_GE(bytes.size(), 18u);
    // The whole fixed-size header must equal this one sequence, so it cannot vary from run to run.
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
    // gzip -t decompresses the whole stream and checks its trailer, so a bad length or checksum
    // makes it exit non-zero.
    auto check = run({"gzip", "-t", (tmp / "a.tar.gz").string()});
    EXPECT_EQ(check.status, 0) << check.err;
}

TEST(ArchiveServiceTest, EmptyFolderHoldsOnlyItself) {
    TempDir tmp;
    stdfs::create_directories(tmp / "src");
    create_archive(tmp / "src", tmp / "a.tar.gz");
    // An empty source still yields one entry, the root "./".
    EXPECT_THAT(tar_names(tmp / "a.tar.gz"), ElementsAre("./"));
}

TEST(ArchiveServiceTest, WorksWithGnuTarBothWays) {
    TempDir tmp;
    make_source(tmp / "src");

    create_archive(tmp / "src", tmp / "velk.tar.gz");
    stdfs::create_directories(tmp / "by-tar");
    // GNU tar must unpack the service's archive into the same tree, with times kept.
    auto unpacked = run({"tar", "-xzf", (tmp / "velk.tar.gz").string(), "-C", (tmp / "by-tar").string()});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(tree(tmp / "by-tar"), tree(tmp / "src"));
    EXPECT_EQ(mtime_of(tmp / "by-tar" / "machine.json"), 1500000000);

    // Packing "." makes GNU tar store names as "./machine.json" and the like, which extraction
    // must accept as relative names.
    auto packed = run({"tar", "-czf", (tmp / "gnu.tar.gz").string(), "-C", (tmp / "src").string(), "."});
    ASSERT_EQ(packed.status, 0) << packed.err;
    extract_archive(tmp / "gnu.tar.gz", tmp / "by-velk");
    EXPECT_EQ(tree(tmp / "by-velk"), tree(tmp / "src"));
    EXPECT_EQ(mtime_of(tmp / "by-velk" / "sub" / "deeper" / "notes.txt"), 1400000000);
}

TEST(ArchiveServiceTest, CreationEndsOnCyclesAndLeavesOutItselfAndSpecialFiles) {
    TempDir tmp;
    const stdfs::path src = tmp / "src";
    write_text(src / "real" / "f.txt", "shared\n");
    // l1 is a relative folder link and l2 an absolute one; both are followed, so real's contents
    // appear three times in the listing.
    stdfs::create_directory_symlink("real", src / "l1");
    stdfs::create_directory_symlink(src / "real", src / "l2");
    // up leads back to src, which is already being packed, so each path through it is stored as an
    // empty folder ("real/up/", "l1/up/", "l2/up/") and the walk ends.
    stdfs::create_directory_symlink("..", src / "real" / "up");  // loops back to src
    // self points at src itself and likewise becomes just "self/".
    stdfs::create_directory_symlink(".", src / "self");
    write_text(tmp / "outside.txt", "linked file\n");
    // A link to a file outside is followed and stored as a regular file holding the target's
    // bytes, as the checks after extraction show.
    stdfs::create_symlink(tmp / "outside.txt", src / "file-link.txt");
    // The FIFO is left out of the listing, as is the archive being written inside src.
    ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0600), 0);

    // The archive lies inside the folder it packs.
    create_archive(src, src / "self.tar.gz");
    auto names = tar_names(src / "self.tar.gz");
    // Sorted because the order in which a folder's entries are read is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("./", "file-link.txt", "l1/", "l1/f.txt", "l1/up/", "l2/", "l2/f.txt",
                                   "l2/up/", "real/", "real/f.txt", "real/up/", "self/"));

    extract_archive(src / "self.tar.gz", tmp / "dest");
    EXPECT_EQ(read_text(tmp / "dest" / "l2" / "f.txt"), "shared\n");
    EXPECT_EQ(read_text(tmp / "dest" / "file-link.txt"), "linked file\n");
    // The linked file lands as a copy, not as a link.
    EXPECT_FALSE(stdfs::is_symlink(tmp / "dest" / "file-link.txt"));
}

// Hostile archives: whatever they hold, nothing is written outside the destination.
class HostileArchiveTest : public ::testing::Test {
protected:
    // The secret file is written before `before` is taken, so the baseline already holds it and
    // the archive does not yet exist.
    void SetUp() override {
        write_text(outside / "secret.txt", "keep me\n");
        before = tree(tmp.path());
    }

    // The files outside the destination are exactly as before, apart from the archive itself.
    void expect_outside_untouched() {
        auto after = tree(tmp.path());
        // Drops every path starting with "dest", which also covers "dest2", and the archive itself
        // before comparing with the baseline.
        for (auto it = after.begin(); it != after.end();) {
            bool ours = it->first.rfind("dest", 0) == 0 || it->first == "hostile.tar.gz";
            it = ours ? after.erase(it) : std::next(it);
        }
        EXPECT_EQ(after, before);
    }

    TempDir tmp;
    stdfs::path outside = tmp / "outside";
    stdfs::path dest = tmp / "dest";
    stdfs::path archive = tmp / "hostile.tar.gz";
    std::map<std::string, std::string> before;
};

// Names are cleaned rather than rejected where a safe part remains: a leading root, drive letter,
// UNC server and share, or verbatim prefix is removed; backslashes count as separators; "." parts
// are dropped. Any ".." part, a colon left inside the name, a FIFO or a device skips the entry.
TEST_F(HostileArchiveTest, NamesAreStrippedOrSkipped) {
    write_archive(archive, {
                               {'f', "../escaped.txt", "x"},
                               {'f', "sub/../../escaped2.txt", "x"},
                               {'f', "..\\escaped3.txt", "x"},
                               {'f', "/rooted.txt", "rooted"},
                               {'f', "C:\\drive.txt", "drive"},
                               {'f', "c:relative.txt", "drive-relative"},
                               {'f', "\\\\server\\share\\unc.txt", "unc"},
                               {'f', "//?/C:/verbatim.txt", "verbatim"},
                               {'f', "win\\sep.txt", "backslash"},
                               {'f', "./dot/./d.txt", "dots"},
                               {'f', "ads.txt:stream", "x"},
                               {'p', "fifo", ""},
                               {'c', "null-device", ""},
                           });
    extract_archive(archive, dest);
    // "sub" is absent, so skipping "sub/../../escaped2.txt" creates none of its parent folders.
    EXPECT_EQ(tree(dest), (std::map<std::string, std::string>{
                              {"rooted.txt", "file:rooted"},
                              {"drive.txt", "file:drive"},
                              {"relative.txt", "file:drive-relative"},
                              {"unc.txt", "file:unc"},
                              {"verbatim.txt", "file:verbatim"},
                              {"win", "dir"},
                              {"win/sep.txt", "file:backslash"},
                              {"dot", "dir"},
                              {"dot/d.txt", "file:dots"},
                          }));
    expect_outside_untouched();
}

// Links whose target resolves outside the destination are skipped, whether relative, absolute,
// backslashed or drive-lettered, and so are hard links to outside files. Links that stay inside
// are made: ok-hard holds plain.txt's bytes.
TEST_F(HostileArchiveTest, OutwardLinksAreSkipped) {
    write_archive(archive, {
                               {'l', "up", "../outside"},
                               {'l', "abs", outside.string()},
                               {'l', "sneaky", "inside/../../outside/secret.txt"},
                               {'l', "win-up", "..\\outside"},
                               {'l', "drive", "C:\\Windows"},
                               {'h', "hard-up", "../outside/secret.txt"},
                               {'h', "hard-abs", (outside / "secret.txt").string()},
                               {'f', "plain.txt", "plain"},
                               {'l', "ok-link", "plain.txt"},
                               {'h', "ok-hard", "plain.txt"},
                               // A link made through a link to the destination's root.
                               {'l', "root", "."},
                               {'l', "via-root", "root/../outside"},
                           });
    extract_archive(archive, dest);
    // via-root is lexically inside ("root/.." cancels out), but resolving the existing link root
    // to the destination makes ".." step above it, so it is skipped.
    EXPECT_EQ(tree(dest), (std::map<std::string, std::string>{
                              {"plain.txt", "file:plain"},
                              {"ok-link", "link:plain.txt"},
                              {"ok-hard", "file:plain"},
                              {"root", "link:."},
                          }));
    expect_outside_untouched();
}

// A hard link to a symbolic link makes another symbolic link with the same text. "c" at the top
// would resolve "../y" outside and is skipped. "x/b" sits beside the original and is kept.
TEST_F(HostileArchiveTest, HardLinkToALinkIsCheckedWhereItLands) {
    // "x/a" leads inside from "x"; the same link text read at the top leads out.
    write_archive(archive, {
                               {'d', "x", ""},
                               {'l', "x/a", "../y"},
                               {'h', "c", "x/a"},
                               {'h', "x/b", "x/a"},
                           });
    extract_archive(archive, dest);
    EXPECT_EQ(tree(dest), (std::map<std::string, std::string>{
                              {"x", "dir"}, {"x/a", "link:../y"}, {"x/b", "link:../y"}}));
    expect_outside_untouched();
}

TEST_F(HostileArchiveTest, EntryThroughASkippedLinkFails) {
    // Each case gives the entries, the expected cause after "extracting to", or none when
    // extraction succeeds, and the tree left behind.
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::optional<std::string> failure;  // the cause under "extracting to"
        std::map<std::string, std::string> unpacked;
    };
    const std::vector<Case> cases = {
        {"file below an absolute link",
         {{'l', "escape", outside.string()}, {'f', "escape/pwned.txt", "pwned"}},
         "escape leads outside the destination",
         {}},
        {"folder below a relative link, after an entry that went in",
         {{'f', "first.txt", "in"}, {'l', "up", "../outside"}, {'d', "up/sub", ""}},
         "up leads outside the destination",
         {{"first.txt", "file:in"}}},
        {"file deep below a nested link",
         {{'d', "a", ""}, {'l', "a/b", "../../outside"}, {'f', "a/b/c/pwned.txt", "pwned"}},
         "a/b leads outside the destination",
         {{"a", "dir"}}},
        {"a folder entry replaces the skipped link",
         {{'l', "l", outside.string()}, {'d', "l", ""}, {'f', "l/in.txt", "in"}},
         std::nullopt,
         {{"l", "dir"}, {"l/in.txt", "file:in"}}},
        {"a hard link through the skipped link is skipped like any outward one",
         {{'l', "escape", outside.string()}, {'h', "hard", "escape/secret.txt"}, {'f', "after.txt", "in"}},
         std::nullopt,
         {{"after.txt", "file:in"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case extracts into a fresh scratch folder outside `tmp`, so
        // `expect_outside_untouched` still compares against the fixture's baseline.
        TempDir scratch;
        const stdfs::path into = scratch / "dest";
        write_archive(archive, c.entries);
        auto chain = chain_of([&] { extract_archive(archive, into); });
        if (c.failure) {
            EXPECT_THAT(chain, ElementsAre("extracting to " + into.string(), *c.failure));
        } else {
            EXPECT_THAT(chain, IsEmpty());
        }
        EXPECT_EQ(tree(into), c.unpacked);
        expect_outside_untouched();
    }

    // A folder already in the destination under the link's name changes nothing.
    stdfs::create_directories(dest / "escape");
    write_archive(archive, {{'l', "escape", outside.string()}, {'f', "escape/pwned.txt", "pwned"}});
    EXPECT_THAT(chain_of([&] { extract_archive(archive, dest); }),
                ElementsAre("extracting to " + dest.string(), "escape leads outside the destination"));
    EXPECT_TRUE(stdfs::is_empty(dest / "escape"));
    expect_outside_untouched();
}

// The check is not made once per link: "l" resolves inside while "y" is missing ("y/.." cancels
// out), but after "y" becomes a link to the destination's root, "l" leads out.
TEST_F(HostileArchiveTest, LinkMadeOutwardByALaterEntryIsRemovedOrFails) {
    // "l" resolves inside while "y" is missing; once "y" points at the root it leads outside.
    write_archive(archive, {
                               {'l', "l", "y/../outside"},
                               {'l', "y", "."},
                           });
    extract_archive(archive, dest);
    // Without a later entry below it, the link made outward is removed by the end, leaving only
    // "y".
    EXPECT_EQ(tree(dest), (std::map<std::string, std::string>{{"y", "link:."}}));
    expect_outside_untouched();

    // With an entry below the now-outward link, extraction fails instead, naming "l".
    write_archive(archive, {
                               {'l', "l", "y/../outside"},
                               {'l', "y", "."},
                               {'f', "l/pwned.txt", "pwned"},
                           });
    // dest2 begins with "dest", so the outside check ignores it.
    auto chain = chain_of([&] { extract_archive(archive, tmp / "dest2"); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "extracting to " + (tmp / "dest2").string());
    EXPECT_EQ(chain[1], "l leads outside the destination");
    expect_outside_untouched();
}

// A file entry replaces an existing link at its name rather than writing through it, so the
// outside secret keeps its bytes. A file below a planted folder link fails, and a folder entry
// replaces that link.
TEST_F(HostileArchiveTest, ExistingLinksAreReplacedOrRefused) {
    stdfs::create_directories(dest);
    stdfs::create_symlink(outside / "secret.txt", dest / "target.txt");
    stdfs::create_directory_symlink(outside, dest / "planted");
    write_archive(archive, {{'f', "target.txt", "new"}});
    extract_archive(archive, dest);
    EXPECT_FALSE(stdfs::is_symlink(dest / "target.txt"));
    EXPECT_EQ(read_text(dest / "target.txt"), "new");

    write_archive(archive, {{'f', "planted/pwned.txt", "pwned"}});
    auto chain = chain_of([&] { extract_archive(archive, dest); });
    EXPECT_THAT(chain, ElementsAre("extracting to " + dest.string(), "planted leads outside the destination"));

    write_archive(archive, {{'d', "planted", ""}, {'f', "planted/inside.txt", "inside"}});
    extract_archive(archive, dest);
    EXPECT_FALSE(stdfs::is_symlink(dest / "planted"));
    EXPECT_EQ(read_text(dest / "planted" / "inside.txt"), "inside");
    expect_outside_untouched();
}

// Importing into a vault that holds the three-snapshot history.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::install_history_fixture(vault);
        // Created here so that both the before and after trees include it; an import that leaves
        // scratch files there would fail the comparisons.
        stdfs::create_directories(vault / "temp");  // the scratch folder every velk directory has
    }

    // The documents of a snapshot, as a bundle made by hand would hold them.
    static std::string document(const char* name) {
        return read_text(stdfs::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures/vault" / name);
    }

    TempDir tmp;
    stdfs::path vault = tmp / "vault";
    stdfs::path bundle = tmp / "bundle.tar.gz";
};

TEST_F(ImportTest, ASnapshotLandsInHistoryPrivateAndListed) {
    // The fixture folder is packed with the service itself, so the bundle's root is "./".
    create_archive(stdfs::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures/vault", bundle);
    auto before = tree(vault);
    const SnapshotMetadata entry = import_snapshot(vault, bundle);

    const stdfs::path folder = vault / "history" / entry.id;
    auto after = tree(vault);
    for (const auto& [name, what] : tree(folder)) {
        // Every path under the new snapshot folder is removed from the after tree, so what is left
        // can be compared with the vault before the import.
        EXPECT_EQ(after.erase("history/" + entry.id + "/" + name), 1u) << name;
    }
    EXPECT_EQ(after.erase("history/" + entry.id), 1u);
    EXPECT_EQ(after.erase(".history.lock"), 1u);
    ASSERT_EQ(after.count(".history"), 1u);
    // operator[] yields an empty string if the baseline has no index, so this still requires the
    // import to have written one.
    EXPECT_NE(after[".history"], before[".history"]);
    after.erase(".history");
    before.erase(".history");
    EXPECT_EQ(after, before) << "nothing else is left in the vault";
    // The snapshot folder is made private: owner read, write and execute, and nothing for anyone
    // else.
    EXPECT_EQ(stdfs::status(folder).permissions(), stdfs::perms::owner_all);
    EXPECT_EQ(read_text(folder / "machine.json"), document("machine.json"));
}

TEST_F(ImportTest, AFailureLeavesTheVaultAsItWas) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;  // none: a file that is no archive
        std::string last_cause;
        bool broken_index = false;
    };
    // Valid documents read from the fixture, used by the cases that fail at a later step.
    const std::string machine = document("machine.json");
    const std::string packages = document("packages.json");
    // The cases run in order in one vault. The broken index is last because it rewrites the
    // vault's index for the cases after it.
    const std::vector<Case> cases = {
        {"not gzip data", {}, "invalid gzip header"},
        {"no machine document",
         {{'f', "packages.json", packages}},
         "archive did not contain machine.json; refusing to register a malformed snapshot"},
        {"a machine document that does not load", {{'f', "machine.json", "{}"}}, "missing field `snapshot_id` at line 1 column 2"},
        {"no package document",
         {{'f', "machine.json", machine}},
         "snapshot file `packages.json` does not exist; run `velk snapshot` first"},
        {"an entry through an outward link",
         {{'f', "machine.json", machine}, {'f', "packages.json", packages}, {'l', "lnk", "/elsewhere"},
          {'f', "lnk/x", "x"}},
         "lnk leads outside the destination"},
        {"an index that does not parse",
         {{'f', "machine.json", machine}, {'f', "packages.json", packages}},
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.broken_index) {
            // An unterminated array, so parsing the index fails.
            write_text(vault / ".history", "{\"snapshots\": [");
            // Left by the append that wrote the index; it is never removed.
            write_text(vault / ".history.lock", "");
        }
        if (c.entries.empty()) {
            write_text(bundle, "plain text");
        } else {
            write_archive(bundle, c.entries);
        }
        // Taken after the index is broken, so that case checks the import leaves the broken files
        // as they were.
        const auto before = tree(vault);
        auto chain = chain_of([&] { import_snapshot(vault, bundle); });
        ASSERT_FALSE(chain.empty());
        // An empty expected cause accepts any chain, as long as the import fails.
        if (!c.last_cause.empty()) {
            EXPECT_EQ(chain.back(), c.last_cause);
        }
        EXPECT_EQ(tree(vault), before);
    }
}

// An archive cut off in the middle of an entry leaves the file that entry
// would replace with its old bytes, and nothing beside it.
TEST(ArchiveServiceTest, AnEntryCutOffKeepsTheFileItWouldReplace) {
    TempDir tmp;
    std::string data;
    // A linear congruential generator fills 1 MiB with bytes that barely compress, so cutting the
    // compressed file in half lands inside the entry's data.
    std::uint32_t x = 1;
    while (data.size() < (1u << 20)) {
        x = x * 1664525u + 1013904223u;  // little for gzip to squeeze
        data.push_back(static_cast<char>(x >> 24));
    }
    write_archive(tmp / "whole.tar.gz", {{'f', "a.txt", data}});
    const std::string whole = read_text(tmp / "whole.tar.gz");
    write_text(tmp / "cut.tar.gz", whole.substr(0, whole.size() / 2));
    // The old file at the entry's name must survive the failed extraction byte for byte.
    write_text(tmp / "dest" / "a.txt", "old");
    EXPECT_FALSE(chain_of([&] { extract_archive(tmp / "cut.tar.gz", tmp / "dest"); }).empty());
    EXPECT_TRUE(read_text(tmp / "dest" / "a.txt") == "old") << "replaced by a cut-short file";
    std::vector<std::string> names;
    // Only a.txt may remain, so no partial or scratch file is left beside it.
    for (const auto& [name, what] : tree(tmp / "dest")) names.push_back(name);
    EXPECT_THAT(names, ElementsAre("a.txt"));
}

TEST(ArchiveServiceTest, FailuresCarryTheirMessages) {
    TempDir tmp;
    write_text(tmp / "file.txt", "not a folder");
    stdfs::create_directories(tmp / "src");
    stdfs::create_directories(tmp / "folder");
    write_text(tmp / "not-gzip.tar.gz", "plain text, not gzip data");
    const std::string t = tmp.path().string();

    // Creating from a file fails with one message and before the output's missing parent folder is
    // made.
    EXPECT_THAT(chain_of([&] { create_archive(tmp / "file.txt", tmp / "missing" / "a.tar.gz"); }),
                ElementsAre("not a directory: " + t + "/file.txt"));
    EXPECT_FALSE(stdfs::exists(tmp / "missing"));
    // When the output is a folder, the cause under "creating archive" is the system's "Is a
    // directory" message.
    EXPECT_THAT(chain_of([&] { create_archive(tmp / "src", tmp / "folder"); }),
                ElementsAre("creating archive " + t + "/folder", "Is a directory"));

    // Both a folder and a missing path fail with "not a file", and the destination is not created.
    EXPECT_THAT(chain_of([&] { extract_archive(tmp / "folder", tmp / "d1"); }),
                ElementsAre("not a file: " + t + "/folder"));
    EXPECT_THAT(chain_of([&] { extract_archive(tmp / "nothing.tar.gz", tmp / "d1"); }),
                ElementsAre("not a file: " + t + "/nothing.tar.gz"));
    EXPECT_FALSE(stdfs::exists(tmp / "d1"));

    // Unlike the failures above, a non-gzip file fails only after its destination, with its
    // parents, has been created.
    EXPECT_THAT(chain_of([&] { extract_archive(tmp / "not-gzip.tar.gz", tmp / "d2" / "deeper"); }),
                ElementsAre("extracting to " + t + "/d2/deeper", "invalid gzip header"));
    EXPECT_TRUE(stdfs::is_directory(tmp / "d2" / "deeper"));

    // A cut-off archive fails rather than passing for a complete one.
    write_text(tmp / "src" / "big.txt", std::string(300000, 'z') + std::string(300000, 'q'));
    create_archive(tmp / "src", tmp / "whole.tar.gz");
    std::string bytes = read_text(tmp / "whole.tar.gz");
    write_text(tmp / "cut.tar.gz", bytes.substr(0, bytes.size() / 2));
    auto chain = chain_of([&] { extract_archive(tmp / "cut.tar.gz", tmp / "d3"); });
    ASSERT_FALSE(chain.empty());
    // Only the outer context is checked, because the cause depends on where the stream is cut.
    EXPECT_EQ(chain[0], "extracting to " + t + "/d3");
}

// What the archive path names is asked of the opened file: a FIFO or a device
// there is refused before a byte is read, and nothing is extracted.
TEST(ArchiveServiceTest, AnArchiveThatIsNotAFileIsRefusedAtOnce) {
    TempDir tmp;
    ASSERT_EQ(mkfifo((tmp / "pipe.tar.gz").c_str(), 0600), 0);
    // The link is followed, so the type checked is that of /dev/zero, a character device, not of
    // the link.
    stdfs::create_symlink("/dev/zero", tmp / "zero.tar.gz");
    for (const char* name : {"pipe.tar.gz", "zero.tar.gz"}) {
        const stdfs::path archive = tmp / name;
        const std::vector<std::string> refused{"not a file: " + archive.string()};
        // Opening a FIFO with no writer blocks, and /dev/zero never ends, so each call must stop
        // with exactly the one "not a file" message; listing is held to the same refusal.
        test::expect_bounded_failure([&] { extract_archive(archive, tmp / "dest"); }, refused);
        test::expect_bounded_failure([&] { list_archive(archive); }, refused);
    }
    EXPECT_FALSE(stdfs::exists(tmp / "dest"));
}

}  // namespace
}  // namespace velk::archive_service
