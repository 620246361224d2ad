#pragma once
// The ".history" index of the vault root and the operations on it. The two
// writers hold an exclusive lock on ".history.lock" beside the index while
// they read, change and write it, so concurrent captures and imports all keep
// their entries.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/vault.hpp"

namespace velk::history {

// Adds the entry and keeps the index sorted newest first by the timestamp's
// bytes (stable, so equal timestamps keep their order and the new one goes
// last among them).
void append_history(const std::filesystem::path& vault_root, SnapshotMetadata entry);

// Keeps the newest `keep_last` entries; drops the others, the diffs whose key
// names one of them, and their folders under "history".
void prune_history(const std::filesystem::path& vault_root, std::uint64_t keep_last);

// A full id, else a tag, else a prefix of at least 6 bytes matching one id.
std::string resolve_snapshot_id(const std::filesystem::path& vault_root, std::string_view query);

// Every entry with its changes since the next older entry, newest first.
// All or nothing: one missing or unreadable folder fails the whole list.
std::vector<HistoryEntry> history_entries_with_changes(const std::filesystem::path& vault_root);

// The first entry recorded under `id`; none when the index does not hold it.
// Reads no snapshot folder.
std::optional<SnapshotMetadata> find_history_entry(const std::filesystem::path& vault_root, std::string_view id);

// That entry with its changes since the next older entry, as the list above
// has it, from the folders of that one pair only: the other snapshots'
// folders may be missing or damaged.
std::optional<HistoryEntry> history_entry_with_changes(const std::filesystem::path& vault_root, std::string_view id);

// The ids, in index order, that begin with `prefix`.
std::vector<std::string> history_id_prefix_matches(const HistoryIndex& index, std::string_view prefix);

// An id may name a folder only when it is one plain path component on every
// system: not empty, not "." or "..", without "/", "\" or ":".
bool is_plain_component(std::string_view id);

// The folder of a recorded snapshot: vault_root/history/id.
std::filesystem::path snapshot_folder(const std::filesystem::path& vault_root, std::string_view id);

}  // namespace velk::history
