/*
 * Implements fs_native on Windows with Win32 calls, wrapping the handles it opens into C runtime
 * descriptors and FILE* streams so callers use the same stdio calls as on POSIX. Private files and
 * folders all get one protected access list, built once per process from the current user's SID;
 * when building it fails, every later private create fails with that same error. Win32 errors are
 * turned into errno values through detail::errno_of, except in replace, which returns the raw
 * system error. replace retries transient sharing and lock failures using the pause table and
 * moves the read-only bit off the target and back around the rename.
 */
#include "utils/fs_native.hpp"

#include "utils/fs_native_win_detail.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace velk::fs::native {
namespace stdfs = std::filesystem;

namespace detail {

// Sharing violation, access denied and lock violation are the transient cases; any other error
// ends the replace loop at once.
bool retries_replace(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Every code not listed becomes EINVAL, so callers cannot tell those failures apart by errno.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_NO_MORE_FILES:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ENOENT;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_ACCESS_DENIED:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE:
            return EACCES;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        default: return EINVAL;
    }
}

std::wstring ordinary_path(const std::wstring& final_path) {
    std::wstring out;
    // "\\?\UNC\server\share\x" becomes "\\server\share\x" by dropping eight characters and putting
    // back two backslashes; "\\?\C:\x" becomes "C:\x" by dropping four. Any other form, a volume
    // GUID path for one, is returned as given.
    if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        out = L"\\\\" + final_path.substr(8);
    } else if (final_path.rfind(L"\\\\?\\", 0) == 0 && final_path.size() >= 6 && final_path[5] == L':') {
        out = final_path.substr(4);
    } else {
        return final_path;
    }
    // Room for the suffix of a temporary file beside it.
    constexpr size_t k_room = 16;
    // For example a 250-character ordinary form plus 16 is 266, not under MAX_PATH (260), so the
    // long form is kept.
    return out.size() + k_room < MAX_PATH ? out : final_path;
}

}  // namespace detail

namespace {

// Lets other holders read, write, delete or rename the file while this handle is open.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The protected access list of what velk keeps private: full access for the
// user running it and for the system, nothing inherited from the folder
// above, inherited by what is made inside. The user's own SID stands in the
// list rather than OWNER RIGHTS: an elevated administrator's files are owned
// by the Administrators group, which the same user's ordinary runs cannot use.
struct PrivateAttributes {
    // FALSE keeps handles made with these attributes out of child processes; the descriptor
    // pointer stays null until the list is built.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    DWORD error = 0;  // why it could not be built
};

PrivateAttributes build_private_attributes() {
    PrivateAttributes out;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        out.error = GetLastError();
        return out;
    }
    DWORD size = 0;
    // This first call only asks how big the TOKEN_USER buffer must be and fails by design; if even
    // that cannot be answered, size stays 0 and the check below fails.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    wchar_t* sid = nullptr;
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
                     ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    // GetLastError is read before CloseHandle, which could overwrite it.
    out.error = got ? 0 : GetLastError();
    CloseHandle(token);
    if (!got) return out;
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)";
    // LocalFree releases the string ConvertSidToStringSidW allocated; the SID text is already
    // copied into sddl.
    LocalFree(sid);
    // The descriptor is kept for the life of the process.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &out.attributes.lpSecurityDescriptor, nullptr)) {
        out.error = GetLastError();
    }
    return out;
}

// Null, with the last error set, when the access list cannot be built.
SECURITY_ATTRIBUTES* private_attributes() {
    // Built on first use and kept, a failure included: a failed build is not retried while the
    // process lives. A function-local static is initialized only once even when threads race to
    // it.
    static PrivateAttributes made = build_private_attributes();
    if (made.error) {
        SetLastError(made.error);
        return nullptr;
    }
    return &made.attributes;
}

// disposition picks the variant: CREATE_ALWAYS for create_private, CREATE_NEW (fails when anything
// is there) for create_new_private, OPEN_ALWAYS (opens or creates) for appending.
std::FILE* open_private(const stdfs::path& path, DWORD disposition, bool append) {
    SECURITY_ATTRIBUTES* attributes = private_attributes();
    if (!attributes) {
        errno = detail::errno_of(GetLastError());
        return nullptr;
    }
    // The sharing _wfopen gives.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, attributes,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = detail::errno_of(GetLastError());
        return nullptr;
    }
    // On success the descriptor owns the handle, so from here on failures close the descriptor,
    // not the handle, and closing the stream closes both.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), append ? _O_APPEND : 0);
    if (fd < 0) {
        const int err = errno;
        CloseHandle(handle);
        errno = err;
        return nullptr;
    }
    // _O_APPEND on the descriptor moves every write to the end, matching the stream mode "ab".
    std::FILE* file = _fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        const int err = errno;
        _close(fd);
        errno = err;
    }
    return file;
}

