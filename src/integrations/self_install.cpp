/*
 * Works out whether the running program can be started by name, and appends a folder to the user's
 * persistent Path. install_status collects the executable's folder and the two default install
 * folders, splits the process PATH and the registry "Path" values read through `reg query`, and
 * compares entries only after normalize_path, so case, slash direction and trailing backslashes
 * don't matter. add_to_user_path builds a PowerShell script whose only data is the folder as a
 * quoted literal, followed by a fixed body, and runs it without the user's profile.
 */
#include "integrations/self_install.hpp"

#include "base/platform.hpp"
#include "integrations/powershell.hpp"
#include "base/text.hpp"
#include "base/process.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"

namespace velk::self_install {
namespace {

// Splits at runs of whitespace, so padding gives no empty words: "  Path    REG_SZ    C:\a b"
// gives "Path", "REG_SZ", "C:\a" and "b".
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// Throws when the variable is unset or not valid UTF-8, so install_status fails instead of
// comparing against a folder it could not name.
std::filesystem::path env_dir(const char* name) {
    const auto value = platform::get_env(name);
    if (!value || !utf8::is_valid(*value)) throw Error(std::string(name) + " environment variable is missing");
    return platform::from_utf8(*value);
}

// The body reads $dir, so add_to_user_path_script must put the "$dir = ..." line before it.
// -notcontains ignores case but not trailing backslashes or slash direction, and the change is
// broadcast only when the Path was actually written.
constexpr std::string_view k_script_body = R"(
$current = [Environment]::GetEnvironmentVariable('Path', 'User')
$entries = @()
if ($current) { $entries = $current -split ';' | ForEach-Object { $_.Trim() } | Where-Object { $_ -ne '' } }
if ($entries -notcontains $dir) {
    $newPath = (@($entries) + $dir) -join ';'
    [Environment]::SetEnvironmentVariable('Path', $newPath, 'User')
    # Broadcast change
    $signature = '[DllImport("user32.dll", SetLastError = true, CharSet = CharSet.Auto)] public static extern IntPtr SendMessageTimeout(IntPtr hWnd, uint Msg, UIntPtr wParam, string lParam, uint fuFlags, uint uTimeout, out UIntPtr lpdwResult);'
    $type = Add-Type -MemberDefinition $signature -Name 'Win32Environment' -Namespace 'Velk.Internal' -PassThru
    $result = [UIntPtr]::Zero
    [void]$type::SendMessageTimeout([IntPtr]0xffff, 0x1A, [UIntPtr]::Zero, 'Environment', 2, 5000, [ref]$result)
}
)";

}  // namespace

// The loop runs while start <= size so that the piece after the last separator is visited: "a;;b;"
// gives the pieces "a", "", "b" and "", of which "a" and "b" are kept; empty text gives an empty
// list.
std::vector<std::string> split_path_list(std::string_view text, char separator) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = utf8::trim(text.substr(start, end - start));
        if (!entry.empty()) entries.emplace_back(entry);
        start = end + 1;
    }
    return entries;
}

std::string normalize_path(std::string_view text) {
    std::string_view trimmed = utf8::trim(text);
    while (trimmed.ends_with('\\')) trimmed.remove_suffix(1);
    std::string out(trimmed);
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return text::ascii_lower(out);
}

bool path_contains_dir(const std::vector<std::string>& entries, const std::filesystem::path& dir) {
    // Entries are compared as text, so a reference such as %LOCALAPPDATA% inside an entry is not
    // expanded before the comparison.
    const std::string wanted = normalize_path(utf8::decode_lossy(platform::to_utf8(dir)));
    for (const auto& entry : entries) {
        if (normalize_path(entry) == wanted) return true;
    }
    return false;
}

std::string read_persistent_path(std::string_view key) {
    // Any non-zero exit is taken as an absent value and gives empty text.
    const auto output = process::run_command("reg", {"query", std::string(key), "/v", "Path"});
    if (output.code != 0) return {};
    // The lines come trimmed with blank ones dropped; the value line reads "NAME TYPE VALUE…", so
    // words[0] is the name and the value starts at words[2], and a line with no value is skipped.
    for (const auto& line : split_path_list(output.stdout_text, '\n')) {
        const auto words = words_of(line);
        if (words.size() > 2 && text::ascii_lower(words[0]) == "path") {
            std::string value;
            // The value words are rejoined with single spaces, so "C:\My  Dir" comes back as
            // "C:\My Dir".
            for (std::size_t i = 2; i < words.size(); ++i) value += (i > 2 ? " " : "") + words[i];
            return value;
        }
    }
    return {};
}

InstallStatus install_status() {
    InstallStatus status;
    const auto exe = with_context("failed to resolve current executable path", platform::current_executable);
    status.executable = exe;
    if (!exe.has_parent_path()) throw Error("current executable has no parent directory");
    status.executable_dir = exe.parent_path();
    status.user_default_dir = env_dir("LOCALAPPDATA") / "Velk" / "bin";
    status.machine_default_dir = env_dir("ProgramFiles") / "Velk";
    const auto path = platform::get_env("PATH");
    // An unset or non-UTF-8 PATH counts as an empty list, which makes dir_on_process_path false.
    // The process PATH uses the platform's separator, while the registry values use the default
    // ';'.
    status.process_path =
        path && utf8::is_valid(*path) ? split_path_list(*path, platform::path_list_separator()) : std::vector<std::string>{};
    const auto user = split_path_list(read_persistent_path(k_user_environment_key));
    const auto machine = split_path_list(read_persistent_path(k_machine_environment_key));
    // The process PATH is checked for the executable's real folder, while the persistent values
    // are checked for the default install folders.
    status.dir_on_process_path = path_contains_dir(status.process_path, status.executable_dir);
    status.user_path_has_default = path_contains_dir(user, status.user_default_dir);
    status.machine_path_has_default = path_contains_dir(machine, status.machine_default_dir);
    return status;
}

std::string add_to_user_path_script(const std::filesystem::path& dir) {
    return "\n$dir = " + powershell::ps_single_quote(utf8::decode_lossy(platform::to_utf8(dir))) +
           std::string(k_script_body);
}

void add_to_user_path(const std::filesystem::path& dir) {
    const auto shell = powershell::resolve_powershell();
    if (!shell) throw Error("PowerShell is required to update PATH");
    // -NoProfile keeps the user's profile from running before the script.
    process::run_checked(*shell, {"-NoProfile", "-Command", add_to_user_path_script(dir)});
}

}  // namespace velk::self_install
