#pragma once
// Running the Windows build of velk under Wine from a Linux test program.
// scripts/test_windows.sh chooses the Wine settings (a prefix of its own in
// the Windows build folder, HOME and the XDG folders there too, no menu
// entries) and names the program in VELK_WIN_EXE and the fake tools built as
// programs in VELK_WIN_FAKES; a Windows program run here
// sees those settings and the variables a test adds, nothing else of the
// machine's environment.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace velk::test::wine {

using Env = std::map<std::string, std::string>;

// Runs "wine ARGV…" with the Wine settings and the extra variables.
ProcessResult run(const std::vector<std::string>& argv, const Env& extra = {},
                  const std::optional<std::filesystem::path>& cwd = std::nullopt);

// Runs "wine ARGV…" as run does, on a terminal of its own (Wine gives a
// console only to a program run on one); `out` is what the terminal showed.
ProcessResult run_on_terminal(const std::vector<std::string>& argv);

// Runs velk.exe with the arguments; colour is off.
ProcessResult velk(const std::vector<std::string>& args, const Env& extra = {},
                   const std::optional<std::filesystem::path>& cwd = std::nullopt);

std::filesystem::path velk_exe();

// The folder of the fake tools built as Windows programs.
std::filesystem::path fake_programs();

// A test program of the Windows build (velk_process_child.exe,
// velk_console_child.exe), built beside that folder.
std::filesystem::path test_program(const std::string& file);

// The Windows form of a host path: Wine shows the host's root folder as Z:.
std::string windows_path(const std::filesystem::path& path);

// The Wine user's profile folder (%USERPROFILE%) as a host path.
std::filesystem::path profile_dir();

// A registry value's data as `reg query` prints it; none when it is absent.
// Throws when reg fails otherwise.
std::optional<std::string> reg_query(const std::string& key, const std::string& name);

// Sets a REG_SZ value for the lifetime of the object, then puts back what
// was there before (or deletes it).
class RegValue {
public:
    RegValue(std::string key, std::string name, const std::string& data);
    ~RegValue();
    RegValue(const RegValue&) = delete;
    RegValue& operator=(const RegValue&) = delete;

private:
    std::string m_key;
    std::string m_name;
    std::optional<std::string> m_before;
};

}  // namespace velk::test::wine
