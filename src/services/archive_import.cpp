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
    const std::string id = uuid::new_v4().to_string();
    const auto destination = history::snapshot_folder(velk_dir, id);
    // The bundle is unpacked and checked beside "history" and moved into it
    // only when it holds a snapshot, so a failure leaves nothing there.
    const auto staging = velk_dir / (".import-" + id);
    try {
        fs::ensure_private_dir(staging);
        extract_archive(bundle, staging);
        if (!platform::target_exists(staging / storage::k_machine_file)) {
            throw Error("archive did not contain machine.json; refusing to register a malformed snapshot");
        }
        const MachineSnapshot machine = with_context(
            fmt::format("reading machine snapshot from {}", fs::display(staging)),
            [&] { return storage::load_machine(staging); });
        const PackageSnapshot packages = storage::load_packages(staging);

        SnapshotMetadata entry;
        entry.id = id;
        entry.timestamp = time::format_rfc3339(machine.captured_at, time::Offset::numeric);
        entry.hostname = machine.hostname;
        entry.os_version = machine.os_version;
        entry.total_packages = packages.packages.size();
        entry.tag = "imported-" + time::format_utc(machine.captured_at, "%Y%m%d-%H%M%S");

        fs::ensure_private_dir(destination.parent_path());
        std::error_code ec;
        stdfs::rename(staging, destination, ec);
        if (ec) throw_io(ec);
        history::append_history(velk_dir, entry);
        return entry;
    } catch (...) {
        vault_fs::discard(staging);
        vault_fs::discard(destination);
        throw;
    }
}

}  // namespace velk::archive_service
