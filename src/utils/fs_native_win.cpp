#include "utils/fs_native.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace velk::fs::native {

std::FILE* open(const std::filesystem::path& path, bool for_writing) {
    return _wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
}

std::FILE* create_private(const std::filesystem::path& path) { return open(path, true); }

namespace {

std::FILE* open_new_or_existing(const std::filesystem::path& path, int flags, const char* mode) {
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

}  // namespace

std::FILE* create_new_private(const std::filesystem::path& path) {
    return open_new_or_existing(path, _O_EXCL, "wb");
}

std::FILE* open_append_private(const std::filesystem::path& path) {
    return open_new_or_existing(path, _O_APPEND, "ab");
}

std::error_code make_private_dir(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::create_directory(path, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
    return ec;
}

// Attributes, which the system reads without following a link.
bool entry_exists(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void flush_to_disk(std::FILE* file) { _commit(_fileno(file)); }

}  // namespace velk::fs::native
