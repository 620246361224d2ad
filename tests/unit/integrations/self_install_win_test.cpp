// Where the Windows build finds itself and the persistent Path, read through
// Wine's own reg.exe (run under Wine by scripts/test_windows.sh). The user's
// Path value is changed with `reg add` and put back, type and bytes, at the end.

#include "integrations/self_install.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "base/platform.hpp"
#include "base/process.hpp"
#include "support/test_env.hpp"

namespace velk::self_install {
namespace {

namespace stdfs = std::filesystem;

// HKCU\Environment's Path as it was, restored when the test ends.
class SavedUserPath {
public:
    SavedUserPath() {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path", RRF_RT_ANY | RRF_NOEXPAND, &m_type, nullptr,
                         &size) != ERROR_SUCCESS) {
            return;
        }
        std::vector<BYTE> data(size);
        if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path", RRF_RT_ANY | RRF_NOEXPAND, &m_type,
                         data.data(), &size) == ERROR_SUCCESS) {
            data.resize(size);
            m_data = std::move(data);
        }
    }
    ~SavedUserPath() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (m_data) {
            RegSetValueExW(key, L"Path", 0, m_type, m_data->data(), static_cast<DWORD>(m_data->size()));
        } else {
            RegDeleteValueW(key, L"Path");
        }
        RegCloseKey(key);
    }
    SavedUserPath(const SavedUserPath&) = delete;
    SavedUserPath& operator=(const SavedUserPath&) = delete;

private:
    DWORD m_type = 0;
    std::optional<std::vector<BYTE>> m_data;
};

void set_user_path(const std::string& value) {
    process::run_checked("reg", {"add", "HKCU\\Environment", "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", value, "/f"});
}

TEST(SelfInstallWin, ReadsTheUserPathAsRegPrintsItAndNothingWhenAbsent) {
    SavedUserPath saved;
    const std::string value = "C:\\Program Files\\Velk;%LOCALAPPDATA%\\Velk\\bin;D:\\tools";
    set_user_path(value);
    const auto printed = process::run_command("reg", {"query", "HKCU\\Environment", "/v", "Path"});
    ASSERT_EQ(printed.code, 0) << printed.stderr_text;
    EXPECT_NE(printed.stdout_text.find("\r\n"), std::string::npos) << "reg prints CRLF line ends";
    EXPECT_EQ(read_persistent_path(k_user_environment_key), value);

    process::run_checked("reg", {"delete", "HKCU\\Environment", "/v", "Path", "/f"});
    EXPECT_EQ(process::run_command("reg", {"query", "HKCU\\Environment", "/v", "Path"}).code, 1);
    EXPECT_EQ(read_persistent_path(k_user_environment_key), "");
    EXPECT_EQ(read_persistent_path("HKCU\\Software\\VelkNoSuchKey"), "");
}

TEST(SelfInstallWin, InstallStatusOfTheRunningProgram) {
    SavedUserPath saved;
    const auto exe = platform::current_executable();
    EXPECT_EQ(exe.filename(), "windows_tests.exe");
    EXPECT_TRUE(stdfs::equivalent(exe, VELK_WINDOWS_TESTS_EXE)) << exe.string();

    const auto local = platform::get_env("LOCALAPPDATA");
    ASSERT_TRUE(local.has_value());
    // The default folder as the user wrote it: other case, a trailing "\".
    std::string written = *local + "\\VELK\\Bin\\";
    set_user_path("C:\\other;" + written);
    // The program's folder on the live Path in another case, ";"-separated.
    std::string exe_dir = platform::to_utf8(exe.parent_path());
    for (char& c : exe_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    test::ScopedEnv env{{"PATH", "C:\\windows\\system32; " + exe_dir + "\\ ;C:\\windows"}};

    InstallStatus status = install_status();
    EXPECT_EQ(status.executable, exe);
    EXPECT_EQ(status.executable_dir, exe.parent_path());
    EXPECT_EQ(status.user_default_dir, platform::from_utf8(*local) / "Velk" / "bin");
    EXPECT_TRUE(status.dir_on_process_path);
    EXPECT_TRUE(status.user_path_has_default);
    EXPECT_FALSE(status.machine_path_has_default);

    env.set("PATH", "C:\\windows\\system32");
    set_user_path("%LOCALAPPDATA%\\Velk\\bin");  // unexpanded: not the folder
    status = install_status();
    EXPECT_FALSE(status.dir_on_process_path);
    EXPECT_FALSE(status.user_path_has_default);
}

}  // namespace
}  // namespace velk::self_install
