#pragma once
// Drift of the running environment: samples of this process's variables and
// PATH, the events between two samples, and the record file those events
// are appended to, one compact JSON object a line.
//
// Events come in a fixed order so that a table or a record reads the same on
// every run: changed and removed variables, then added ones, then deleted
// and then created PATH entries, each group in byte order of the variable
// name or the directory.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/ctrl_c.hpp"
#include "base/platform.hpp"
#include "model/record.hpp"

namespace velk::watcher_service {

struct EnvState {
    std::string timestamp;  // RFC 3339, "+00:00"
    std::map<std::string, std::string> vars;
    // PATH split at the system's list separator, pieces as they stand (not
    // trimmed, empty ones kept); empty when PATH is unset or not UTF-8.
    std::vector<std::string> path;
};

enum class WatchChangeType { created, modified, deleted, renamed };

struct FileEvent {
    WatchChangeType change_type = WatchChangeType::modified;
    std::string path;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    std::string timestamp;
};

struct PathEvent {
    WatchChangeType change_type = WatchChangeType::created;
    std::string directory;
    std::string timestamp;
};

struct PackageEvent {
    std::string manager;
    std::string package_name;
    std::string version;
    std::string action;
    std::string timestamp;
};

struct EnvVarEvent {
    std::string name;
    std::optional<std::string> old_value;  // none: the variable was added
    std::optional<std::string> new_value;  // none: the variable was removed
    std::string timestamp;
};

// Only EnvVar and Path events are ever produced; the other two keep the
// record format complete.
using WatcherEvent = std::variant<FileEvent, PathEvent, PackageEvent, EnvVarEvent>;

// A sample built from an environment block and the value of PATH, split at
// `separator`.
EnvState env_state_from(const std::vector<platform::EnvironmentEntry>& block, const std::optional<std::string>& path,
                        char separator, std::string timestamp);

// A sample of this process's environment now.
EnvState capture_env_state();

// The events from `older` to `newer`, each stamped with `now()`.
std::vector<WatcherEvent> diff_env_states(const EnvState& older, const EnvState& newer,
                                          const std::function<std::string()>& now);
// Stamped with the current UTC time.
std::vector<WatcherEvent> diff_env_states(const EnvState& older, const EnvState& newer);

// Waits the interval out; with `ctrl_c`, a Ctrl-C ends the wait early (and
// wins when both are ready). True when Ctrl-C ended it.
bool wait_interval(std::uint64_t seconds, ctrl_c::Notification* ctrl_c = nullptr);

// The event as its JSON object: "type" and then the variant's own keys.
nlohmann::ordered_json event_json(const WatcherEvent& event);

// The events as the pretty JSON array, without a final newline.
std::string events_json_pretty(const std::vector<WatcherEvent>& events);

// Appends each event's compact JSON and "\n" to the record file, creating
// it and its folder when missing; does nothing without a path. A write that
// fails ends the call, and the lines before it stay.
void append_events(const std::optional<std::filesystem::path>& record, const std::vector<WatcherEvent>& events);

}  // namespace velk::watcher_service

template <>
struct velk::record::EnumTexts<velk::watcher_service::WatchChangeType> {
    static constexpr std::string_view name = "WatchChangeType";
    static constexpr std::array<std::string_view, 4> texts{"created", "modified", "deleted", "renamed"};
};
