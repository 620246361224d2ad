#pragma once
// Deleting folders the vault owns without ever following a link out of them.
// vault_fs_posix.cpp and vault_fs_win.cpp implement it (on Windows a junction
// is a link too).

#include <filesystem>

namespace velk::vault_fs {

// Deletes the path and everything below it. A symbolic link or junction, at
// the top or anywhere inside, is removed itself; what it points to is never
// touched. A missing path is fine; the first failure throws.
void remove_tree(const std::filesystem::path& path);

// remove_tree for the clean-up after a failure: the failure being handled is
// the one to report, so one of the clean-up is ignored.
inline void discard(const std::filesystem::path& path) noexcept {
    try {
        remove_tree(path);
    } catch (...) {
    }
}

}  // namespace velk::vault_fs
