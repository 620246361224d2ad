/*
 * Implements the fs_native calls on POSIX systems with open, fstat, fcntl, mkdir, rename and
 * fsync. Private files are opened as descriptors with mode 0600 and O_CLOEXEC, then wrapped in a
 * FILE* for writing. open_for_reading opens without blocking, asks fstat about the descriptor it
 * got, and restores blocking reads only for a regular file. An open that a signal interrupts is
 * tried again.
 */
#include "utils/fs_native.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace velk::fs::native {
namespace stdfs = std::filesystem;

std::FILE* open(const stdfs::path& path, bool for_writing) {
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
}

namespace {

// Repeats the open while a signal interrupts it (EINTR); returns the descriptor, or -1 with errno
// from the last try.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The extra flag picks the variant: O_TRUNC empties an existing file, O_EXCL refuses any existing
// entry, O_APPEND makes writes land at the end. The mode 0600 applies only when the open creates
// the file, and the umask can only narrow it.
std::FILE* open_private(const stdfs::path& path, int flags) {
    int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        // close may change errno, so the errno of the failed fdopen is saved and put back for the
        // caller.
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

}  // namespace

Opened open_for_reading(const stdfs::path& path) {
    Opened out;
    // Without O_NONBLOCK a FIFO with no writer would block the open itself.
    int fd = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        ::close(fd);
        return out;
    }
    out.kind = S_ISREG(st.st_mode) ? Kind::regular : S_ISDIR(st.st_mode) ? Kind::directory : Kind::other;
    if (out.kind != Kind::regular) {
        ::close(fd);
        return out;
    }
    // O_NONBLOCK was needed only for the open; it is cleared before wrapping, so reads of the
    // regular file are ordinary blocking reads.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(out.file = ::fdopen(fd, "rb"))) {
        out.error = errno;
        ::close(fd);
    }
    return out;
}

stdfs::perms permissions_of(std::FILE* file) {
    struct stat st;
    // A failed fstat falls back to owner read and write.
    if (::fstat(fileno(file), &st) != 0) return stdfs::perms::owner_read | stdfs::perms::owner_write;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    return static_cast<stdfs::perms>(st.st_mode & 07777);
}

std::FILE* create_private(const stdfs::path& path) { return open_private(path, O_TRUNC); }

std::FILE* create_new_private(const stdfs::path& path) { return open_private(path, O_EXCL); }

std::FILE* open_append_private(const stdfs::path& path) { return open_private(path, O_APPEND); }

std::error_code make_private_dir(const stdfs::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return {};
    return {errno, std::generic_category()};
}

void copy_permissions(const stdfs::path& original, const stdfs::path& replacement) {
    std::error_code ec;
    auto status = stdfs::status(original, ec);
    // status follows links, so the mode copied is that of the file a link at original points to; a
    // missing or non-regular original leaves the replacement as it was created.
    if (ec || !stdfs::is_regular_file(status)) return;
    stdfs::permissions(replacement, status.permissions(), ec);
}

stdfs::path final_target(const stdfs::path& path) {
    std::error_code ec;
    stdfs::path target = path;
    // At most 40 hops, so a loop of links ends. A relative target is joined to the folder of the
    // link holding it, without normalizing: link /a/x pointing at ../b gives /a/../b.
    for (int hops = 0; hops < 40 && stdfs::is_symlink(target, ec); ++hops) {
        auto next = stdfs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::error_code replace(const stdfs::path& from, const stdfs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

bool entry_exists(const stdfs::path& path) {
    std::error_code ec;
    auto status = stdfs::symlink_status(path, ec);
    // symlink_status does not follow the last link, so a dangling link counts as something; any
    // error counts as nothing there.
    return !ec && status.type() != stdfs::file_type::not_found;
}

void flush_to_disk(std::FILE* file) { ::fsync(fileno(file)); }

}  // namespace velk::fs::native
