#include "utils/file_lock.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "base/error.hpp"

namespace velk::fs {
namespace {

[[noreturn]] void throw_last_error() {
    throw_io(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
    // Shared for reading, writing and deletion, so that the lock file never
    // stands in the way of anything but another lock.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_last_error();
    OVERLAPPED at{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
        DWORD error = GetLastError();
        CloseHandle(handle);
        throw_io(std::error_code(static_cast<int>(error), std::system_category()));
    }
    m_handle = reinterpret_cast<intptr_t>(handle);
}

FileLock::~FileLock() {
    HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    OVERLAPPED at{};
    UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(handle);
}

}  // namespace velk::fs
