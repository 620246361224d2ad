/*
 * Helpers for the archive tests. They run tar or gzip with a fixed environment and turn their
 * output into lines. They summarise a folder as a sorted map from relative path to "dir",
 * "file:<bytes>" or "link:<target>", so two trees compare with one equality. They also write
 * gzip-compressed GNU tar archives entry by entry with libarchive, names and link targets stored
 * exactly as given.
 */
#pragma once
// Archive helpers of the tests: GNU tar's listing, a folder as a map, and
// archives written entry by entry with libarchive, hostile ones included.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace velk::test {

namespace stdfs = std::filesystem;

inline ProcessResult run(const std::vector<std::string>& argv) {
    RunOptions options;
    // A fixed PATH and locale make the external tools and their output the same whatever the
    // caller's environment.
    options.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
    return run_process(argv, options);
}

// Splits on '\n' without keeping a trailing empty piece: "a\nb\n" gives "a", "b", an empty text
// gives nothing, and "\n" gives one empty line.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

inline std::vector<std::string> tar_names(const stdfs::path& archive) {
    auto result = run({"tar", "-tzf", archive.string()});
    // EXPECT rather than ASSERT, so a failed listing is reported and the caller gets whatever
    // lines were printed.
    EXPECT_EQ(result.status, 0) << result.err;
    return lines(result.out);
}

// Every path below the folder (links not followed) with a summary of what it is.
inline std::map<std::string, std::string> tree(const stdfs::path& root) {
    std::map<std::string, std::string> out;
    // The recursive iterator does not descend into folder links, so a link is recorded with its
    // target text and never walked.
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) {
            // The stored target is the link's raw text, such as "../y", not a resolved path.
            out[rel] = "link:" + stdfs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "dir";
        } else {
            out[rel] = "file:" + read_text(it->path());
        }
    }
    return out;
}

// One entry of a hand-made archive; names and targets are written as given.
struct Entry {
    char type;  // f file, d folder, l symbolic link, h hard link, p FIFO, c character device
    std::string name;
    std::string data_or_target;
};

inline void write_archive(const stdfs::path& path, const std::vector<Entry>& entries) {
    // GNU tar format with gzip compression. Each entry gets permissions 0644 and a fixed time, so
    // only type, name and contents vary between archives.
    archive* a = archive_write_new();
    archive_write_set_format_gnutar(a);
    archive_write_add_filter_gzip(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const Entry& entry : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, entry.name.c_str());
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, 1000000000, 0);
        switch (entry.type) {
            case 'f':
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_size(e, static_cast<la_int64_t>(entry.data_or_target.size()));
                break;
            case 'd': archive_entry_set_filetype(e, AE_IFDIR); break;
            case 'l':
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_copy_symlink(e, entry.data_or_target.c_str());
                break;
            // A hard link is written as a regular entry with a link name and no data, since only
            // 'f' entries write bytes below.
            case 'h':
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_copy_hardlink(e, entry.data_or_target.c_str());
                break;
            case 'p': archive_entry_set_filetype(e, AE_IFIFO); break;
            case 'c':
                archive_entry_set_filetype(e, AE_IFCHR);
                archive_entry_set_rdevmajor(e, 1);
                archive_entry_set_rdevminor(e, 3);
                break;
        }
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << entry.name;
        // Data is written only for non-empty files; the size set in the header tells the format
        // how many bytes follow.
        if (entry.type == 'f' && !entry.data_or_target.empty()) {
            archive_write_data(a, entry.data_or_target.data(), entry.data_or_target.size());
        }
        archive_entry_free(e);
    }
    // Closing flushes the last block and the gzip trailer; without it the file would be cut short.
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

}  // namespace velk::test
