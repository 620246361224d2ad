/*
 * Provides the two platform-neutral pieces of launching: merging environment overrides into an
 * inherited block, and building the cmd.exe line for a plan's arguments after "/C". Both are pure
 * string work that the POSIX and Windows spawners call.
 */
#include "integrations/launch.hpp"

#include <algorithm>

#include "base/process.hpp"

namespace velk::launch {
namespace {

// ASCII-only case folding; bytes outside A–Z compare exactly.
bool same_name(const std::string& a, const std::string& b, bool ignore_case) {
    if (!ignore_case) return a == b;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::vector<platform::EnvironmentEntry> merged_environment(std::vector<platform::EnvironmentEntry> inherited,
                                                           const EnvOverrides& overrides, bool ignore_case) {
    for (const auto& [name, value] : overrides) {
        bool replaced = false;
        // The first match is overwritten where it stood, and any later duplicate is erased. For
        // example, with "Path" and "PATH" inherited and the override PATH=x on Windows, a single
        // PATH=x is left at the first one's place.
        for (auto it = inherited.begin(); it != inherited.end();) {
            if (!same_name(it->name, name, ignore_case)) {
                ++it;
            } else if (!replaced) {
                *it = {name, value};
                replaced = true;
                ++it;
            } else {
                it = inherited.erase(it);
            }
        }
        if (!replaced) inherited.push_back({name, value});
    }
    return inherited;
}

std::string cmd_plan_line(const std::vector<std::string>& after_c) {
    if (after_c.empty() || after_c.front() != "start") {
        // An empty argument list still yields a quoted empty command.
        if (after_c.empty()) return "\"\"";
        return process::cmd_command_line(after_c.front(), {after_c.begin() + 1, after_c.end()});
    }
    std::string line = "\"start";
    std::size_t i = 1;
    // An empty word right after "start" is the window title, written as a bare "".
    if (i < after_c.size() && after_c[i].empty()) {
        line += " \"\"";
        ++i;
    }
    for (; i < after_c.size() && (after_c[i] == "/MIN" || after_c[i] == "/MAX"); ++i) line += " " + after_c[i];
    // "/D" is taken as a switch only when a folder follows it; its folder is quoted, the switch is
    // not.
    if (i + 1 < after_c.size() && after_c[i] == "/D") {
        line += " /D " + process::cmd_quoted_word(after_c[i + 1]);
        i += 2;
    }
    for (; i < after_c.size(); ++i) line += " " + process::cmd_quoted_word(after_c[i]);
    return line + "\"";
}

}  // namespace velk::launch
