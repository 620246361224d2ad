#include "integrations/powershell.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>

#include "base/error.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "integrations/captured_file.hpp"
#include "integrations/warning.hpp"
#include "utils/fs.hpp"

namespace velk::powershell {
namespace stdfs = std::filesystem;
using platform::folder_from_env;
using platform::target_exists;
namespace {

// A Windows path holds at most 32767 UTF-16 units, at most three UTF-8 bytes
// each. Variables whose values refer to later ones can double the text with
// every step of the expansion; past this length it names nothing anyway.
constexpr size_t k_max_expanded_path = 3 * 32767;

// Replaces every occurrence, left to right; false, with the text unchanged,
// when the result would be longer than k_max_expanded_path.
bool replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return true;
    size_t at = text.find(from);
    if (at == std::string::npos) return true;
    std::string out;
    size_t start = 0;
    for (; at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
        if (out.size() > k_max_expanded_path) return false;
    }
    out.append(text, start);
    if (out.size() > k_max_expanded_path) return false;
    text = std::move(out);
    return true;
}

// What failure texts show in place of a variable's value.
constexpr std::string_view k_masked = "<value>";

std::string set_user_env_var_script_with(std::string_view name, std::string_view value_literal) {
    return fmt::format("[Environment]::SetEnvironmentVariable({}, {}, 'User')", ps_single_quote(name), value_literal);
}

// The text with every occurrence of `value`'s literal and of `value` itself
// as k_masked, in one pass left to right (the literal wins where both
// start), so that no mask is masked again.
std::string masked(std::string_view text, std::string_view literal, std::string_view value) {
    constexpr auto none = std::string_view::npos;
    auto next = [&](std::string_view what, std::size_t from) { return what.empty() ? none : text.find(what, from); };
    std::string out;
    std::size_t start = 0;
    std::size_t at_literal = next(literal, 0);
    std::size_t at_value = next(value, 0);
    while (at_literal != none || at_value != none) {
        const bool is_literal = at_literal <= at_value;
        const std::size_t at = is_literal ? at_literal : at_value;
        out.append(text.substr(start, at - start));
        out.append(k_masked);
        start = at + (is_literal ? literal.size() : value.size());
        if (at_literal != none && at_literal < start) at_literal = next(literal, start);
        if (at_value != none && at_value < start) at_value = next(value, start);
    }
    out.append(text.substr(start));
    return out;
}

// The process PATH as text; unset or not valid UTF-8 reads as empty.
std::string process_path_text() {
    auto value = platform::get_env("PATH");
    if (!value || !utf8::is_valid(*value)) return {};
    return *value;
}

std::optional<ProfileSnapshot> capture_profile() {
    std::optional<std::string> path;
    try {
        path = probe_profile_path();
    } catch (const std::exception& e) {
        warning::probe_failed("PowerShell profile probe", e);
        return std::nullopt;
    }
    if (!path) return std::nullopt;
    stdfs::path file = platform::from_utf8(*path);
    ProfileSnapshot out = captured_file::snapshot_of(file, captured_file::read_text(file).value_or(std::string()));
    out.path = *path;
    return out;
}

}  // namespace

std::string ps_word(std::string_view text) {
    // A word starting with a digit or "." may read as a number ("8.0", ".5",
    // "1kb"), which a script shim would receive changed.
    bool plain = !text.empty() && (text::is_ascii_letter(text.front()) || text.front() == '_');
    for (char c : text) {
        if (!plain) break;
        plain = text::is_ascii_alnum(c) || std::string_view("._+-/:@=~").find(c) != std::string_view::npos;
    }
    return plain ? std::string(text) : ps_single_quote(text);
}

std::string ps_single_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'') {
            out += "''";
            continue;
        }
        // U+2018..U+201B are E2 80 98..9B in UTF-8.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
            static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
            std::string_view quote = text.substr(i, 3);
            out += quote;
            out += quote;
            i += 2;
            continue;
        }
        out += c;
    }
    out += '\'';
    return out;
}

std::optional<std::string> resolve_powershell() {
    for (const char* name : {"pwsh", "powershell"}) {
        if (fs::command_exists(name)) return std::string(name);
    }
    for (auto candidate : {folder_from_env("ProgramFiles", {"PowerShell", "7", "pwsh.exe"}),
                           folder_from_env("SystemRoot", {"System32", "WindowsPowerShell", "v1.0", "powershell.exe"})}) {
        if (candidate && target_exists(*candidate)) return platform::to_utf8(*candidate);
    }
    return std::nullopt;
}

std::vector<std::string> command_args(const std::string& script) { return {"-NoProfile", "-Command", script}; }

std::optional<std::string> probe_profile_path() {
    auto program = resolve_powershell();
    if (!program) return std::nullopt;
    process::CommandOutput output = process::run_command(*program, command_args("$PROFILE"));
    if (output.code != 0 || output.stdout_text.empty()) return std::nullopt;
    return output.stdout_text;
}

std::optional<std::string> profile_path_or_warn() {
    try {
        return probe_profile_path();
    } catch (const std::exception& e) {
        warning::probe_failed("PowerShell profile path probe", e);
        return std::nullopt;
    }
}

std::string set_user_env_var_script(std::string_view name, std::string_view value) {
    return set_user_env_var_script_with(name, ps_single_quote(value));
}

