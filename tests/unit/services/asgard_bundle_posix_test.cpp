/*
 * Exercises export_profile_bundle and import_profile_bundle against a temporary folder tree on a
 * POSIX filesystem. Each test builds a profile store under dir/velk/asgard through the fixture. It
 * then writes a gzip tar, either by exporting a real profile or by hand through
 * test::write_archive. Finally it imports the tar and compares test::tree snapshots taken before
 * and after. The tests pin the rules an import keeps: the archive must hold exactly one top-level
 * profile folder, an existing profile is kept unless force is passed, no entry or link may write
 * outside that folder, and a failed import leaves the store unchanged.
 */
#include "asgard/bundle.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/store.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"
#include "unit/services/archive_test_support.hpp"

namespace velk::asgard {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Gives each test a fresh temporary directory. root sits under a velk folder so one test can
// snapshot the whole velk tree around the store.
class BundleTest : public ::testing::Test {
protected:
    test::TempDir dir;
    stdfs::path root = dir / "velk" / "asgard";
    stdfs::path bundle = dir / "bundle.tar.gz";

    // Writes a file relative to the store root, so put("work/profile.yaml", ...) creates
    // root/work/profile.yaml.
    void put(const std::string& rel, const std::string& text) { test::write_text(root / rel, text); }
};

TEST_F(BundleTest, ExportImportRoundTrip) {
    put("work/profile.yaml", "name: work\n");
    put("work/notes/a.txt", "a");
    export_profile_bundle(bundle, "work", root / "work");
    EXPECT_THAT(test::tar_names(bundle),
                UnorderedElementsAre("work/", "work/profile.yaml", "work/notes/", "work/notes/a.txt"));
    // The folder entry must be the first entry in the archive, ahead of the files inside it.
    EXPECT_EQ(test::tar_names(bundle).front(), "work/");

    const auto other = dir / "other" / "asgard";
    // Importing into a different store returns the profile name found in the archive and
    // reproduces the exported tree exactly.
    EXPECT_EQ(import_profile_bundle(bundle, other, false), "work");
    EXPECT_EQ(test::tree(other), test::tree(root));
    // Importing creates no state file, so an import never makes a profile active.
    EXPECT_FALSE(stdfs::exists(store::state_path(other)));
}

TEST_F(BundleTest, ExistingProfileIsUntouchedWithoutForceAndOverwrittenWithIt) {
    put("work/profile.yaml", "name: work\ndescription: bundled\n");
    put("work/new.txt", "new");
    export_profile_bundle(bundle, "work", root / "work");
    // Clearing the store and writing a different work profile sets up a name clash with the
    // bundle.
    stdfs::remove_all(root);
    put("work/profile.yaml", "name: work\ndescription: mine\n");
    put("work/own.txt", "own");
    const auto before = test::tree(root);

    // Without force the import fails, and its message says existing files were preserved. The tree
    // comparison right after checks that claim.
    EXPECT_EQ(test::error_of([&] { import_profile_bundle(bundle, root, false); }),
              "profile `work` already exists; pass --force to overwrite (note: existing files were preserved)");
    EXPECT_EQ(test::tree(root), before);

    // With force, bundled files overwrite same-named files and new ones are added. own.txt, which
    // exists only locally, stays: the import merges into the folder rather than replacing it.
    EXPECT_EQ(import_profile_bundle(bundle, root, true), "work");
    EXPECT_EQ(test::tree(root), (std::map<std::string, std::string>{
                                    {"work", "dir"},
                                    {"work/profile.yaml", "file:name: work\ndescription: bundled\n"},
                                    {"work/new.txt", "file:new"},
                                    {"work/own.txt", "file:own"},
                                }));
}

TEST_F(BundleTest, ArchivesWithoutOneProfileFolder) {
    put("work/profile.yaml", "name: work\n");
    const auto before = test::tree(root);
    // Each case pairs archive entries with the expected error; the entry kinds are 'f' file, 'd'
    // folder and 'l' link with its target. In the first case profile.yaml appears only at the
    // root, under a hidden folder, as a folder or as a link, and none of these counts. In the
    // second, three folders are listed sorted byte-wise, so B precedes a and b, and names
    // differing only in case count as distinct.
    const std::pair<std::vector<test::Entry>, const char*> cases[] = {
        {{{'f', "profile.yaml", "name: top\n"}, {'f', "other/readme", "x"}, {'f', ".hidden/profile.yaml", "x"},
          {'d', "dir/profile.yaml/", ""}, {'l', "linked/profile.yaml", "/etc/passwd"}},
         "archive did not contain a profile.yaml at the top level"},
        {{{'f', "b/profile.yaml", "name: b\n"}, {'f', "a/profile.yaml", "name: a\n"}, {'f', "B/profile.yaml", "x"}},
         "archive holds more than one profile folder: B, a, b"},
    };
    for (const auto& [entries, message] : cases) {
        test::write_archive(bundle, entries);
        EXPECT_EQ(test::error_of([&] { import_profile_bundle(bundle, root, false); }), message);
        // The shape check fails before anything is written, so force changes neither the message
        // nor the store.
        EXPECT_EQ(test::error_of([&] { import_profile_bundle(bundle, root, true); }), message);
        EXPECT_EQ(test::tree(root), before);
    }
}

TEST_F(BundleTest, HostileBundlesChangeNothingOutsideTheProfileFolder) {
    put("work/profile.yaml", "name: work\n");
    test::write_text(dir / "outside" / "secret.txt", "secret");
    // Entries include a parent step, an absolute path, a drive-letter path and a path climbing out
    // through .. segments. They also include a link pointing outside with a file written through
    // it, a top-level state file, a file aimed at another profile and a stray top-level file.
    test::write_archive(bundle, {
                                    {'f', "evil/profile.yaml", "name: evil\n"},
                                    {'f', "../x", "x"},
                                    {'f', "/abs.txt", "abs"},
                                    {'f', "C:/drive.txt", "drive"},
                                    {'f', "evil/../../escape.txt", "escape"},
                                    {'l', "evil/out", "../../../outside"},
                                    {'f', "evil/out/secret.txt", "overwritten"},
                                    {'f', ".state.json", "{\"active_profile\": \"evil\"}"},
                                    {'f', "work/other.txt", "hijacked"},
                                    {'f', "top.txt", "top"},
                                    {'f', "evil/inner.txt", "inner"},
                                });
    stdfs::create_directories(dir / "velk" / "temp");  // the scratch folder every velk directory has
    const auto velk_before = test::tree(dir / "velk");
    // The last message in the chain names the link entry out, so the import is stopped at the link
    // whose target leads away, before the file behind it is written.
    EXPECT_EQ(test::chain_of([&] { import_profile_bundle(bundle, root, false); }).back(),
              "out leads outside the destination");
    EXPECT_EQ(test::read_text(dir / "outside" / "secret.txt"), "secret");
    // Nothing changed: the failed import left no half-unpacked profile.
    EXPECT_EQ(test::tree(dir / "velk"), velk_before);
    // Neither the parent-step entry nor the climbing entry landed beside the store.
    EXPECT_FALSE(stdfs::exists(dir / "x"));
    EXPECT_FALSE(stdfs::exists(dir / "escape.txt"));
    EXPECT_FALSE(stdfs::exists(root / "evil" / "out"));
}

// The store already holds evil as a link to an outside folder; even with force the import refuses
// to unpack through it, so outside stays empty.
TEST_F(BundleTest, ALinkInThePlaceOfTheProfileFolderIsNotUnpackedThrough) {
    stdfs::create_directories(root);
    stdfs::create_directories(dir / "outside");
    stdfs::create_directory_symlink(dir / "outside", root / "evil");
    test::write_archive(bundle, {{'f', "evil/profile.yaml", "name: evil\n"}});
    EXPECT_EQ(test::error_of([&] { import_profile_bundle(bundle, root, true); }),
              "`evil` in the profile store is not a folder");
    EXPECT_TRUE(stdfs::is_empty(dir / "outside"));
}

}  // namespace
}  // namespace velk::asgard
