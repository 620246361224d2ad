#include "utils/fs_native.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

namespace velk::fs::native {

std::FILE* open(const std::filesystem::path& path, bool for_writing) {
    return _wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
}

namespace {

HANDLE handle_of(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

Opened open_for_reading(const std::filesystem::path& path) {
    Opened out;
    // Opening does not wait on Windows: a pipe or a device is told apart by
    // its handle. A folder does not open at all.
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) {
        out.error = errno;
        return out;
    }
    HANDLE handle = handle_of(file);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        out.kind = Kind::other;
    } else if (!GetFileInformationByHandle(handle, &info)) {
        out.error = EIO;
    } else {
        out.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::directory : Kind::regular;
    }
    if (out.kind == Kind::regular && !out.error) {
        out.file = file;
    } else {
        std::fclose(file);
    }
    return out;
}

std::filesystem::perms permissions_of(std::FILE* file) {
    namespace stdfs = std::filesystem;
    constexpr auto readable = stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read;
    constexpr auto writable = stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle_of(file), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        return readable;
    }
    return readable | writable;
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
