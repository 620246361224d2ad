/*
 * Lists the start menu's applications. It runs PowerShell's Get-StartApps with its output written
 * as UTF-8 bytes, then parses the JSON reply into name/id pairs, drops blank entries and sorts by
 * lower-cased name. list_start_apps ties the process run to parse_start_apps. StartAppCache keeps
 * one successful result behind a mutex, and process_start_apps returns the single cache of the
 * process.
 */
#include "asgard/start_apps.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/process.hpp"
#include "base/error.hpp"
#include "model/record_json.hpp"
#include "utils/lowercase.hpp"
#include "base/utf8.hpp"

namespace velk::asgard {

bool app_name_order(const RawStartApp& a, const RawStartApp& b) {
    // Names that lower-case alike compare equal, so the stable sort keeps them in reply order.
    return text_case::to_lower_full(a.name) < text_case::to_lower_full(b.name);
}

const std::vector<std::string>& start_apps_arguments() {
    // Windows PowerShell writes redirected output in the console's code
    // page, which would lose letters; the bytes are written directly instead.
    static const std::vector<std::string> args{
        "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
        "$j = Get-StartApps | ConvertTo-Json -Compress; $b = [Text.Encoding]::UTF8.GetBytes([string]$j); "
        "$o = [Console]::OpenStandardOutput(); $o.Write($b, 0, $b.Length); $o.Flush()"};
    return args;
}

std::vector<RawStartApp> parse_start_apps(std::string_view reply) {
    std::vector<RawStartApp> apps;
    if (reply.empty()) return apps;
    // Only the first byte decides the shape: '[' is an array, and anything else is parsed as one
    // object.
    if (reply.front() == '[') {
        apps = with_context("parsing Get-StartApps JSON array",
                            [&] { return record::from_json<std::vector<RawStartApp>>(reply); });
    } else {
        apps.push_back(
            with_context("parsing Get-StartApps JSON object", [&] { return record::from_json<RawStartApp>(reply); }));
    }
    // Blank entries are dropped only after parsing; an entry lacking Name or AppID altogether
    // fails parsing, since both fields are required.
    std::erase_if(apps, [](const RawStartApp& app) {
        return utf8::trim(app.name).empty() || utf8::trim(app.app_id).empty();
    });
    std::stable_sort(apps.begin(), apps.end(), app_name_order);
    return apps;
}

std::vector<RawStartApp> list_start_apps() {
    const auto output = with_context("failed to invoke powershell.exe",
                                     [&] { return process::run_command("powershell.exe", start_apps_arguments()); });
    // A nonzero exit code is an error that carries stderr; stdout is then not parsed.
    if (output.code != 0) {
        throw Error(fmt::format("Get-StartApps failed (code {}): {}", output.code, output.stderr_text));
    }
    return parse_start_apps(output.stdout_text);
}

std::vector<RawStartApp> StartAppCache::get(const Fetch& fetch) {
    const std::lock_guard lock(m_mutex);
    // An engaged optional, even one holding an empty list, is never fetched again.
    if (!m_apps) m_apps = fetch();
    // A copy is returned, so callers can change their list without touching the kept one.
    return *m_apps;
}

StartAppCache& process_start_apps() {
    // A function-local static is constructed once, on first call, with thread-safe initialisation.
    static StartAppCache cache;
    return cache;
}

}  // namespace velk::asgard
