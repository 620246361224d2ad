/*
 * Captures a VS Code user setup: settings.json, keybindings.json and the snippet files from
 * %APPDATA%\Code\User, and the installed extensions with their versions as listed by the code
 * command-line tool. A missing folder, file or tool leaves that part empty instead of failing. A
 * non-zero exit of the listing leaves the extensions empty without a word, while a thrown failure
 * is reported as a warning. Snippets are sorted by path, so two captures of the same folder come
 * out in the same order.
 */
#include "integrations/vscode.hpp"

#include <algorithm>

#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "integrations/captured_file.hpp"
#include "integrations/warning.hpp"
#include "utils/fs.hpp"

namespace velk::vscode {
namespace stdfs = std::filesystem;
using platform::folder_from_env;
using platform::target_exists;
namespace {

// A folder that is missing or cannot be opened gives an empty list.
std::vector<ProfileSnapshot> capture_snippets(const stdfs::path& folder) {
    std::vector<ProfileSnapshot> out;
    std::error_code ec;
    stdfs::directory_iterator it(folder, ec);
    if (ec) return out;
    // An entry that cannot be read ends the listing, keeping what came before.
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const stdfs::path& entry = it->path();
        if (!is_snippet_file(platform::to_utf8(entry.filename()))) continue;
        if (auto snippet = read_optional_file(entry)) out.push_back(std::move(*snippet));
    }
    // Directory order is not specified, so the sort makes the result depend only on the paths.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return out;
}

}  // namespace

std::optional<stdfs::path> vscode_user_dir() {
    auto dir = folder_from_env("APPDATA", {"Code", "User"});
    std::error_code ec;
    // A path that exists but is not a folder counts as none.
    if (!dir || !stdfs::is_directory(*dir, ec)) return std::nullopt;
    return dir;
}

std::optional<std::string> resolve_vscode_cli() {
    // A bare "code" on PATH wins. Otherwise the full path of the first existing candidate is
    // returned, trying the per-user install, then Insiders, then the machine-wide install.
    if (fs::command_exists("code")) return std::string("code");
    for (auto candidate :
         {folder_from_env("LOCALAPPDATA", {"Programs", "Microsoft VS Code", "bin", "code.cmd"}),
          folder_from_env("LOCALAPPDATA", {"Programs", "Microsoft VS Code Insiders", "bin", "code-insiders.cmd"}),
          folder_from_env("ProgramFiles", {"Microsoft VS Code", "bin", "code.cmd"})}) {
        if (candidate && target_exists(*candidate)) return platform::to_utf8(*candidate);
    }
    return std::nullopt;
}

std::optional<ProfileSnapshot> read_optional_file(const stdfs::path& path) {
    auto content = captured_file::read_text(path);
    if (!content) return std::nullopt;
    return captured_file::snapshot_of(path, std::move(*content));
}

bool is_snippet_file(std::string_view file_name) {
    // Only the last extension counts, in any case: "a.code-snippets" and "keys.JSON" match,
    // "x.json.bak" and a name without a dot do not, and ".json" does.
    size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string_view extension = file_name.substr(dot + 1);
    return text::equals_ignoring_ascii_case(extension, "json") ||
           text::equals_ignoring_ascii_case(extension, "code-snippets");
}

std::optional<VsCodeExtension> parse_extension_line(std::string_view line) {
    std::string_view trimmed = utf8::trim(line);
    if (trimmed.empty()) return std::nullopt;
    size_t at = trimmed.find('@');
    VsCodeExtension out;
    out.identifier = std::string(trimmed.substr(0, at));
    if (at != std::string_view::npos) {
        std::string_view rest = trimmed.substr(at + 1);
        out.version = std::string(rest.substr(0, rest.find('@')));
    }
    return out;
}

std::vector<VsCodeExtension> parse_extension_listing(std::string_view output) {
    std::vector<VsCodeExtension> out;
    text::for_each_line(output, [&](std::string_view line) {
        if (auto extension = parse_extension_line(line)) out.push_back(std::move(*extension));
    });
    return out;
}

VsCodeExtensionsSnapshot capture_vscode() {
    VsCodeExtensionsSnapshot out;
    if (auto user_dir = vscode_user_dir()) {
        out.settings = read_optional_file(*user_dir / "settings.json");
        out.keybindings = read_optional_file(*user_dir / "keybindings.json");
        out.snippets = capture_snippets(*user_dir / "snippets");
    }
    auto program = resolve_vscode_cli();
    if (!program) return out;
    try {
        // --show-versions makes each line "id@version", the form parse_extension_line expects.
        auto output = process::run_command(*program, {"--list-extensions", "--show-versions"});
        if (output.code == 0) out.extensions = parse_extension_listing(output.stdout_text);
    } catch (const std::exception& e) {
        warning::probe_failed("VS Code extension probe", e);
    }
    return out;
}

}  // namespace velk::vscode
