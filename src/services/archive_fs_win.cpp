/*
 * Implements the archive file layer with Win32 handles. File keeps its HANDLE in m_handle as an
 * integer; -1, the value of INVALID_HANDLE_VALUE, means closed. stat, read_link, set_mtime and the
 * File openers go through one helper that grants every sharing mode. Times are converted between
 * Unix seconds and 100-nanosecond FILETIME ticks, and values a FILETIME cannot hold are clamped.
 * Metadata comes from one helper that asks the reparse layer whether a reparse point is a link.
 * read_link parses symbolic-link and junction data itself.
 */
#include "services/archive_fs.hpp"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/reparse_win.hpp"

namespace velk::archive_fs {
namespace {

constexpr int64_t k_epoch_offset = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns
// Lets other handles read, write, rename or delete the file while one opened here is held.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void throw_last_error() {
    throw_io(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

HANDLE to_handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr int64_t k_ticks_per_second = 10000000;
// 116444736000000000 / 10000000 = 11644473600 seconds between the two epochs.
constexpr int64_t k_epoch_seconds = k_epoch_offset / k_ticks_per_second;

int64_t to_unix(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // The division drops sub-second ticks; the tick count of the Unix epoch itself gives
    // 11644473600 - 11644473600 = 0.
    return static_cast<int64_t>(ticks / k_ticks_per_second) - k_epoch_seconds;
}

// An archive's times are outside input: one before 1601 or past what the
// 63 bits of a file time hold is kept at that end instead of wrapping. The
// earliest is one tick, since a time of 0 tells the system to change nothing.
FILETIME to_filetime(int64_t seconds) {
    constexpr int64_t latest = std::numeric_limits<int64_t>::max() / k_ticks_per_second - k_epoch_seconds;
    // For 0 seconds this gives (0 + 11644473600) * 10000000 = 116444736000000000 ticks; anything
    // before -11644473600 seconds becomes 1 tick.
    const int64_t ticks = seconds < -k_epoch_seconds ? 1
                          : seconds > latest        ? std::numeric_limits<int64_t>::max()
                                                    : (seconds + k_epoch_seconds) * k_ticks_per_second;
    FILETIME time;
    // A FILETIME keeps the 64-bit tick count as two 32-bit halves, low then high.
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffff);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return time;
}

// `path` is the name the handle was opened by, when there is one.
Info handle_info(HANDLE handle, bool follow, const std::wstring& path = {}) {
    BY_HANDLE_FILE_INFORMATION data;
    if (!GetFileInformationByHandle(handle, &data)) throw_last_error();
    Info info;
    // A link names another place; an on-demand or deduplicated file, say, is
    // the file or folder it presents.
    const reparse::Entry entry = reparse::entry_of(path, handle, data.dwFileAttributes);
    const DWORD attributes = entry.attributes;
    // Only an unfollowed open reports a link; when following, the handle is already on the target.
    if (!follow && reparse::is_link(entry)) {
        info.kind = Kind::symlink;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.kind = Kind::directory;
    } else {
        // A pipe or character device handle is not of disk type and counts as other.
        info.kind = GetFileType(handle) == FILE_TYPE_DISK ? Kind::regular : Kind::other;
    }
    info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.mtime = to_unix(data.ftLastWriteTime);
    // Windows has no Unix mode, so one is made: 0755 for folders, 0444 for read-only files, 0644
    // otherwise; uid and gid stay 0.
    if (info.kind == Kind::directory) {
        info.mode = 0755;
    } else {
        info.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    }
    // Volume serial and 64-bit file index together identify one file across all its names, as
    // device and inode do on POSIX.
    info.id = {data.dwVolumeSerialNumber, (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow};
    return info;
}

HANDLE open_handle(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, k_share_all, nullptr, disposition, flags, nullptr);
}

// The reparse data of symbolic links and junctions, as the file system
// returns it (the layout Windows documents for FSCTL_GET_REPARSE_POINT).
struct ReparseData {
    // Offsets and lengths are in bytes, counted from the name buffer after this header and, for
    // symbolic links, after the flags word.
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
};
// The flag bit of a symbolic link whose target is relative to the link's folder.
constexpr DWORD k_symlink_relative = 1;
// The largest reparse data the system stores, so one call gets it whole.
constexpr DWORD k_max_reparse_size = 16 * 1024;

}  // namespace

std::optional<std::filesystem::path> read_link(const std::filesystem::path& path) {
    // Opening the reparse point itself with only attribute access reads the link without following
    // it; FILE_FLAG_BACKUP_SEMANTICS allows opening a folder.
    HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<char> buffer(k_max_reparse_size);
    DWORD got = 0;
    BOOL ok = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                              static_cast<DWORD>(buffer.size()), &got, nullptr);
    // Closed before parsing, so none of the early returns below leaves the handle open.
    CloseHandle(handle);
    if (!ok || got < sizeof(ReparseData)) return std::nullopt;
    ReparseData head;
    std::memcpy(&head, buffer.data(), sizeof head);
    // Symbolic links carry a flags word before the names; junctions do not.
    size_t names = sizeof head;
    bool relative = false;
    if (head.tag == IO_REPARSE_TAG_SYMLINK) {
        DWORD flags = 0;
        if (got < names + sizeof flags) return std::nullopt;
        std::memcpy(&flags, buffer.data() + names, sizeof flags);
        relative = (flags & k_symlink_relative) != 0;
        names += sizeof flags;
    } else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT) {
        // Reparse points other than symbolic links and junctions give none.
        return std::nullopt;
    }
    size_t begin = names + head.substitute_offset;
    // The offsets come from the file system's data, so the name must lie within the bytes actually
    // returned.
    if (begin + head.substitute_length > got) return std::nullopt;
    // substitute_length counts bytes: a 22-byte name is 11 wide characters.
    std::wstring target(head.substitute_length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), buffer.data() + begin, head.substitute_length);
    // An absolute target is stored in the NT form "\??\C:\…".
    if (!relative && target.rfind(L"\\??\\", 0) == 0) target.erase(0, 4);
    return std::filesystem::path(target);
}

