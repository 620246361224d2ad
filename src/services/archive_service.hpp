#pragma once
// Folder archives: one gzip stream (fixed header bytes, level 6) holding one
// GNU tar stream whose first entry is the folder itself, "./" (or "<top>/").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/vault.hpp"

namespace velk::archive_service {

// Packs the folder into a new gzip-compressed tar file. Links inside the
// folder are followed, but a linked folder that is one of its own ancestors on
// the walk is not descended; the archive itself and special files (FIFOs,
// sockets, devices) are left out.
// With `top`, every entry is named below "<top>/" instead of "./".
void create_archive(const std::filesystem::path& source, const std::filesystem::path& archive,
                    std::string_view top = {});

enum class EntryKind { directory, regular, symlink, hard_link, other };

// One entry as extraction would place it: its name as plain components.
struct ArchiveEntry {
    std::vector<std::string> components;
    EntryKind kind = EntryKind::other;
};

// The entries of the archive, read without unpacking anything; those that
// extraction skips for their name are left out.
std::vector<ArchiveEntry> list_archive(const std::filesystem::path& archive);

struct ExtractOptions {
    // Unpack only the entries below this top-level folder, into the
    // destination itself (the folder's name dropped); the rest is skipped.
    std::optional<std::string> only_below;
};

// Unpacks the archive under the destination folder, creating it. Nothing is
// written outside the destination: rooted names lose their root, names with
// ".." and links or hard links leading outside are skipped, device, FIFO and
// socket entries are skipped, and an entry whose parent crosses a link that
// leads outside (one on disk, or a link entry skipped for that) fails the
// unpacking.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                     const ExtractOptions& options = {});

// Unpacks a snapshot bundle into a new history folder under a fresh id and
// registers it in the history index; returns the entry it appended.
SnapshotMetadata import_snapshot(const std::filesystem::path& velk_dir, const std::filesystem::path& bundle);

}  // namespace velk::archive_service
