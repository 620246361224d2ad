/*
 * Packs one profile folder into an archive and unpacks one back into the profile store. Import
 * reads the archive's entry list first to settle which folder it holds, then checks the
 * destination, and only then unpacks, limited to the entries below that folder. A new profile goes
 * through a staging folder and is moved in whole; with `force` an existing folder is unpacked over
 * in place.
 */
#include "asgard/bundle.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <set>

#include "asgard/store.hpp"
#include "base/error.hpp"
#include "base/platform.hpp"
#include "services/archive_fs.hpp"
#include "services/archive_service.hpp"
#include "services/vault_fs.hpp"

namespace velk::asgard {

void export_profile_bundle(const std::filesystem::path& out, const std::string& name,
                           const std::filesystem::path& folder) {
    archive_service::create_archive(folder, out, name);
}

std::string import_profile_bundle(const std::filesystem::path& archive, const std::filesystem::path& root,
                                  bool force) {
    // A set collapses repeated entries and keeps names sorted for the error below.
    std::set<std::string> folders;  // byte order
    for (const auto& entry : archive_service::list_archive(archive)) {
        const auto& parts = entry.components;
        // Exactly two components: "work/profile.yaml" qualifies; "work/sub/profile.yaml",
        // ".x/profile.yaml" or a link named profile.yaml do not.
        if (parts.size() == 2 && parts[1] == "profile.yaml" && entry.kind == archive_service::EntryKind::regular &&
            !parts[0].starts_with('.')) {
            folders.insert(parts[0]);
        }
    }
    if (folders.empty()) throw Error("archive did not contain a profile.yaml at the top level");
    if (folders.size() > 1) {
        throw Error(fmt::format("archive holds more than one profile folder: {}", fmt::join(folders, ", ")));
    }
    const std::string name = *folders.begin();
    const auto folder = root / platform::from_utf8(name);
    if (!force && store::profile_exists(root, name)) {
        throw Error(fmt::format(
            "profile `{}` already exists; pass --force to overwrite (note: existing files were preserved)", name));
    }
    // The destination is resolved before unpacking: a link there would carry
    // the profile's files out of the store.
    const auto kind = archive_fs::stat(folder, false).kind;
    // Anything at that name other than a folder, such as a file or a link, is refused before
    // unpacking.
    if (kind != archive_fs::Kind::missing && kind != archive_fs::Kind::directory) {
        throw Error(fmt::format("`{}` in the profile store is not a folder", name));
    }
    if (kind == archive_fs::Kind::missing) {
        // A new profile is unpacked in the velk directory's scratch folder and
        // moved into the store whole: never listed half unpacked.
        vault_fs::place_whole(root.parent_path() / "temp", folder, [&](const std::filesystem::path& staging) {
            // Only entries below `name` are unpacked, so other top-level entries of the archive
            // never reach the store.
            archive_service::extract_archive(archive, staging, {.only_below = name});
        });
    } else {
        archive_service::extract_archive(archive, folder, {.only_below = name});
    }
    return name;
}

}  // namespace velk::asgard
