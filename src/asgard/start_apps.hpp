#pragma once
// The applications the start menu lists, from PowerShell's Get-StartApps.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.hpp"

namespace velk::asgard {

struct RawStartApp {
    std::string name;
    std::string app_id;

    static constexpr std::string_view record_name = "RawStartApp";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("Name", &RawStartApp::name), required("AppID", &RawStartApp::app_id)};
    }
    friend bool operator==(const RawStartApp&, const RawStartApp&) = default;
};

// By the names lower-cased (full Unicode rules).
bool app_name_order(const RawStartApp& a, const RawStartApp& b);

// The reply of Get-StartApps as JSON (an array, or one object when there is
// a single app; empty for none): the entries with a name and an id, sorted.
std::vector<RawStartApp> parse_start_apps(std::string_view reply);

// Runs the query. Throws "failed to invoke powershell.exe" (over the
// runner's error), "Get-StartApps failed (code {}): {}" or a parsing error.
std::vector<RawStartApp> list_start_apps();

// The query's arguments: its output is written as UTF-8 bytes, whatever the
// console's code page.
const std::vector<std::string>& start_apps_arguments();

// The list of one process, fetched at most once: only a fetch that returns
// is kept (an empty list too), so after a failure the next caller tries
// again. The lock is held while fetching, so a second caller waits and then
// reuses the list.
class StartAppCache {
public:
    using Fetch = std::function<std::vector<RawStartApp>()>;
    // A copy of the kept list; without one, what `fetch` returns (its failure
    // is thrown and nothing is kept).
    std::vector<RawStartApp> get(const Fetch& fetch);

private:
    std::mutex m_mutex;
    std::optional<std::vector<RawStartApp>> m_apps;
};

// The cache of this process.
StartAppCache& process_start_apps();

}  // namespace velk::asgard
