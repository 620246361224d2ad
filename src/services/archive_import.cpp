/*
 * Registers a gzip tar bundle as a new history snapshot. vault_fs::place_whole gives a staging
 * folder, the bundle is unpacked there, and it must hold the machine file. Its machine and package
 * records then fill the metadata. Once the folder is placed under a fresh id, the history record
 * is appended. If that append throws, the placed folder is discarded.
 */
#include <fmt/format.h>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "services/archive_service.hpp"
#include "services/history.hpp"
#include "services/storage.hpp"
#include "services/vault_fs.hpp"
#include "utils/fs.hpp"
#include "utils/uuid.hpp"

namespace velk::archive_service {
namespace stdfs = std::filesystem;

SnapshotMetadata import_snapshot(const stdfs::path& velk_dir, const stdfs::path& bundle) {
    // A new id per import, so one bundle imported twice gives two snapshots.
    const std::string id = uuid::new_v4().to_string();
    const auto destination = history::snapshot_folder(velk_dir, id);
    // The bundle is unpacked and checked in the velk directory's scratch
    // folder and moved into "history" only when it holds a snapshot, so a
    // failure, or a kill, leaves nothing there.
    SnapshotMetadata entry;
    vault_fs::place_whole(velk_dir / "temp", destination, [&](const stdfs::path& staging) {
        extract_archive(bundle, staging);
        if (!platform::target_exists(staging / storage::k_machine_file)) {
            throw Error("archive did not contain machine.json; refusing to register a malformed snapshot");
        }
        const MachineSnapshot machine = with_context(
            fmt::format("reading machine snapshot from {}", fs::display(staging)),
            [&] { return storage::load_machine(staging); });
        const PackageSnapshot packages = storage::load_packages(staging);

        entry.id = id;
        entry.timestamp = time::format_rfc3339(machine.captured_at, time::Offset::numeric);
        entry.hostname = machine.hostname;
        entry.os_version = machine.os_version;
        entry.total_packages = packages.packages.size();
        // The tag holds the capture time in UTC, to the second.
        entry.tag = "imported-" + time::format_utc(machine.captured_at, "%Y%m%d-%H%M%S");
    });
    try {
        history::append_history(velk_dir, entry);
    } catch (...) {
        vault_fs::discard(destination);
        throw;
    }
    return entry;
}

}  // namespace velk::archive_service
