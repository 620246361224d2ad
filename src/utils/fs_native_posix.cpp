#include "utils/fs_native.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velk::fs::native {

std::FILE* open(const std::filesystem::path& path, bool for_writing) {
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
}

namespace {

std::FILE* open_private(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

}  // namespace

std::FILE* create_private(const std::filesystem::path& path) { return open_private(path, O_TRUNC); }

std::FILE* create_new_private(const std::filesystem::path& path) { return open_private(path, O_EXCL); }

std::FILE* open_append_private(const std::filesystem::path& path) { return open_private(path, O_APPEND); }

std::error_code make_private_dir(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return {};
    return {errno, std::generic_category()};
}

bool entry_exists(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    return !ec && status.type() != std::filesystem::file_type::not_found;
}

void flush_to_disk(std::FILE* file) { ::fsync(fileno(file)); }

}  // namespace velk::fs::native
