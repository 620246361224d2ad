/*
 * Implements the archive file layer with POSIX calls. File wraps a raw descriptor in m_handle,
 * where -1 means closed. Every open adds close-on-exec and retries on EINTR, and the read and
 * write loops retry on EINTR too. The move operations and close set a handle they give up to -1,
 * so the destructor never closes a descriptor twice.
 */
#include "services/archive_fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error.hpp"

namespace velk::archive_fs {
namespace {

Info to_info(const struct stat& st) {
    Info info;
    if (S_ISDIR(st.st_mode)) {
        info.kind = Kind::directory;
    } else if (S_ISREG(st.st_mode)) {
        info.kind = Kind::regular;
    } else if (S_ISLNK(st.st_mode)) {
        info.kind = Kind::symlink;
    } else {
        info.kind = Kind::other;
    }
    info.size = static_cast<uint64_t>(st.st_size);
    info.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    // Keeps the permission, setuid, setgid and sticky bits and drops the type bits: a regular
    // file's 0100755 gives 0755.
    info.mode = static_cast<uint32_t>(st.st_mode & 07777);
    info.uid = static_cast<uint32_t>(st.st_uid);
    info.gid = static_cast<uint32_t>(st.st_gid);
    info.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return info;
}

// O_CLOEXEC keeps the descriptor from being inherited by programs started meanwhile; any failure
// other than EINTR returns -1 with errno set.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

Info stat(const std::filesystem::path& path, bool follow) {
    struct stat st;
    int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        // ENOENT, from a missing parent or, when following, a dangling link, gives the default
        // Info of kind missing.
        if (errno == ENOENT) return {};
        throw_io(errno);
    }
    return to_info(st);
}

std::optional<std::filesystem::path> read_link(const std::filesystem::path& path) {
    // readlink does not say when it cut the text short, so a result that fills the buffer doubles
    // it: a 300-byte target fills 256 bytes, then reads whole into 512.
    std::string buffer(256, '\0');
    while (true) {
        ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool) {
    if (::symlink(target.c_str(), link.c_str()) != 0) throw_io(errno);
}

void set_mtime(const std::filesystem::path& path, int64_t mtime) {
    // UTIME_OMIT leaves the access time as it is.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) throw_io(errno);
}

File File::open_read(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer.
    int fd = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) throw_io(errno);
    return File(fd);
}

File File::create_truncate(const std::filesystem::path& path) {
    int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) throw_io(errno);
    return File(fd);
}

File File::create_new(const std::filesystem::path& path) {
    for (int attempt = 0;; ++attempt) {
        // With O_CREAT and O_EXCL any existing name fails the open, a link included, so nothing is
        // written through it.
        int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0) return File(fd);
        // Only one removal is tried; if the name is taken again, the second failure throws instead
        // of looping.
        if (errno != EEXIST || attempt > 0) throw_io(errno);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) throw_io(errno);
        // rmdir fails on a folder that still holds entries, and that error is thrown.
        if ((S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) throw_io(errno);
    }
}

File::File(File&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle >= 0) ::close(static_cast<int>(m_handle));
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

File::~File() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
}

Info File::info() const {
    struct stat st;
    if (::fstat(static_cast<int>(m_handle), &st) != 0) throw_io(errno);
    return to_info(st);
}

size_t File::read(char* buffer, size_t size) {
    while (true) {
        ssize_t n = ::read(static_cast<int>(m_handle), buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw_io(errno);
    }
}

void File::write(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(m_handle), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_io(errno);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void File::write_at(uint64_t offset, const char* data, size_t size) {
    while (size > 0) {
        // pwrite leaves the descriptor's position alone, so each call carries the offset advanced
        // by earlier writes.
        ssize_t n = ::pwrite(static_cast<int>(m_handle), data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_io(errno);
        }
        data += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
}

void File::truncate(uint64_t size) {
    if (::ftruncate(static_cast<int>(m_handle), static_cast<off_t>(size)) != 0) throw_io(errno);
}

void File::set_mtime(int64_t mtime) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    if (::futimens(static_cast<int>(m_handle), times) != 0) throw_io(errno);
}

void File::close() {
    int fd = static_cast<int>(m_handle);
    // Marked closed first, so even a throwing close leaves nothing for the destructor.
    m_handle = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw_io(errno);
}

}  // namespace velk::archive_fs
