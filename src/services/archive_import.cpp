#include <fmt/format.h>

#include "model/error.hpp"
#include "services/archive_service.hpp"
#include "services/history.hpp"
#include "services/storage.hpp"
#include "utils/fs.hpp"
#include "utils/uuid.hpp"

namespace velk::archive_service {

SnapshotMetadata import_snapshot(const std::filesystem::path& velk_dir, const std::filesystem::path& bundle) {
    const std::string id = uuid::new_v4().to_string();
    const auto destination = history::snapshot_folder(velk_dir, id);
    extract_archive(bundle, destination);
    std::error_code ec;
    if (!std::filesystem::exists(destination / storage::k_machine_file, ec)) {
        throw Error("archive did not contain machine.json; refusing to register a malformed snapshot");
    }
    const MachineSnapshot machine = with_context(
        fmt::format("reading machine snapshot from {}", fs::display(destination)),
        [&] { return storage::load_machine(destination); });
    const PackageSnapshot packages = storage::load_packages(destination);

    SnapshotMetadata entry;
    entry.id = id;
    entry.timestamp = time::format_rfc3339(machine.captured_at, time::Offset::numeric);
    entry.hostname = machine.hostname;
    entry.os_version = machine.os_version;
    entry.total_packages = packages.packages.size();
    entry.tag = "imported-" + time::format_utc(machine.captured_at, "%Y%m%d-%H%M%S");
    history::append_history(velk_dir, entry);
    return entry;
}

}  // namespace velk::archive_service
