/*
 * Finds a git executable, runs `git config --global --list --show-origin -z` and parses its
 * NUL-separated output into config entries. Any failure gives an empty snapshot rather than an
 * error.
 */
#include "integrations/git_cli.hpp"

#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "integrations/warning.hpp"
#include "utils/fs.hpp"

namespace velk::git_cli {

std::optional<std::string> resolve_git() {
    if (fs::command_exists("git")) return std::string("git");
    // Checks ProgramFiles before ProgramFiles(x86), and cmd before bin within each.
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
        for (const char* folder : {"cmd", "bin"}) {
            auto candidate = platform::folder_from_env(variable, {"Git", folder, "git.exe"});
            if (candidate && platform::target_exists(*candidate)) return platform::to_utf8(*candidate);
        }
    }
    return std::nullopt;
}

std::vector<GitConfigEntry> parse_git_config_listing(std::string_view output) {
    std::vector<GitConfigEntry> out;
    // The field lambda shares this cursor and advances it past each NUL it consumes.
    size_t at = 0;
    // Reads up to the next NUL; none when no NUL ends the field.
    auto field = [&]() -> std::optional<std::string_view> {
        size_t nul = output.find('\0', at);
        if (nul == std::string_view::npos) return std::nullopt;
        std::string_view text = output.substr(at, nul - at);
        at = nul + 1;
        return text;
    };
    while (at < output.size()) {
        auto origin = field();
        auto setting = field();
        // A trailing record without both NUL terminators is dropped and parsing stops.
        if (!origin || !setting) break;
        size_t lf = setting->find('\n');
        GitConfigEntry entry;
        // substr with npos keeps the whole setting as the key. For example, origin "file:x", then
        // "user.email\nx@y" gives key "user.email" and value "x@y".
        entry.key = std::string(setting->substr(0, lf));
        // A key without a value ("[pull] rebase") means true; an empty value
        // would mean false.
        entry.value = lf == std::string_view::npos ? "true" : std::string(setting->substr(lf + 1));
        entry.origin = std::string(*origin);
        // An empty key, for example from an empty field pair, is skipped.
        if (!entry.key.empty()) out.push_back(std::move(entry));
    }
    return out;
}

GitConfigSnapshot capture_git_config() {
    GitConfigSnapshot out;
    auto program = resolve_git();
    if (!program) return out;
    try {
        auto output = process::run_command(*program, {"config", "--global", "--list", "--show-origin", "-z"});
        // A non-zero exit leaves entries empty, with no warning.
        if (output.code == 0) out.entries = parse_git_config_listing(output.stdout_text);
    } catch (const std::exception& e) {
        warning::probe_failed("Git config probe", e);
    }
    return out;
}

}  // namespace velk::git_cli
