#pragma once
// File helpers. velk's own files (settings, vault documents, index, state)
// are replaced atomically with write_file and, like the folders velk makes
// for them, are private to their owner: the vault holds the environment,
// tokens included. The user's own files that restore rewrites go through
// write_file_in_place after their backup and get ordinary permissions.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velk::fs {

// Creates the folder and its missing parents; an existing folder is fine.
void ensure_dir(const std::filesystem::path& dir);

// Like ensure_dir, but every folder it creates is usable by its owner only
// (0700 on Linux). Existing folders keep their permissions.
void ensure_private_dir(const std::filesystem::path& dir);

// Replaces the whole file: writes a temporary file beside it, flushes it and
// renames it over the target (over the file a symbolic link points to), so a
// crash or a full disk never leaves half a file. A new file is readable by
// its owner only (0600 on Linux); a replaced one keeps its permissions.
// Creates the parent folder as ensure_private_dir does.
void write_file(const std::filesystem::path& path, std::string_view content);

// Renames `from` to `to` in one step, replacing a file at `to` as rename(2)
// does. On Windows a target that another program holds open is waited for
// (about two seconds) and a read-only one is replaced too, staying
// read-only; the system's own error when it still fails.
void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Truncates and rewrites the file where it stands. Creates the parent folder.
void write_file_in_place(const std::filesystem::path& path, std::string_view content);

// Writes a new file (owner-only) under `path`, or, when that name is taken,
// under the first free name with "-2", "-3", … put before its extension
// ("a.bak" → "a-2.bak"). Never replaces a file. Returns the path written.
// Creates the parent folder as ensure_private_dir does.
std::filesystem::path write_new_file(const std::filesystem::path& path, std::string_view content);

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using ReadFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading, following links. What was opened is
// checked on the open file, so nothing can be swapped in between, and the
// open never waits on a FIFO or a device: a folder fails with the system's
// error, anything else that is not a regular file (a FIFO, a device, a
// socket) with "{path} is not a regular file", before a byte is read.
ReadFile open_regular_file(const std::filesystem::path& path);

// The whole content of a regular file, opened as open_regular_file does.
std::string read_file(const std::filesystem::path& path);

// Copies a regular file, opened as open_regular_file does, to `to` (created
// or truncated; a link there is followed) and gives the copy the source's
// permission bits.
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Something (a file, folder or link, even a dangling one) is at the path.
bool exists(const std::filesystem::path& path);

// The user's profile folder, or "could not resolve user profile directory".
std::filesystem::path home_dir();

// Standard input and standard output are both terminals.
bool is_interactive();

// A program of that name is found on PATH.
bool command_exists(const std::string& name);

// The path as UTF-8 text in the platform's display form.
std::string display(const std::filesystem::path& path);

}  // namespace velk::fs
