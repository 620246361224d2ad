/*
 * Samples the environment into EnvState, compares two samples into events, and renders the events
 * as JSON, either as a pretty array or as lines appended to a record file. diff_env_states walks a
 * std::map and std::sets, so its groups come out in byte order without any sorting. Every event's
 * JSON goes through event_json and the shared dump helper, so the pretty array and the record
 * lines use the same keys and the same handling of invalid text.
 */
#include "services/watcher_service.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "utils/fs.hpp"
#include "utils/fs_native.hpp"
#include "utils/time.hpp"

namespace velk::watcher_service {
namespace {

using Json = nlohmann::ordered_json;

std::string now_text() { return time::format_rfc3339(time::now(), time::Offset::numeric); }

// An absent value becomes JSON null, so the key is always present.
Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

std::string change_type_text(WatchChangeType type) { return std::string(record::enum_text(type)); }

// Non-ASCII text is not escaped, and invalid UTF-8 is replaced instead of throwing, since variable
// values are not checked for valid text.
std::string dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Deleter for the record file's unique_ptr, which closes the file on every way out of
// append_events, a throw included.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

EnvState env_state_from(const std::vector<platform::EnvironmentEntry>& block, const std::optional<std::string>& path,
                        char separator, std::string timestamp) {
    EnvState state;
    state.timestamp = std::move(timestamp);
    // insert_or_assign: a name listed twice keeps its last value.
    for (const auto& entry : block) state.vars.insert_or_assign(entry.name, entry.value);
    // A PATH that is not valid UTF-8 is left as an empty list, as if it were unset.
    if (path && utf8::is_valid(*path)) state.path = text::split(*path, separator);
    return state;
}

EnvState capture_env_state() {
    // The message is added to any failure of the platform calls.
    return with_context("capturing environment state", [] {
        return env_state_from(platform::environment_block(), platform::get_env("PATH"),
                              platform::path_list_separator(), now_text());
    });
}

std::vector<WatcherEvent> diff_env_states(const EnvState& older, const EnvState& newer,
                                          const std::function<std::string()>& now) {
    std::vector<WatcherEvent> events;
    // The map's order yields changed and removed variables by name. Each event calls now() on its
    // own, so stamps within one diff can differ.
    for (const auto& [name, value] : older.vars) {
        const auto found = newer.vars.find(name);
        if (found == newer.vars.end()) {
            events.push_back(EnvVarEvent{name, value, std::nullopt, now()});
        } else if (found->second != value) {
            events.push_back(EnvVarEvent{name, value, found->second, now()});
        }
    }
    for (const auto& [name, value] : newer.vars) {
        if (!older.vars.contains(name)) events.push_back(EnvVarEvent{name, std::nullopt, value, now()});
    }
    // Sets: a repeated piece counts once and a change of order is no drift.
    const std::set<std::string> old_path(older.path.begin(), older.path.end());
    const std::set<std::string> new_path(newer.path.begin(), newer.path.end());
    for (const auto& directory : old_path) {
        if (!new_path.contains(directory)) events.push_back(PathEvent{WatchChangeType::deleted, directory, now()});
    }
    for (const auto& directory : new_path) {
        if (!old_path.contains(directory)) events.push_back(PathEvent{WatchChangeType::created, directory, now()});
    }
    return events;
}

std::vector<WatcherEvent> diff_env_states(const EnvState& older, const EnvState& newer) {
    return diff_env_states(older, newer, now_text);
}

bool wait_interval(std::uint64_t seconds, ctrl_c::Notification* ctrl_c) {
    if (ctrl_c) return ctrl_c->wait_for(seconds);
    // Nothing ever notifies this one: the wait runs its full length.
    ctrl_c::Notification never;
    never.wait_for(seconds);
    return false;
}

Json event_json(const WatcherEvent& event) {
    return std::visit(
        Overloaded{
            [](const FileEvent& e) {
                // ordered_json keeps insertion order, which is what puts "type" first.
                return Json{{"type", "File"},
                            {"change_type", change_type_text(e.change_type)},
                            {"path", e.path},
                            {"old_value", optional_text(e.old_value)},
                            {"new_value", optional_text(e.new_value)},
                            {"timestamp", e.timestamp}};
            },
            [](const PathEvent& e) {
                return Json{{"type", "Path"},
                            {"change_type", change_type_text(e.change_type)},
                            {"directory", e.directory},
                            {"timestamp", e.timestamp}};
            },
            [](const PackageEvent& e) {
                return Json{{"type", "Package"},     {"manager", e.manager}, {"package_name", e.package_name},
                            {"version", e.version},  {"action", e.action},   {"timestamp", e.timestamp}};
            },
            [](const EnvVarEvent& e) {
                return Json{{"type", "EnvVar"},
                            {"name", e.name},
                            {"old_value", optional_text(e.old_value)},
                            {"new_value", optional_text(e.new_value)},
                            {"timestamp", e.timestamp}};
            },
        },
        event);
}

std::string events_json_pretty(const std::vector<WatcherEvent>& events) {
    // Starting from an explicit array makes an empty list dump as "[]" rather than "null".
    Json array = Json::array();
    for (const auto& event : events) array.push_back(event_json(event));
    return dump(array, 2);
}

void append_events(const std::optional<std::filesystem::path>& record, const std::vector<WatcherEvent>& events) {
    if (!record) return;
    // A bare file name has no parent folder to make.
    if (record->has_parent_path()) {
        // A folder that cannot be made shows up as the open's own error.
        try {
            fs::ensure_private_dir(record->parent_path());
        } catch (const std::exception&) {
        }
    }
    std::unique_ptr<std::FILE, FileCloser> file(fs::native::open_append_private(*record));
    if (!file) {
        // errno is read at once, before building the message can change it.
        const int error = errno;
        with_context(fmt::format("opening {} for append", fs::display(*record)), [&] { throw_io(error); });
    }
    for (const auto& event : events) {
        // An indent of -1 dumps without any newline, so each event takes exactly one line.
        const std::string line = dump(event_json(event), -1) + "\n";
        // Each line reaches the file before the next is written, so a failure
        // leaves the lines before it in place.
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size() || std::fflush(file.get()) != 0) {
            // errno from the failed fwrite or fflush; the unique_ptr still closes the file.
            throw_io(errno);
        }
    }
}

}  // namespace velk::watcher_service
