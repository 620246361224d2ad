/*
 * File helpers built on the fs_native layer and the platform module. write_file replaces a file by
 * writing a randomly named temporary beside the final target, flushing it to disk and renaming it
 * over the target; the temporary is removed on any failure. write_file_in_place and copy_file
 * write straight into the destination, and write_new_file takes the first free name. Reads go
 * through open_regular_file, so directories and other non-regular entries fail before anything is
 * read. Every writer finishes through write_stream, which turns the first failing step into an
 * exception.
 */
#include "utils/fs.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "utils/fs_native.hpp"

namespace velk::fs {
namespace stdfs = std::filesystem;
namespace {

// Writes the content into the open file and closes it, reporting the first failure.
void write_stream(std::FILE* file, std::string_view content, bool sync) {
    // Empty content skips fwrite. A short write that leaves errno unset is reported as EIO.
    size_t written = content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), file);
    int err = written == content.size() ? 0 : (errno ? errno : EIO);
    if (!err && std::fflush(file) != 0) err = errno ? errno : EIO;
    if (!err && sync) native::flush_to_disk(file);
    // fclose runs even after an earlier failure, so the FILE is always released, but its own error
    // counts only when nothing failed before it.
    if (std::fclose(file) != 0 && !err) err = errno ? errno : EIO;
    if (err) throw_io(err);
}

}  // namespace

void ensure_dir(const stdfs::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) throw_io(ec);
}

// Missing parents are created first, recursively, each through make_private_dir. A root's
// parent_path is the root itself, which stops the recursion. A directory that already exists is
// accepted as it is, whatever its permissions.
void ensure_private_dir(const stdfs::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    if (stdfs::is_directory(dir, ec)) return;
    const stdfs::path parent = dir.parent_path();
    if (parent != dir) ensure_private_dir(parent);
    ec = native::make_private_dir(dir);
    // Another process may have made it meanwhile.
    std::error_code ignored;
    if (ec && !(ec == std::errc::file_exists && stdfs::is_directory(dir, ignored))) throw_io(ec);
}

void write_file(const stdfs::path& path, std::string_view content) {
    ensure_private_dir(path.parent_path());
    // The temporary is the final target's path plus a suffix, so it sits in the same directory and
    // the rename stays within it.
    const stdfs::path target = native::final_target(path);
    std::random_device rd;
    auto tmp = target;
    // A random suffix, as in name.tmp-12345, keeps writers running at the same time from sharing a
    // temporary.
    tmp += ".tmp-" + std::to_string(rd());
    try {
        std::FILE* file = native::create_private(tmp);
        if (!file) throw_io(errno);
        // The replacement keeps the permissions of the file it replaces (a
        // vault document the user made private stays so), set before any
        // content goes in.
        native::copy_permissions(target, tmp);
        write_stream(file, content, true);
        rename_replacing(tmp, target);
    } catch (...) {
        std::error_code ignored;
        stdfs::remove(tmp, ignored);
        throw;
    }
}

void rename_replacing(const stdfs::path& from, const stdfs::path& to) {
    if (auto ec = native::replace(from, to)) throw_io(ec);
}

// There is no temporary and no sync, and the directory is made with default permissions rather
// than private ones.
void write_file_in_place(const stdfs::path& path, std::string_view content) {
    ensure_dir(path.parent_path());
    std::FILE* file = native::open(path, true);
    if (!file) throw_io(errno);
    write_stream(file, content, false);
}

stdfs::path write_new_file(const stdfs::path& path, std::string_view content) {
    ensure_private_dir(path.parent_path());
    // Tries path, then stem-2.ext, stem-3.ext and so on, so report.txt becomes report-2.txt. Only
    // EEXIST moves on to the next name; any other error throws.
    for (int n = 1;; ++n) {
        stdfs::path candidate = path;
        if (n > 1) {
            stdfs::path name = path.stem();
            name += "-" + std::to_string(n);
            name += path.extension();
            candidate = path.parent_path() / name;
        }
        std::FILE* file = native::create_new_private(candidate);
        if (!file) {
            if (errno == EEXIST) continue;
            throw_io(errno);
        }
        write_stream(file, content, false);
        return candidate;
    }
}

ReadFile open_regular_file(const stdfs::path& path) {
    native::Opened opened = native::open_for_reading(path);
    if (opened.error) throw_io(opened.error);
    // A folder fails as reading one always has.
    if (opened.kind == native::Kind::directory) throw_io(EISDIR);
    if (!opened.file) throw Error(fmt::format("{} is not a regular file", display(path)));
    return ReadFile(opened.file);
}

std::string read_file(const stdfs::path& path) {
    ReadFile file = open_regular_file(path);
    std::string out;
    // Documents run to megabytes; growing the string as it fills copies them
    // again and again. The size is only a hint: the read goes to the end.
    std::error_code ec;
    // A failed size query only skips the reservation.
    if (const auto size = stdfs::file_size(path, ec); !ec) out.reserve(size);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) out.append(buffer, n);
    // fread returning 0 means either end of file or an error; ferror tells the two apart.
    if (std::ferror(file.get())) throw_io(errno ? errno : EIO);
    return out;
}

void copy_file(const stdfs::path& from, const stdfs::path& to) {
    ReadFile source = open_regular_file(from);
    // Permissions are read from the open source and applied to the destination only after the copy
    // has been closed.
    const stdfs::perms perms = native::permissions_of(source.get());
    std::FILE* copy = native::open(to, true);
    if (!copy) throw_io(errno);
    try {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, source.get())) > 0) {
            if (std::fwrite(buffer, 1, n, copy) != n) throw_io(errno ? errno : EIO);
        }
        if (std::ferror(source.get())) throw_io(errno ? errno : EIO);
    } catch (...) {
        std::fclose(copy);
        throw;
    }
    // Empty content makes write_stream only flush and close the copy, reporting any failure of
    // those steps.
    write_stream(copy, {}, false);
    std::error_code ec;
    stdfs::permissions(to, perms, ec);
    if (ec) throw_io(ec);
}

bool exists(const stdfs::path& path) { return native::entry_exists(path); }

stdfs::path home_dir() {
    auto dir = platform::profile_dir();
    if (!dir) throw Error("could not resolve user profile directory");
    return *dir;
}

// Both standard input and standard output must be terminals.
bool is_interactive() {
    if (!platform::is_terminal(platform::Stream::input)) return false;
    return platform::is_terminal(platform::Stream::output);
}

bool command_exists(const std::string& name) { return platform::find_executable(name).has_value(); }

// make_preferred switches separators to the platform's own (backslashes on Windows) before the
// path is converted to UTF-8.
std::string display(const stdfs::path& path) {
    auto shown = path;
    shown.make_preferred();
    return platform::to_utf8(shown);
}

}  // namespace velk::fs
