#pragma once
// Deleting folders the vault owns without ever following a link out of them.
// vault_fs_posix.cpp and vault_fs_win.cpp implement it (on Windows junctions
// and WSL links are links too; other reparse points, such as OneDrive's, are
// not).

#include <filesystem>
#include <functional>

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

// Builds a folder where no reader looks and moves it into place whole:
// `fill` fills a new private folder under `scratch_dir`, which is then
// renamed to `destination`. A failure, or a process killed meanwhile, leaves
// nothing at the destination; after a failure the half-built folder goes
// too, while one a crash left behind stays in the scratch folder, where
// nothing reads it.
void place_whole(const std::filesystem::path& scratch_dir, const std::filesystem::path& destination,
                 const std::function<void(const std::filesystem::path& folder)>& fill);

}  // namespace velk::vault_fs
