#pragma once
// An exclusive lock between processes, held on a file that exists only to be
// locked. file_lock_posix.cpp (flock) and file_lock_win.cpp (LockFileEx)
// implement it. The file is never removed: a process waiting on it would
// otherwise end up holding a lock on a name nobody else uses any more.

#include <cstdint>
#include <filesystem>

namespace velk::fs {

class FileLock {
public:
    // Creates the file when missing (readable by its owner only) and blocks
    // until this process holds the lock; the system's error when it cannot.
    explicit FileLock(const std::filesystem::path& path);
    // Releases the lock. The system also releases it when the process ends,
    // however it ends.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    intptr_t m_handle;
};

}  // namespace velk::fs
