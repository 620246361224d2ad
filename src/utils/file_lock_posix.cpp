#include "utils/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.hpp"

namespace velk::fs {

FileLock::FileLock(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw_io(errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        throw_io(err);
    }
    m_handle = fd;
}

FileLock::~FileLock() {
    // Closing the only descriptor of the open file releases its lock.
    ::close(static_cast<int>(m_handle));
}

}  // namespace velk::fs
