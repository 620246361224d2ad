/*
 * Keeps the vault's snapshot history: a JSON index at .history listing snapshot metadata newest
 * first, with each snapshot's documents in history/<id>. Writers take .history.lock, then read,
 * change and rewrite the whole index. Readers load the index, find entries by id, tag or prefix,
 * and compute each entry's changes. They stream only the compared fields out of its folder's
 * documents and diff them against the next older entry's. A walk over the index hands each loaded
 * comparison document on to the next step, so every folder is read once.
 */
#include "services/history.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "model/record_json.hpp"
#include "services/storage.hpp"
#include "services/vault_fs.hpp"
#include "utils/file_lock.hpp"
#include "utils/fs.hpp"
#include "utils/json_text.hpp"

namespace velk::history {
namespace stdfs = std::filesystem;
namespace {

stdfs::path index_path(const stdfs::path& root) { return root / ".history"; }

// Held over every read-modify-write of the index, so that two processes
// (a scheduled capture and a manual one, an import meanwhile) never write
// over each other's entries.
fs::FileLock lock_index(const stdfs::path& root) { return fs::FileLock(root / ".history.lock"); }

// None while the vault has no index yet.
std::optional<HistoryIndex> load_index(const stdfs::path& root) {
    const auto path = index_path(root);
    // A vault without a .history file has no index; each caller decides whether that means empty,
    // an error or nothing to do.
    if (!fs::exists(path)) return std::nullopt;
    return HistoryIndex::from_json(fs::read_file(path));
}

void write_index(const stdfs::path& root, const HistoryIndex& index) {
    fs::write_file(index_path(root), index.to_json_pretty());
}

// ---- Comparison documents --------------------------------------------------------
//
// What a snapshot contributes to the comparison, pulled straight out of its
// folder's documents by the streaming reader. Values of other shapes than
// expected count as empty, as the comparison rules say; only a syntax error
// (or an unreadable file) fails.

using Text = std::optional<std::string>;

struct NamedVersion {
    std::string name;
    // None when the element has no version or a non-string one, and none still compares as a
    // value: none against "1.0" is a change.
    Text version;
};

struct ComparisonDoc {
    std::vector<NamedVersion> packages;
    // std::map orders by name, so environment and git_config rows come out in byte order of name.
    std::map<std::string, Text> environment;
    std::vector<NamedVersion> extensions;
    std::map<std::string, Text> git_config;
};

Text take_text(json::Reader& in) {
    // A non-string value (a number, null or an object) is consumed so the reader stays on the next
    // key, and it counts as missing.
    if (in.peek() != json::Token::string) {
        in.skip_value();
        return std::nullopt;
    }
    return in.read_string();
}

// Calls on_member(key) for each member of the top-level object, which must
// consume the value; any other top-level value is skipped.
template <class F>
void each_top_member(json::Reader& in, F&& on_member) {
    if (in.peek() != json::Token::object) {
        in.skip_value();
    } else {
        in.begin_object();
        std::string key;
        while (in.next_key(key)) on_member(key);
    }
    in.finish();
}

// For each object element of the array the reader stands on, calls
// on_element with the texts under `first_key` and `second_key` (none when
// absent or not a string; the last of a repeated key counts).
template <class F>
void each_element_pair(json::Reader& in, std::string_view first_key, std::string_view second_key, F&& on_element) {
    if (in.peek() != json::Token::array) {
        in.skip_value();
        return;
    }
    in.begin_array();
    std::string key;
    while (in.next_element()) {
        // Array elements that are not objects are skipped, so other shapes count as empty.
        if (in.peek() != json::Token::object) {
            in.skip_value();
            continue;
        }
        Text first;
        Text second;
        in.begin_object();
        while (in.next_key(key)) {
            if (key == first_key) {
                first = take_text(in);
            } else if (key == second_key) {
                second = take_text(in);
            } else {
                in.skip_value();
            }
        }
        // Called with both texts even when the name is missing; the callers drop such elements.
        on_element(std::move(first), std::move(second));
    }
}

void read_name_versions(const std::string& text, std::string_view list_key, std::string_view name_key,
                        std::vector<NamedVersion>& out) {
    json::Reader in(text);
    each_top_member(in, [&](const std::string& key) {
        if (key != list_key) {
            in.skip_value();
            return;
        }
        // With two "packages" members holding [a] and [b], the list ends as [b] only.
        out.clear();  // a repeated key: the last one counts
        each_element_pair(in, name_key, "version", [&](Text name, Text version) {
            // Elements without a string name are dropped; a missing version is kept as none.
            if (name) out.push_back({std::move(*name), std::move(version)});
        });
    });
}

void read_pairs(const std::string& text, std::string_view list_key, std::string_view name_key,
                std::string_view value_key, std::map<std::string, Text>& out) {
    json::Reader in(text);
    each_top_member(in, [&](const std::string& key) {
        if (key != list_key) {
            in.skip_value();
            return;
        }
        out.clear();
        each_element_pair(in, name_key, value_key, [&](Text name, Text value) {
            // insert_or_assign means a name seen twice in one list keeps the later value.
            if (name) out.insert_or_assign(std::move(*name), std::move(value));
        });
    });
}

// The text of a document, or none when the folder has no such file.
std::optional<std::string> read_document(const stdfs::path& folder, std::string_view name) {
    auto path = folder / std::string(name);
    if (!fs::exists(path)) return std::nullopt;
    return fs::read_file(path);
}

std::optional<ComparisonDoc> load_comparison(const stdfs::path& root, const std::string& id) {
    // An id that is not one plain path component never reaches the file system; it is treated like
    // a missing folder.
    if (!is_plain_component(id)) return std::nullopt;
    auto folder = snapshot_folder(root, id);
    std::error_code ec;
    // The error_code form turns access errors into false, so an unreadable folder also counts as
    // missing instead of throwing.
    if (!stdfs::is_directory(folder, ec)) return std::nullopt;
    ComparisonDoc doc;
    // Each document is optional: a missing file leaves its part empty, so every item of that kind
    // on the other side shows as added or removed.
    if (auto text = read_document(folder, storage::k_packages_file)) {
        read_name_versions(*text, "packages", "name", doc.packages);
    }
    if (auto text = read_document(folder, storage::k_env_file)) {
        read_pairs(*text, "user_variables", "name", "value", doc.environment);
    }
    if (auto text = read_document(folder, storage::k_vscode_file)) {
        read_name_versions(*text, "extensions", "identifier", doc.extensions);
    }
    if (auto text = read_document(folder, storage::k_git_config_file)) {
        read_pairs(*text, "entries", "key", "value", doc.git_config);
    }
    return doc;
}

// ---- Comparison ------------------------------------------------------------------

void add(std::vector<EnvironmentChange>& changes, ChangeType type, std::string_view category, const std::string& item,
         const Text& old_value, const Text& new_value) {
    changes.push_back({type, std::string(category), item, old_value, new_value, std::nullopt});
}

std::vector<EnvironmentChange> compare(const ComparisonDoc& older, const ComparisonDoc& newer) {
    std::vector<EnvironmentChange> changes;

    {
        std::unordered_map<std::string_view, std::size_t> first_in_newer;
        // try_emplace keeps the first index of a repeated name, so later duplicates in newer are
        // ignored when versions are matched.
        for (std::size_t i = 0; i < newer.packages.size(); ++i) first_in_newer.try_emplace(newer.packages[i].name, i);
        std::unordered_set<std::string_view> in_older;
        // With older {git 2.40} and newer {git 2.41, node 20}, git gives updated 2.40 to 2.41 and
        // node gives added with after 20.
        for (const auto& old_package : older.packages) {
            in_older.insert(old_package.name);
            auto found = first_in_newer.find(old_package.name);
            if (found == first_in_newer.end()) {
                add(changes, ChangeType::removed, "package", old_package.name, old_package.version, std::nullopt);
            } else if (newer.packages[found->second].version != old_package.version) {
                add(changes, ChangeType::updated, "package", old_package.name, old_package.version,
                    newer.packages[found->second].version);
            }
        }
        // A name repeated in newer and absent from older yields one added row per repeat.
        for (const auto& new_package : newer.packages) {
            if (!in_older.contains(new_package.name)) {
                add(changes, ChangeType::added, "package", new_package.name, std::nullopt, new_package.version);
            }
        }
    }

    // Walking the ordered maps gives removed and modified rows in name order, and a second pass
    // then appends the added names.
    for (const auto& [name, value] : older.environment) {
        auto found = newer.environment.find(name);
        if (found == newer.environment.end()) {
            add(changes, ChangeType::removed, "env_var", name, value, std::nullopt);
        } else if (found->second != value) {
            add(changes, ChangeType::modified, "env_var", name, value, found->second);
        }
    }
    for (const auto& [name, value] : newer.environment) {
        if (!older.environment.contains(name)) add(changes, ChangeType::added, "env_var", name, std::nullopt, value);
    }

    {
        std::unordered_set<std::string_view> older_ids;
        std::unordered_set<std::string_view> newer_ids;
        for (const auto& e : older.extensions) older_ids.insert(e.name);
        for (const auto& e : newer.extensions) newer_ids.insert(e.name);
        // Extensions compare by identifier only; unlike packages, a version change alone produces
        // no row.
        for (const auto& e : older.extensions) {
            if (!newer_ids.contains(e.name)) add(changes, ChangeType::removed, "vscode_extension", e.name, e.version, {});
        }
        for (const auto& e : newer.extensions) {
            if (!older_ids.contains(e.name)) add(changes, ChangeType::added, "vscode_extension", e.name, {}, e.version);
        }
    }

    // Git keys are compared only when present on both sides; added or removed keys produce no row.
    for (const auto& [key, value] : older.git_config) {
        auto found = newer.git_config.find(key);
        if (found != newer.git_config.end() && found->second != value) {
            add(changes, ChangeType::modified, "git_config", key, value, found->second);
        }
    }
    return changes;
}

DiffSummary summarize(const std::vector<EnvironmentChange>& changes) {
    DiffSummary summary;
    for (const auto& change : changes) {
        const auto type = change.change_type;
        // Package rows of any other type fall into other_changes. For the other categories only
        // the listed type counts, so an added or removed env_var goes to other_changes.
        if (change.category == "package") {
            if (type == ChangeType::added) ++summary.packages_added;
            else if (type == ChangeType::removed) ++summary.packages_removed;
            else if (type == ChangeType::updated) ++summary.packages_updated;
            else ++summary.other_changes;
        } else if (change.category == "env_var" && type == ChangeType::modified) {
            ++summary.env_vars_changed;
        } else if (change.category == "vscode_extension" && type == ChangeType::added) {
            ++summary.extensions_added;
        } else if (change.category == "vscode_extension" && type == ChangeType::removed) {
            ++summary.extensions_removed;
        } else {
            ++summary.other_changes;
        }
    }
    return summary;
}

// The entry at `position` of the index with its changes since the next
// older entry; `newer` holds this entry's comparison document when it was
// read before and is left holding the older one's, so that a walk down the
// index reads each folder once.
HistoryEntry entry_at(const stdfs::path& root, const HistoryIndex& index, std::size_t position,
                      std::optional<ComparisonDoc>& newer) {
    HistoryEntry entry;
    entry.metadata = index.snapshots[position];
    // The oldest entry has no predecessor, so it is returned with its changes and summary left at
    // their defaults.
    if (position + 1 < index.snapshots.size()) {
        const auto& newer_id = index.snapshots[position].id;
        const auto& older_id = index.snapshots[position + 1].id;
        // Reuses the document the previous step left in newer; only the first step, or a single
        // lookup, loads it here.
        if (!newer) newer = load_comparison(root, newer_id);
        // The older document is loaded only when newer was found, so a missing newer folder throws
        // without reading the older one.
        std::optional<ComparisonDoc> older = newer ? load_comparison(root, older_id) : std::nullopt;
        if (!newer || !older) throw Error(fmt::format("Snapshot files not found: {} or {}", older_id, newer_id));
        entry.changes = compare(*older, *newer);
        entry.summary = summarize(entry.changes);
        // Hands the older document to the caller's next step, where it becomes the newer side.
        newer = std::move(older);
    }
    return entry;
}

std::optional<std::size_t> position_of(const HistoryIndex& index, std::string_view id) {
    for (std::size_t i = 0; i < index.snapshots.size(); ++i) {
        if (index.snapshots[i].id == id) return i;
    }
    return std::nullopt;
}

}  // namespace

bool is_plain_component(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    // The explicit length 4 keeps the NUL in the set; a slash, backslash, colon or NUL anywhere
    // rejects the id, as with "a/b" or "C:x".
    return id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

stdfs::path snapshot_folder(const stdfs::path& vault_root, std::string_view id) {
    // The id is converted from UTF-8 to a native path component under history/.
    return vault_root / "history" / platform::from_utf8(std::string(id));
}

void append_history(const stdfs::path& vault_root, SnapshotMetadata entry) {
    // Creates the vault folder before the lock, because the lock file lives inside it.
    fs::ensure_private_dir(vault_root);
    const fs::FileLock lock = lock_index(vault_root);
    HistoryIndex index = load_index(vault_root).value_or(HistoryIndex{});
    index.snapshots.push_back(std::move(entry));
    // stable_sort keeps insertion order among equal timestamps, so a new entry with the same
    // timestamp as existing ones lands after them.
    std::stable_sort(index.snapshots.begin(), index.snapshots.end(),
                     [](const SnapshotMetadata& a, const SnapshotMetadata& b) { return a.timestamp > b.timestamp; });
    write_index(vault_root, index);
}

void prune_history(const stdfs::path& vault_root, std::uint64_t keep_last) {
    if (!fs::exists(index_path(vault_root))) return;
    const fs::FileLock lock = lock_index(vault_root);
    std::optional<HistoryIndex> loaded = load_index(vault_root);
    if (!loaded || loaded->snapshots.size() <= keep_last) return;
    HistoryIndex& index = *loaded;

    std::vector<std::string> dropped;
    // The index is newest first, so with keep_last 3 and five entries the three newest stay and
    // the two oldest are dropped.
    for (auto i = static_cast<std::size_t>(keep_last); i < index.snapshots.size(); ++i) {
        dropped.push_back(index.snapshots[i].id);
    }
    index.snapshots.resize(static_cast<std::size_t>(keep_last));
    // Diff keys are matched by substring, so any key that contains a dropped id is removed.
    std::erase_if(index.diffs, [&](const auto& item) {
        return std::any_of(dropped.begin(), dropped.end(),
                           [&](const std::string& id) { return item.first.find(id) != std::string::npos; });
    });
    // The index is written before any folder is deleted, so a failed removal leaves folders that
    // the index no longer lists.
    write_index(vault_root, index);

    // Only an id that is one plain component names a folder we own; any
    // other id leaves the index and touches nothing on disk. An id that a
    // kept entry also records still owns its folder.
    for (const auto& id : dropped) {
        if (!is_plain_component(id)) continue;
        if (std::any_of(index.snapshots.begin(), index.snapshots.end(),
                        [&](const SnapshotMetadata& kept) { return kept.id == id; })) {
            continue;
        }
        auto folder = snapshot_folder(vault_root, id);
        if (fs::exists(folder)) vault_fs::remove_tree(folder);
    }
}

std::vector<std::string> history_id_prefix_matches(const HistoryIndex& index, std::string_view prefix) {
    std::vector<std::string> ids;
    for (const auto& entry : index.snapshots) {
        // An empty prefix matches every id.
        if (std::string_view(entry.id).starts_with(prefix)) ids.push_back(entry.id);
    }
    return ids;
}

std::string resolve_snapshot_id(const stdfs::path& vault_root, std::string_view query) {
    std::optional<HistoryIndex> loaded = load_index(vault_root);
    if (!loaded) throw Error("no snapshot history; run `velk snapshot` first");
    const HistoryIndex& index = *loaded;
    // Lookup order is exact id, then exact tag, then a unique id prefix; an id wins over a tag
    // that spells the same text.
    for (const auto& entry : index.snapshots) {
        if (entry.id == query) return entry.id;
    }
    for (const auto& entry : index.snapshots) {
        if (entry.tag && *entry.tag == query) return entry.id;
    }
    // Prefixes shorter than six characters are never tried, so a short unmatched query reports not
    // found instead of ambiguous.
    if (query.size() >= 6) {
        auto ids = history_id_prefix_matches(index, query);
        if (ids.size() == 1) return ids.front();
        if (ids.size() > 1) {
            throw Error(fmt::format("snapshot prefix '{}' is ambiguous ({} matches) — add more characters", query,
                                    ids.size()));
        }
    }
    throw Error(fmt::format("snapshot or tag '{}' not found in history", query));
}

std::vector<HistoryEntry> history_entries_with_changes(const stdfs::path& vault_root) {
    std::optional<HistoryIndex> loaded = load_index(vault_root);
    // No index means no history, not an error.
    if (!loaded) return {};
    const HistoryIndex& index = *loaded;
    std::vector<HistoryEntry> entries;
    entries.reserve(index.snapshots.size());
    std::optional<ComparisonDoc> newer;
    // entry_at throws when either folder of a consecutive pair is missing, which ends the whole
    // listing.
    for (std::size_t i = 0; i < index.snapshots.size(); ++i) entries.push_back(entry_at(vault_root, index, i, newer));
    return entries;
}

std::optional<SnapshotMetadata> find_history_entry(const stdfs::path& vault_root, std::string_view id) {
    std::optional<HistoryIndex> loaded = load_index(vault_root);
    if (!loaded) return std::nullopt;
    const auto position = position_of(*loaded, id);
    if (!position) return std::nullopt;
    // Moves out of the local index, which is discarded afterwards.
    return std::move(loaded->snapshots[*position]);
}

std::optional<HistoryEntry> history_entry_with_changes(const stdfs::path& vault_root, std::string_view id) {
    std::optional<HistoryIndex> loaded = load_index(vault_root);
    if (!loaded) return std::nullopt;
    const auto position = position_of(*loaded, id);
    if (!position) return std::nullopt;
    // A fresh newer means this entry's folder is loaded here, along with the next older one.
    std::optional<ComparisonDoc> newer;
    return entry_at(vault_root, *loaded, *position, newer);
}

}  // namespace velk::history
