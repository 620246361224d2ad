#include "services/vault_fs.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "base/error.hpp"

namespace velk::vault_fs {
namespace stdfs = std::filesystem;
namespace {

[[noreturn]] void throw_last_error() {
    throw_io(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

void remove_entry(const std::wstring& path, DWORD attributes) {
    // Read-only entries refuse deletion until the flag is cleared.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    BOOL ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    if (!ok) throw_last_error();
}

void remove_wide(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (is_missing(GetLastError())) return;
        throw_last_error();
    }
    // A junction or symbolic link is a reparse point: remove it, never enter it.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        std::wstring pattern = path + L"\\*";
        HANDLE handle = FindFirstFileW(pattern.c_str(), &found);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND) throw_last_error();
        } else {
            try {
                do {
                    std::wstring name = found.cFileName;
                    if (name == L"." || name == L"..") continue;
                    remove_wide(path + L"\\" + name);
                } while (FindNextFileW(handle, &found));
                if (GetLastError() != ERROR_NO_MORE_FILES) throw_last_error();
            } catch (...) {
                FindClose(handle);
                throw;
            }
            FindClose(handle);
        }
    }
    remove_entry(path, attributes);
}

}  // namespace

void remove_tree(const stdfs::path& path) {
    auto native = path;
    native.make_preferred();
    remove_wide(native.wstring());
}

}  // namespace velk::vault_fs
