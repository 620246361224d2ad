#include "integrations/git_cli.hpp"

#include "integrations/platform.hpp"
#include "integrations/probe_util.hpp"
#include "integrations/process.hpp"
#include "integrations/warning.hpp"
#include "utils/fs.hpp"

namespace velk::git_cli {

std::optional<std::string> resolve_git() {
    if (fs::command_exists("git")) return std::string("git");
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
        for (const char* folder : {"cmd", "bin"}) {
            auto candidate = probe_util::under_variable(variable, {"Git", folder, "git.exe"});
            if (candidate && probe_util::something_exists(*candidate)) return platform::to_utf8(*candidate);
        }
    }
    return std::nullopt;
}

std::optional<GitConfigEntry> parse_git_config_line(std::string_view line) {
    GitConfigEntry out;
    std::string_view setting = line;
    if (size_t tab = line.find('\t'); tab != std::string_view::npos) {
        out.origin = std::string(line.substr(0, tab));
        setting = line.substr(tab + 1);
    }
    size_t eq = setting.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    out.key = std::string(setting.substr(0, eq));
    out.value = std::string(setting.substr(eq + 1));
    return out;
}

std::vector<GitConfigEntry> parse_git_config_listing(std::string_view output) {
    std::vector<GitConfigEntry> out;
    probe_util::for_each_line(output, [&](std::string_view line) {
        if (auto entry = parse_git_config_line(line)) out.push_back(std::move(*entry));
    });
    return out;
}

GitConfigSnapshot capture_git_config() {
    GitConfigSnapshot out;
    auto program = resolve_git();
    if (!program) return out;
    try {
        auto output = process::run_command(*program, {"config", "--global", "--list", "--show-origin"});
        if (output.code == 0) out.entries = parse_git_config_listing(output.stdout_text);
    } catch (const std::exception& e) {
        warning::probe_failed("Git config probe", e);
    }
    return out;
}

}  // namespace velk::git_cli
