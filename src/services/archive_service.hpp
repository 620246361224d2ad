#pragma once
// Folder archives: one gzip stream (fixed header bytes, level 6) holding one
// GNU tar stream whose first entry is the folder itself, "./".

#include <filesystem>

#include "model/vault.hpp"

namespace velk::archive_service {

// Packs the folder into a new gzip-compressed tar file. Links inside the
// folder are followed, but a linked folder that is one of its own ancestors on
// the walk is not descended; the archive itself and special files (FIFOs,
// sockets, devices) are left out.
void create_archive(const std::filesystem::path& source, const std::filesystem::path& archive);

// Unpacks the archive under the destination folder, creating it. Nothing is
// written outside the destination: rooted names lose their root, names with
// ".." and links or hard links leading outside are skipped, device, FIFO and
// socket entries are skipped, and an entry whose parent crosses a link that
// leads outside (one on disk, or a link entry skipped for that) fails the
// unpacking.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

// Unpacks a snapshot bundle into a new history folder under a fresh id and
// registers it in the history index; returns the entry it appended.
SnapshotMetadata import_snapshot(const std::filesystem::path& velk_dir, const std::filesystem::path& bundle);

}  // namespace velk::archive_service
