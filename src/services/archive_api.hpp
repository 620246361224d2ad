#pragma once
// The archive library's functions as one table, so the library can be
// loaded when an archive is first read or written (see archive_api_posix.cpp).

#include <archive.h>
#include <archive_entry.h>

#define VELK_ARCHIVE_FUNCTIONS(X)                                                                        \
    X(archive_entry_clear) X(archive_entry_copy_pathname) X(archive_entry_filetype) X(archive_entry_free) \
    X(archive_entry_hardlink) X(archive_entry_hardlink_utf8) X(archive_entry_mtime)                       \
    X(archive_entry_mtime_is_set) X(archive_entry_new) X(archive_entry_pathname)                          \
    X(archive_entry_pathname_utf8) X(archive_entry_set_filetype) X(archive_entry_set_gid)                 \
    X(archive_entry_set_mtime) X(archive_entry_set_perm) X(archive_entry_set_size) X(archive_entry_set_uid) \
    X(archive_entry_size) X(archive_entry_symlink) X(archive_entry_symlink_utf8) X(archive_error_string)   \
    X(archive_read_data_block) X(archive_read_free) X(archive_read_new) X(archive_read_next_header)        \
    X(archive_read_open) X(archive_read_support_format_tar) X(archive_set_error) X(archive_write_close)   \
    X(archive_write_data) X(archive_write_finish_entry) X(archive_write_free) X(archive_write_header)      \
    X(archive_write_new) X(archive_write_open) X(archive_write_set_format_gnutar)

namespace velk::archive_service {

struct ArchiveApi {
#define VELK_ARCHIVE_MEMBER(name) decltype(&::name) name;
    VELK_ARCHIVE_FUNCTIONS(VELK_ARCHIVE_MEMBER)
#undef VELK_ARCHIVE_MEMBER
};

// The table, filled on first use; throws when the library cannot be loaded.
const ArchiveApi& archive_api();

// Sets what this system needs on a new tar reader: on Windows the library
// would take the names for text in the ANSI code page, where velk's archives
// (and GNU tar's) hold UTF-8.
void prepare_tar_reader(archive* reader);

}  // namespace velk::archive_service
