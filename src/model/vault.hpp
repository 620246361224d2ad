/*
 * Defines the vault's own records: the lock manifest listing a snapshot folder's files with their
 * sha256 text, the snapshot metadata and diff records, and the history index that holds them. As
 * with the snapshot documents, each record carries a record_name and a fields() table that the
 * record layer walks. Several also set accepts_array, a flag the record layer consults. Only
 * HistoryIndex gets out-of-line from_json and to_json_pretty, which vault.cpp defines over the
 * record layer's JSON functions. HistoryEntry reuses the metadata and diff records for output
 * only.
 */
#pragma once
// The records of the vault besides the five documents: the "velk.lock"
// manifest of a snapshot folder and the ".history" index with its entries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/record.hpp"
#include "utils/time.hpp"
#include "utils/uuid.hpp"

namespace velk {

// One file of the folder. Equality compares path and hash, so a changed hash makes two locks
// unequal.
struct LockedFile {
    std::string path;
    std::string sha256;

    static constexpr std::string_view record_name = "LockedFile";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("path", &LockedFile::path), required("sha256", &LockedFile::sha256)};
    }
    friend bool operator==(const LockedFile&, const LockedFile&) = default;
};

// "velk.lock"
struct VelkLock {
    // Defaults to 1 for a newly built lock. A lock that is read takes the stored number.
    std::uint32_t schema_version = 1;
    // Value-initialized so a default lock has a defined time.
    UtcTime generated_at{};
    // Held as a Uuid here, while SnapshotMetadata and SnapshotDiff keep snapshot ids as text.
    Uuid snapshot_id;
    std::vector<LockedFile> files;

    static constexpr std::string_view record_name = "VelkLock";
    static constexpr auto fields() {
        using namespace record;
        using R = VelkLock;
        return std::tuple{required("schema_version", &R::schema_version), required("generated_at", &R::generated_at),
                          required("snapshot_id", &R::snapshot_id), required("files", &R::files)};
    }
    friend bool operator==(const VelkLock&, const VelkLock&) = default;
};

// Id and timestamp stay text exactly as recorded: the index is ordered by the
// timestamp's bytes, and the id names the snapshot's folder.
struct SnapshotMetadata {
    std::string id;
    std::string timestamp;
    std::string hostname;
    std::string os_version;
    // Starts at 0 when default-constructed.
    std::uint64_t total_packages = 0;
    // The only optional key in this record.
    std::optional<std::string> tag;

    // Set here and on the diff and index records, but not on LockedFile, VelkLock or HistoryEntry.
    static constexpr bool accepts_array = true;
    static constexpr std::string_view record_name = "SnapshotMetadata";
    static constexpr auto fields() {
        using namespace record;
        using R = SnapshotMetadata;
        return std::tuple{required("id", &R::id),
                          required("timestamp", &R::timestamp),
                          required("hostname", &R::hostname),
                          required("os_version", &R::os_version),
                          required("total_packages", &R::total_packages),
                          optional("tag", &R::tag)};
    }
    friend bool operator==(const SnapshotMetadata&, const SnapshotMetadata&) = default;
};

// Kinds of change in a diff. EnumTexts<ChangeType> lists the texts in this order, and added is the
// default for EnvironmentChange::change_type.
enum class ChangeType { added, removed, updated, modified };

}  // namespace velk

namespace velk::record {
template <>
struct EnumTexts<ChangeType> {
    static constexpr std::string_view name = "ChangeType";
    static constexpr std::array<std::string_view, 4> texts = {"added", "removed", "updated", "modified"};
};
}  // namespace velk::record

namespace velk {

// One change between two snapshots. category and item are free text, and the old value, new value
// and details are each optional.
struct EnvironmentChange {
    ChangeType change_type = ChangeType::added;
    std::string category;
    std::string item;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    std::optional<std::string> details;

    static constexpr bool accepts_array = true;
    static constexpr std::string_view record_name = "EnvironmentChange";
    static constexpr auto fields() {
        using namespace record;
        using R = EnvironmentChange;
        return std::tuple{required("change_type", &R::change_type), required("category", &R::category),
                          required("item", &R::item),               optional("old_value", &R::old_value),
                          optional("new_value", &R::new_value),     optional("details", &R::details)};
    }
    friend bool operator==(const EnvironmentChange&, const EnvironmentChange&) = default;
};

// Per-kind counters that all start at zero. The record itself does not tie them to the length of
// any changes list.
struct DiffSummary {
    std::uint64_t packages_added = 0;
    std::uint64_t packages_removed = 0;
    std::uint64_t packages_updated = 0;
    std::uint64_t env_vars_changed = 0;
    std::uint64_t extensions_added = 0;
    std::uint64_t extensions_removed = 0;
    std::uint64_t other_changes = 0;

    static constexpr bool accepts_array = true;
    static constexpr std::string_view record_name = "DiffSummary";
    static constexpr auto fields() {
        using namespace record;
        using R = DiffSummary;
        return std::tuple{required("packages_added", &R::packages_added),
                          required("packages_removed", &R::packages_removed),
                          required("packages_updated", &R::packages_updated),
                          required("env_vars_changed", &R::env_vars_changed),
                          required("extensions_added", &R::extensions_added),
                          required("extensions_removed", &R::extensions_removed),
                          required("other_changes", &R::other_changes)};
    }
    friend bool operator==(const DiffSummary&, const DiffSummary&) = default;
};

// A diff between two snapshots named by their id text, holding the individual changes and their
// counted summary.
struct SnapshotDiff {
    std::string from_snapshot;
    std::string to_snapshot;
    std::vector<EnvironmentChange> changes;
    // Written as a nested mapping through DiffSummary's own field table.
    DiffSummary summary;

    static constexpr bool accepts_array = true;
    static constexpr std::string_view record_name = "SnapshotDiff";
    static constexpr auto fields() {
        using namespace record;
        using R = SnapshotDiff;
        return std::tuple{required("from_snapshot", &R::from_snapshot), required("to_snapshot", &R::to_snapshot),
                          required("changes", &R::changes), required("summary", &R::summary)};
    }
    friend bool operator==(const SnapshotDiff&, const SnapshotDiff&) = default;
};

// ".history"
struct HistoryIndex {
    // Metadata for each listed snapshot. The ordering by timestamp bytes noted above is kept by
    // whatever fills this list, not by the vector.
    std::vector<SnapshotMetadata> snapshots;
    // std::map orders keys by std::string comparison, so diffs iterate in sorted key order
    // whatever order they were inserted in.
    std::map<std::string, SnapshotDiff> diffs;

    static constexpr bool accepts_array = true;
    static constexpr std::string_view record_name = "HistoryIndex";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("snapshots", &HistoryIndex::snapshots), required("diffs", &HistoryIndex::diffs)};
    }

    // The bytes of ".history" (pretty JSON, no final newline) and back.
    static HistoryIndex from_json(std::string_view text);
    std::string to_json_pretty() const;

    friend bool operator==(const HistoryIndex&, const HistoryIndex&) = default;
};

// One listed snapshot with what changed since the next older one; never
// stored, written for --json output.
struct HistoryEntry {
    // Built for output from one SnapshotMetadata plus the changes and summary of a diff, with no
    // map key of its own.
    SnapshotMetadata metadata;
    std::vector<EnvironmentChange> changes;
    DiffSummary summary;

    static constexpr std::string_view record_name = "HistoryEntry";
    static constexpr auto fields() {
        using namespace record;
        using R = HistoryEntry;
        return std::tuple{required("metadata", &R::metadata), required("changes", &R::changes),
                          required("summary", &R::summary)};
    }
    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

}  // namespace velk
