#pragma once
// The file operations whose calls differ between the systems: opening a file
// by a path that may hold any Unicode name, telling what was opened, forcing
// its data to disk, creating files and folders that only their owner may use,
// following links and replacing one file by another.

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace velk::fs::native {

// fopen with mode "rb" or "wb"; null with errno set on failure.
std::FILE* open(const std::filesystem::path& path, bool for_writing);

enum class Kind { regular, directory, other };

// What open_for_reading found. `file` is set, open in mode "rb", for a
// regular file only; `error` is the errno of an open that failed.
struct Opened {
    std::FILE* file = nullptr;
    int error = 0;
    Kind kind = Kind::other;
};

// Opens the path for reading, following links, and tells what it opened. The
// kind is asked of the open file itself, so nothing can take the name between
// the look and the open, and opening never waits (a FIFO without a writer, a
// terminal). Anything but a regular file is closed again at once.
Opened open_for_reading(const std::filesystem::path& path);

// The permission bits of the open file, for a copy of it to get.
std::filesystem::perms permissions_of(std::FILE* file);

// Like open for writing, but a file it creates is readable and writable by
// its owner only (0600 on Linux; on Windows a protected access list that
// lets in the user and the system alone). An existing file keeps its own.
std::FILE* create_private(const std::filesystem::path& path);
// Like create_private, but fails (errno EEXIST) when anything already stands
// at the path, so that no file is ever overwritten.
std::FILE* create_new_private(const std::filesystem::path& path);
// Opens the file for appending: every write lands at its end. A file it
// creates is private to its owner as with create_private.
std::FILE* open_append_private(const std::filesystem::path& path);

// Creates one folder that only its owner may use (0700 on Linux; on Windows
// the protected access list of create_private, which what is made inside
// inherits). The system's error, as a code, when not.
std::error_code make_private_dir(const std::filesystem::path& path);

// Gives `replacement`, a new file that is to replace `original`, the
// permissions of `original` when that is an existing file: its mode on Linux,
// its access list on Windows (where replace carries the read-only attribute
// over). Best effort: a failure leaves the replacement private.
void copy_permissions(const std::filesystem::path& original, const std::filesystem::path& replacement);

// The file that a path names once every link on the way is followed: the
// file a write through the path should replace. When nothing is at the path,
// the path itself. Windows answers with the file's final name, which the
// system gives for a link and a junction alike (Linux follows the links one
// by one, a dangling one too; on Windows a dangling link stays the path).
std::filesystem::path final_target(const std::filesystem::path& path);

// Renames `from` to `to`, replacing a file there, in one step: rename(2) on
// Linux. On Windows a target that another program holds open (editors,
// scanners, backup tools) is tried again for about two seconds, and a
// read-only target is replaced too and the result made read-only. The
// system's own error when it fails.
std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Something (a file, folder or link, even a dangling one) is at the path.
// On Windows a junction counts as a link too.
bool entry_exists(const std::filesystem::path& path);

// Asks the system to write the file's data through to the disk.
void flush_to_disk(std::FILE* file);

}  // namespace velk::fs::native
