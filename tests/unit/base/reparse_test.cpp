/*
 * Checks is_link over a table of attribute and tag pairs. An entry counts as a link only when its
 * attributes carry the reparse-point bit and its tag is a name surrogate or reads as zero. Without
 * that bit the tag is ignored, so a leftover tag on a plain file or folder is no link. Reparse
 * points that present their data in place, such as cloud, deduplicated or placeholder files, are
 * not links.
 */
#include "base/reparse.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace velk::reparse {
namespace {

// Attribute bits are spelled out locally so each row can combine them freely.
constexpr uint32_t k_directory = 0x10;
constexpr uint32_t k_archive = 0x20;
constexpr uint32_t k_readonly = 0x1;
constexpr uint32_t k_offline = 0x1000;
constexpr uint32_t k_recall_on_data_access = 0x400000;
// This bit is taken from the header under test, so the rows set exactly the bit is_link checks. If
// the two drifted apart, every reparse row would quietly turn into a plain entry.
constexpr uint32_t k_reparse = k_attribute_reparse_point;

TEST(Reparse, NameSurrogatesAreLinksOtherReparsePointsAreWhatTheyPresent) {
    struct Case {
        const char* what;
        uint32_t attributes;
        uint32_t tag;
        bool link;
    };
    // Each row gives a label, the attributes, the tag and whether is_link must answer true. The
    // label is only there for the failure message.
    const Case cases[] = {
        {"plain file", k_archive, 0, false},
        {"plain folder", k_directory, 0, false},
        {"junction", k_reparse | k_directory, k_tag_mount_point, true},
        {"file symbolic link", k_reparse | k_archive, k_tag_symlink, true},
        {"folder symbolic link", k_reparse | k_directory, k_tag_symlink, true},
        {"read-only symbolic link", k_reparse | k_readonly, k_tag_symlink, true},
        {"OneDrive file, online only", k_reparse | k_archive | k_offline | k_recall_on_data_access, 0x9000001A,
         false},
        {"OneDrive folder", k_reparse | k_directory, 0x9000701A, false},
        {"OneDrive file, highest cloud tag", k_reparse | k_archive, 0x9000F01A, false},
        {"deduplicated file", k_reparse | k_archive, 0x80000013, false},
        {"container layer folder", k_reparse | k_directory, 0x90001018, false},
        {"container layer file", k_reparse | k_archive, 0x80000018, false},
        {"app execution alias", k_reparse | k_archive, 0x8000001B, false},
        {"single-instance storage file", k_reparse | k_archive, 0x80000007, false},
        {"projected file system placeholder", k_reparse | k_directory, 0x9000001C, false},
        {"OneDrive (older tag)", k_reparse | k_archive, 0x80000021, false},
        {"NFS special file", k_reparse | k_archive, 0x80000014, false},
        {"WSL socket", k_reparse | k_archive, 0x80000023, false},
        // Every name-surrogate tag names another place, not only the two velk can read.
        {"WSL symbolic link", k_reparse | k_archive, 0xA000001D, true},
        {"WSL symbolic link to a folder", k_reparse | k_directory, 0xA000001D, true},
        {"container link", k_reparse | k_archive, 0xA0000027, true},
        {"container link, second kind", k_reparse | k_archive, 0xA0001027, true},
        {"container tombstone", k_reparse | k_archive, 0xA000001F, true},
        {"global reparse point", k_reparse | k_directory, 0xA0000019, true},
        {"a tag Windows has not named yet, name surrogate", k_reparse | k_directory, 0xA00000FF, true},
        {"a tag Windows has not named yet, no name surrogate", k_reparse | k_directory, 0x800000FF, false},
        {"unreadable tag", k_reparse | k_directory, 0, true},
        // A find result's reserved field holds junk when the entry is no reparse point.
        {"stale link tag on a plain folder", k_directory, k_tag_mount_point, false},
        {"stale link tag on a plain file", k_archive, k_tag_symlink, false},
    };
    // EXPECT_EQ does not stop the loop, so every row is checked even after one fails. The streamed
    // label names the failing row.
    for (const auto& c : cases) EXPECT_EQ(is_link(c.attributes, c.tag), c.link) << c.what;
}

}  // namespace
}  // namespace velk::reparse
