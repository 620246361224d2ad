#include "integrations/launch.hpp"

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process_spawn.hpp"
#include "base/win32_text.hpp"

namespace velk::launch {

void start_detached(const std::string& program, const std::vector<std::string>& args) {
    // A bare name is looked up on PATH here: CreateProcessW would complete it
    // from the current folder, where a planted program could stand.
    std::filesystem::path application = platform::from_utf8(program);
    if (!application.has_parent_path()) {
        auto found = platform::find_executable(program);
        if (!found) throw IoError(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
        application = *found;
    }
    std::string line = process::detail::quote_windows_argument(program);
    for (const auto& arg : args) line += " " + process::detail::quote_windows_argument(arg);
    std::wstring command_line = win32::widen(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        throw IoError(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

}  // namespace velk::launch