// The stream keeps owning this handle; it must not be closed directly.
HANDLE handle_of(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

std::FILE* open(const stdfs::path& path, bool for_writing) {
    return _wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
}

Opened open_for_reading(const stdfs::path& path) {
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
    // A pipe or character device reports a type other than FILE_TYPE_DISK and is classed as other
    // without further questions.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        out.kind = Kind::other;
    } else if (!GetFileInformationByHandle(handle, &info)) {
        out.error = detail::errno_of(GetLastError());
    } else {
        out.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::directory : Kind::regular;
    }
    // A failed information query leaves kind other and error set, so the stream is closed and only
    // a regular file opened without error is handed out.
    if (out.kind == Kind::regular && !out.error) {
        out.file = file;
    } else {
        std::fclose(file);
    }
    return out;
}

stdfs::perms permissions_of(std::FILE* file) {
    constexpr auto readable = stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read;
    constexpr auto writable = stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write;
    BY_HANDLE_FILE_INFORMATION info;
    // Windows has no group or other bits: the read-only attribute gives 0444, anything else 0666,
    // and a failed query counts as writable.
    if (GetFileInformationByHandle(handle_of(file), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        return readable;
    }
    return readable | writable;
}

std::FILE* create_private(const stdfs::path& path) { return open_private(path, CREATE_ALWAYS, false); }

std::FILE* create_new_private(const stdfs::path& path) { return open_private(path, CREATE_NEW, false); }

std::FILE* open_append_private(const stdfs::path& path) { return open_private(path, OPEN_ALWAYS, true); }

std::error_code make_private_dir(const stdfs::path& path) {
    SECURITY_ATTRIBUTES* attributes = private_attributes();
    if (attributes && CreateDirectoryW(path.c_str(), attributes)) return {};
    return {detail::errno_of(GetLastError()), std::generic_category()};
}

void copy_permissions(const stdfs::path& original, const stdfs::path& replacement) {
    const DWORD attributes = GetFileAttributesW(original.c_str());
    // A missing original or a folder leaves the replacement with the private list it was created
    // with.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // dacl points into descriptor, so descriptor is freed only after the list has been set on the
    // replacement.
    if (GetNamedSecurityInfoW(original.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // An access list that inherits from the folder inherits again: both
    // files stand in the same folder.
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    // SetNamedSecurityInfoW takes a non-const name, so the path is copied into a writable string.
    std::wstring name = replacement.native();
    SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
}

stdfs::path final_target(const stdfs::path& path) {
    // No access asked: holders that share nothing do not stop this open.
    HANDLE handle =
        CreateFileW(path.c_str(), 0, k_share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    // Starts with MAX_PATH characters; when the name is longer, the call returns the size needed,
    // terminator included, and the buffer is grown once and asked again.
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    // Zero means failure, and a length still too big means the name grew between the two calls;
    // either way the path as given is returned.
    if (length == 0 || length >= name.size()) return path;
    name.resize(length);
    return stdfs::path(detail::ordinary_path(name));
}

std::error_code replace(const stdfs::path& from, const stdfs::path& to) {
    constexpr DWORD k_settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                 FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_TEMPORARY;
    // Only attributes SetFileAttributesW accepts are passed on, and an empty set has to be written
    // as FILE_ATTRIBUTE_NORMAL.
    const auto set_attributes = [&](DWORD attributes) {
        attributes &= k_settable;
        SetFileAttributesW(to.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    };
    // Windows never replaces a read-only file: the bit comes off the old file
    // first and goes onto the new one after.
    const DWORD before = GetFileAttributesW(to.c_str());
    // Only a file target that is read-only has its bit moved; a missing target or a folder is
    // renamed onto as is.
    const bool read_only = before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_READONLY) &&
                           !(before & FILE_ATTRIBUTE_DIRECTORY);
    if (read_only) set_attributes(before & ~FILE_ATTRIBUTE_READONLY);
    DWORD error = 0;
    // attempt counts failed tries: the 12 pauses allow 13 tries, and 10+20+40+80+160+6×250+190 is
    // 2000 ms in all.
    for (size_t attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            if (read_only) {
                const DWORD after = GetFileAttributesW(to.c_str());
                if (after != INVALID_FILE_ATTRIBUTES) set_attributes(after | FILE_ATTRIBUTE_READONLY);
            }
            return {};
        }
        error = GetLastError();
        // Stops at an error that a retry cannot cure, or once the last pause has been used
        // (attempt 12).
        if (!detail::retries_replace(error) || attempt == detail::k_replace_pauses.size()) break;
        Sleep(detail::k_replace_pauses[attempt]);
    }
    // On failure the target gets its old attributes back, read-only included, so it is left as
    // before.
    if (read_only) set_attributes(before);
    // Unlike the other calls here, the error is the raw Win32 code in the system category, not an
    // errno.
    return {static_cast<int>(error), std::system_category()};
}

// Attributes, which the system reads without following a link.
bool entry_exists(const stdfs::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// _commit asks the system to write the descriptor's data to disk; data still held in the FILE
// buffer is not covered by it.
void flush_to_disk(std::FILE* file) { _commit(_fileno(file)); }

}  // namespace velk::fs::native