void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool directory) {
    // Unprivileged creation needs developer mode; older systems refuse the flag itself.
    constexpr DWORD k_unprivileged = 0x2;
    DWORD flags = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), flags | k_unprivileged)) return;
    // Only a rejected flag brings a second try without it; whichever error came last is thrown.
    if (GetLastError() == ERROR_INVALID_PARAMETER && CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return;
    throw_last_error();
}

Info stat(const std::filesystem::path& path, bool follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A missing file and a missing parent folder both give the default Info of kind missing.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        throw_last_error();
    }
    // The handle is closed on both the returning and the throwing path.
    try {
        Info info = handle_info(handle, follow, path.native());
        CloseHandle(handle);
        return info;
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
}

void set_mtime(const std::filesystem::path& path, int64_t mtime) {
    HANDLE handle = open_handle(path, FILE_WRITE_ATTRIBUTES, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) throw_last_error();
    FILETIME time = to_filetime(mtime);
    // The null creation and access times stay as they are.
    BOOL ok = SetFileTime(handle, nullptr, nullptr, &time);
    // Read before CloseHandle, which may change the last error.
    DWORD error = GetLastError();
    CloseHandle(handle);
    if (!ok) throw_io(std::error_code(static_cast<int>(error), std::system_category()));
}

File File::open_read(const std::filesystem::path& path) {
    HANDLE handle = open_handle(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE) throw_last_error();
    return File(reinterpret_cast<intptr_t>(handle));
}

File File::create_truncate(const std::filesystem::path& path) {
    // CREATE_ALWAYS empties an existing file and creates a missing one.
    HANDLE handle = open_handle(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) throw_last_error();
    return File(reinterpret_cast<intptr_t>(handle));
}

File File::create_new(const std::filesystem::path& path) {
    for (int attempt = 0;; ++attempt) {
        // CREATE_NEW fails on any existing name, so nothing is written through a link or another
        // name of a file.
        HANDLE handle = open_handle(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (handle != INVALID_HANDLE_VALUE) return File(reinterpret_cast<intptr_t>(handle));
        DWORD error = GetLastError();
        // Either code means the name is taken; one removal and one retry are tried before the
        // error is thrown.
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt > 0) throw_last_error();
        // Removing a directory link or junction removes the link, not its target.
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) throw_last_error();
        // RemoveDirectoryW fails on a folder that still holds entries, and that error is thrown.
        BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                               : DeleteFileW(path.c_str());
        if (!removed) throw_last_error();
    }
}

File::File(File&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle != -1) CloseHandle(to_handle(m_handle));
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

File::~File() {
    if (m_handle != -1) CloseHandle(to_handle(m_handle));
}

// The handle was opened on the target, so the info follows links.
Info File::info() const { return handle_info(to_handle(m_handle), true); }

size_t File::read(char* buffer, size_t size) {
    DWORD got = 0;
    // At most 0x40000000 bytes per call keeps the count within a DWORD; a shorter result is
    // returned as is.
    DWORD want = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
    if (!ReadFile(to_handle(m_handle), buffer, want, &got, nullptr)) {
        // A pipe whose writer has closed reports ERROR_BROKEN_PIPE, taken here as end of file.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        throw_last_error();
    }
    return got;
}

void File::write(const char* data, size_t size) {
    while (size > 0) {
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
        if (!WriteFile(to_handle(m_handle), data, want, &put, nullptr)) throw_last_error();
        data += put;
        size -= put;
    }
}

void File::write_at(uint64_t offset, const char* data, size_t size) {
    while (size > 0) {
        OVERLAPPED at{};
        // On a handle opened without overlapped I/O, these offsets make WriteFile write at that
        // position and wait for it.
        at.Offset = static_cast<DWORD>(offset & 0xffffffff);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
        if (!WriteFile(to_handle(m_handle), data, want, &put, &at)) throw_last_error();
        data += put;
        offset += put;
        size -= put;
    }
}

void File::truncate(uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    // Setting the end of file both shortens and lengthens the file.
    if (!SetFileInformationByHandle(to_handle(m_handle), FileEndOfFileInfo, &end, sizeof end)) throw_last_error();
}

void File::set_mtime(int64_t mtime) {
    FILETIME time = to_filetime(mtime);
    if (!SetFileTime(to_handle(m_handle), nullptr, nullptr, &time)) throw_last_error();
}

void File::close() {
    HANDLE handle = to_handle(m_handle);
    // Cleared first, so the destructor never closes the handle again, even when CloseHandle fails.
    m_handle = -1;
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) throw_last_error();
}

}  // namespace velk::archive_fs
