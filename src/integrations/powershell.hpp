#pragma once
// PowerShell and the environment side of a capture: the process variables
// worth restoring, the machine variables from the registry, the PATH entries,
// the PowerShell profile and the Windows Terminal settings.
//
// Every value that becomes part of a PowerShell command goes through
// ps_single_quote, so that data can never turn into code.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.hpp"
#include "model/snapshot.hpp"

namespace velk::powershell {

// The text as one PowerShell single-quoted literal, quotes included. Inside
// it every quote character PowerShell accepts ("'" and U+2018, U+2019,
// U+201A, U+201B) is doubled, which PowerShell reads back as that one
// character; nothing else is special there, so nothing else is changed. Line
// breaks may stand inside the literal.
std::string ps_single_quote(std::string_view text);

// A value as one argument word of a command line that PowerShell will run:
// unchanged when it is a plain word PowerShell reads literally as text (a
// letter or "_" first, then only letters, digits and "._+-/:@=~"),
// otherwise ps_single_quote of it. Install commands keep their usual look for
// ordinary package ids while an id holding anything else stays data.
std::string ps_word(std::string_view text);

// "pwsh" or "powershell" when found on PATH (the bare name), else the first
// installed of %ProgramFiles%\PowerShell\7\pwsh.exe and
// %SystemRoot%\System32\WindowsPowerShell\v1.0\powershell.exe (full path).
std::optional<std::string> resolve_powershell();

// The arguments that run `script` without the user's profile.
std::vector<std::string> command_args(const std::string& script);

// The profile path PowerShell reports in $PROFILE; none without PowerShell,
// on a non-zero exit or an empty answer. Throws when PowerShell cannot start.
std::optional<std::string> probe_profile_path();

// probe_profile_path, with a failure printed as a warning and taken as none.
std::optional<std::string> profile_path_or_warn();

// The script that sets a user-scope variable.
std::string set_user_env_var_script(std::string_view name, std::string_view value);

// Sets a user-scope environment variable through PowerShell (for processes
// started later). Fails when PowerShell is missing or exits non-zero.
void set_user_env_var(const std::string& name, const std::string& value);

// --- Environment capture -------------------------------------------------

// Whether a process variable is worth restoring (PATH, volatile session,
// shell and terminal variables, the "=C:" drive folders and velk's own
// GITHUB_TOKEN and VELK_PLATFORM_TOKEN are not).
bool keeps_process_variable(std::string_view name);

// The kept variables of an environment block with scope "process", sorted
// by name in byte order (stable).
std::vector<EnvironmentVariable> user_variables_from(const std::vector<platform::EnvironmentEntry>& block);

// One variable from a line of `reg query` output; none for the key's header,
// blank lines and anything else that is not "NAME REG_TYPE VALUE…".
std::optional<EnvironmentVariable> parse_reg_query_line(std::string_view line, VariableScope scope);
std::vector<EnvironmentVariable> parse_reg_query(std::string_view output, VariableScope scope);

// One PATH piece as an entry: trimmed (blank pieces give none), tested for
// existence after "%NAME%" references to the block's variables (name case as
// stored) are replaced, stored unexpanded.
std::optional<PathEntry> to_path_entry(std::string_view piece, const std::vector<platform::EnvironmentEntry>& block);
std::vector<PathEntry> path_entries_from(std::string_view path_text,
                                         const std::vector<platform::EnvironmentEntry>& block);

// The two places of the Windows Terminal settings under the profile folder,
// the stable release first.
std::vector<std::filesystem::path> terminal_settings_candidates(const std::filesystem::path& home);

// The first Windows Terminal settings file that exists; none when neither
// does. Throws "could not resolve user profile directory".
std::optional<ProfileSnapshot> capture_terminal_settings();

// Reads the process environment, PATH, the PowerShell profile and the
// Windows Terminal settings; with `include_machine_env`, also the machine
// variables from the registry. Fails only when the profile folder cannot be
// resolved.
EnvironmentSnapshot capture_environment(bool include_machine_env);

// The machine environment key as `reg` names it.
inline constexpr std::string_view k_machine_environment_key =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

}  // namespace velk::powershell
