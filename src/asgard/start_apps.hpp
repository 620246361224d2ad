#pragma once
// The applications the start menu lists, from PowerShell's Get-StartApps.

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

}  // namespace velk::asgard
