/*
 * Builds into a uniquely named folder under the scratch folder, then renames it over the
 * destination; on any failure the staging folder is removed before the error is rethrown.
 */
#include "services/vault_fs.hpp"

#include "base/error.hpp"
#include "utils/fs.hpp"
#include "utils/uuid.hpp"

namespace velk::vault_fs {
namespace stdfs = std::filesystem;

void place_whole(const stdfs::path& scratch_dir, const stdfs::path& destination,
                 const std::function<void(const stdfs::path& folder)>& fill) {
    // A fresh UUID for each call keeps builds running at the same time apart.
    const stdfs::path staging = scratch_dir / ("staging-" + uuid::new_v4().to_string());
    try {
        fs::ensure_private_dir(staging);
        fill(staging);
        fs::ensure_private_dir(destination.parent_path());
        fs::rename_replacing(staging, destination);
    } catch (...) {
        discard(staging);
        throw;
    }
}

}  // namespace velk::vault_fs
