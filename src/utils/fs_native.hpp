#pragma once
// The file operations whose calls differ between the systems: opening a file
// by a path that may hold any Unicode name, telling what was opened, forcing
// its data to disk, and creating files and folders that only their owner may
// use.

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
// its owner only (0600 on Linux; on Windows the folder's access list applies).
std::FILE* create_private(const std::filesystem::path& path);
// Like create_private, but fails (errno EEXIST) when anything already stands
// at the path, so that no file is ever overwritten.
std::FILE* create_new_private(const std::filesystem::path& path);
// Opens the file for appending: every write lands at its end. A file it
// creates is private to its owner as with create_private.
std::FILE* open_append_private(const std::filesystem::path& path);

// Creates one folder that only its owner may use (0700 on Linux; on Windows
// the parent's access list applies). The system's error, as a code, when not.
std::error_code make_private_dir(const std::filesystem::path& path);

// Something (a file, folder or link, even a dangling one) is at the path.
// On Windows a junction counts as a link too.
bool entry_exists(const std::filesystem::path& path);

// Asks the system to write the file's data through to the disk.
void flush_to_disk(std::FILE* file);

}  // namespace velk::fs::native