void set_user_env_var(const std::string& name, const std::string& value) {
    auto program = resolve_powershell();
    if (!program) throw Error(fmt::format("PowerShell not found; cannot set environment variable '{}'", name));
    const std::string literal = ps_single_quote(value);
    // Failures end up in the restore report and its JSON: they show the
    // command with "<value>" in the value's place, and PowerShell's own
    // output, which usually repeats the failing line, with the value masked.
    const std::string shown =
        process::command_text(*program, command_args(set_user_env_var_script_with(name, k_masked)));
    process::CommandOutput output;
    try {
        output = process::run_command(*program, command_args(set_user_env_var_script_with(name, literal)));
    } catch (const std::exception& e) {
        const std::string message = fmt::format("failed to start `{}`", shown);
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            rethrow_with_context(message);
        }
        throw Error(message);
    }
    if (output.code != 0) {
        throw CommandFailed(shown, output.code, masked(output.stderr_text, literal, value));
    }
}

bool keeps_process_variable(std::string_view name) {
    // The last two are velk's own credential fallbacks: the token store
    // keeps credentials out of files, so the vault, its scripts and its
    // backups never take them in either.
    static constexpr std::array<std::string_view, 10> exact = {
        "path", "?", "errorlevel", "random", "sessionname", "temp", "tmp", "terminal_emulator",
        "github_token", "velk_platform_token"};
    static constexpr std::array<std::string_view, 7> prefixes = {"__",           "posh_",   "prompt_",    "wt_",
                                                                 "term_session", "vscode_", "npm_config_"};
    // cmd.exe keeps each drive's current folder in the block as "=C:" and
    // the like; no variable can be set under such a name, and a restore
    // script would stop at the attempt.
    if (name.starts_with('=')) return false;
    const std::string lower = text::ascii_lower(name);
    if (std::find(exact.begin(), exact.end(), lower) != exact.end()) return false;
    return std::none_of(prefixes.begin(), prefixes.end(),
                        [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

std::vector<EnvironmentVariable> user_variables_from(const std::vector<platform::EnvironmentEntry>& block) {
    std::vector<EnvironmentVariable> out;
    for (const auto& entry : block) {
        if (keeps_process_variable(entry.name)) out.push_back({entry.name, entry.value, VariableScope::process});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

std::optional<EnvironmentVariable> parse_reg_query_line(std::string_view line, VariableScope scope) {
    auto words = utf8::split_whitespace(line);
    if (words.size() < 3 || !words[1].starts_with("REG_")) return std::nullopt;
    EnvironmentVariable out{std::string(words[0]), std::string(words[2]), scope};
    for (size_t i = 3; i < words.size(); ++i) {
        out.value += ' ';
        out.value += words[i];
    }
    return out;
}

std::vector<EnvironmentVariable> parse_reg_query(std::string_view output, VariableScope scope) {
    std::vector<EnvironmentVariable> out;
    text::for_each_line(output, [&](std::string_view line) {
        if (auto variable = parse_reg_query_line(line, scope)) out.push_back(std::move(*variable));
    });
    return out;
}

std::optional<PathEntry> to_path_entry(std::string_view piece, const std::vector<platform::EnvironmentEntry>& block) {
    std::string_view trimmed = utf8::trim(piece);
    if (trimmed.empty()) return std::nullopt;
    std::string expanded(trimmed);
    bool fits = true;
    for (const auto& entry : block) {
        fits = replace_all(expanded, "%" + entry.name + "%", entry.value);
        if (!fits) break;
    }
    bool exists = fits && target_exists(platform::from_utf8(expanded));
    return PathEntry{std::string(trimmed), exists, VariableScope::process};
}

std::vector<PathEntry> path_entries_from(std::string_view path_text,
                                         const std::vector<platform::EnvironmentEntry>& block) {
    std::vector<PathEntry> out;
    const char separator = platform::path_list_separator();
    size_t start = 0;
    while (start <= path_text.size()) {
        size_t end = path_text.find(separator, start);
        if (end == std::string_view::npos) end = path_text.size();
        if (auto entry = to_path_entry(path_text.substr(start, end - start), block)) out.push_back(std::move(*entry));
        start = end + 1;
    }
    return out;
}

std::vector<stdfs::path> terminal_settings_candidates(const stdfs::path& home) {
    std::vector<stdfs::path> out;
    for (const char* package :
         {"Microsoft.WindowsTerminal_8wekyb3d8bbwe", "Microsoft.WindowsTerminalPreview_8wekyb3d8bbwe"}) {
        out.push_back(home / "AppData" / "Local" / "Packages" / package / "LocalState" / "settings.json");
    }
    return out;
}

std::optional<ProfileSnapshot> capture_terminal_settings() {
    const stdfs::path home = fs::home_dir();
    for (const auto& candidate : terminal_settings_candidates(home)) {
        if (!target_exists(candidate)) continue;
        return captured_file::snapshot_of(candidate, captured_file::read_text(candidate).value_or(std::string()));
    }
    return std::nullopt;
}

EnvironmentSnapshot capture_environment(bool include_machine_env) {
    EnvironmentSnapshot out;
    const auto block = platform::environment_block();
    out.user_variables = user_variables_from(block);
    if (include_machine_env) {
        try {
            auto output = process::run_command("reg", {"query", std::string(k_machine_environment_key)});
            if (output.code == 0) out.machine_variables = parse_reg_query(output.stdout_text, VariableScope::machine);
        } catch (const std::exception&) {
            // A machine without reg has no machine variables to offer.
        }
    }
    out.path_entries = path_entries_from(process_path_text(), block);
    out.powershell_profile = capture_profile();
    out.terminal_settings = capture_terminal_settings();
    return out;
}

}  // namespace velk::powershell
