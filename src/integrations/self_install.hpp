#pragma once
// Whether the program can be started by name: its folder on the process
// PATH, the default install folders on the persistent user and machine Path,
// and adding a folder to the user's Path.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velk::self_install {

inline constexpr std::string_view k_user_environment_key = "HKCU\\Environment";
inline constexpr std::string_view k_machine_environment_key =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

struct InstallStatus {
    std::filesystem::path executable;
    std::filesystem::path executable_dir;
    std::filesystem::path user_default_dir;     // %LOCALAPPDATA%\Velk\bin
    std::filesystem::path machine_default_dir;  // %ProgramFiles%\Velk
    std::vector<std::string> process_path;
    bool dir_on_process_path = false;
    bool user_path_has_default = false;
    bool machine_path_has_default = false;
};

// Entries split at `separator`, each trimmed, empty ones dropped.
std::vector<std::string> split_path_list(std::string_view text, char separator = ';');

// Trimmed, trailing "\" removed, "/" turned into "\", ASCII lower-cased.
std::string normalize_path(std::string_view text);

bool path_contains_dir(const std::vector<std::string>& entries, const std::filesystem::path& dir);

// The "Path" value under the registry key as stored (references unexpanded);
// empty when the value is absent.
std::string read_persistent_path(std::string_view key);

InstallStatus install_status();

// The PowerShell script that appends `dir` to the user's Path unless it is
// there already (case ignored) and tells running programs of the change.
std::string add_to_user_path_script(const std::filesystem::path& dir);

void add_to_user_path(const std::filesystem::path& dir);

}  // namespace velk::self_install
