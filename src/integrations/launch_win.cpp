/*
 * Spawns a program through CreateProcessW with an explicitly resolved application path, a quoted
 * command line, and an optional Unicode environment block. Its three standard handles open on NUL
 * and are the only handles the child inherits. cmd.exe and explorer.exe are taken from the Windows
 * folders, and cmd.exe gets its own switches plus a line from cmd_plan_line. spawn_detached adds a
 * new console and process group, while spawn_command passes no creation flags and no folder.
 */
#include <fmt/format.h>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process_spawn.hpp"
#include "base/win32_text.hpp"
#include "integrations/launch.hpp"

namespace velk::launch {
namespace {

// The default argument reads GetLastError at the call, before anything else can overwrite it.
[[noreturn]] void throw_last_error(DWORD error = GetLastError()) {
    throw IoError(std::error_code(static_cast<int>(error), std::system_category()));
}

// Both null and INVALID_HANDLE_VALUE count as no handle and are never closed.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE h = nullptr) : m_handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// A bare name is looked up on PATH here: CreateProcessW would complete it
// from the current folder, where a planted program could stand.
std::filesystem::path resolve(const std::string& program) {
    std::filesystem::path application = platform::from_utf8(program);
    // A name with any folder part is used as given and never searched.
    if (application.has_parent_path()) return application;
    auto found = platform::find_executable(program);
    // An unfound name reports ERROR_FILE_NOT_FOUND under the spawn context.
    if (!found) throw_last_error(ERROR_FILE_NOT_FOUND);
    return *found;
}

std::filesystem::path windows_folder_program(const wchar_t* file) {
    wchar_t folder[MAX_PATH];
    UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    // Zero means failure; a length of MAX_PATH or more is the size the call needed, so the buffer
    // was too small.
    if (length == 0 || length >= MAX_PATH) throw_last_error();
    return std::filesystem::path(std::wstring(folder, length)) / file;
}

// Compares the whole string without regard to case, so a path ending in cmd.exe does not match.
bool is_named(const std::string& program, const char* name) { return _stricmp(program.c_str(), name) == 0; }

// cmd.exe and explorer.exe always come from the Windows folders; a cmd.exe
// line is encoded here, with the runner's switches.
std::wstring command_line_for(const std::string& program, const std::vector<std::string>& args,
                              std::filesystem::path& application) {
    if (is_named(program, "cmd.exe")) {
        application = process::detail::command_interpreter();
        // A leading "/C" is dropped because the built line supplies its own.
        std::vector<std::string> after_c(args.begin() + (!args.empty() && args.front() == "/C" ? 1 : 0), args.end());
        return win32::widen(process::detail::quote_windows_argument(platform::to_utf8(application)) +
                            " /D /E:ON /V:OFF /C " + cmd_plan_line(after_c));
    }
    application = is_named(program, "explorer.exe") ? windows_folder_program(L"explorer.exe") : resolve(program);
    std::string line = process::detail::quote_windows_argument(platform::to_utf8(application));
    for (const auto& arg : args) line += " " + process::detail::quote_windows_argument(arg);
    return win32::widen(line);
}

// Each entry ends in NUL, and a second NUL after the last one closes the block; variable names are
// matched regardless of ASCII case.
std::wstring environment_for(const EnvOverrides& env) {
    std::wstring block;
    for (const auto& entry : merged_environment(platform::environment_block(), env, true)) {
        block += win32::widen(entry.name + "=" + entry.value);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Opened inheritable, since the child receives these handles as its standard streams.
HANDLE open_null(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw_last_error();
    return h;
}

std::uint32_t spawn(const std::string& program, const std::vector<std::string>& args,
                    const std::optional<std::string>& cwd, const EnvOverrides& env, DWORD flags) {
    return with_context(fmt::format("failed to spawn `{}`", program), [&]() -> std::uint32_t {
        std::filesystem::path application;
        std::wstring line = command_line_for(program, args, application);
        std::wstring block;
        // With no overrides, a null block is passed and the child inherits this process's
        // environment unchanged.
        if (!env.empty()) {
            block = environment_for(env);
            flags |= CREATE_UNICODE_ENVIRONMENT;
        }
        std::wstring folder = cwd && !cwd->empty() ? win32::widen(*cwd) : std::wstring();
        // Only the three null handles are inherited, whatever else this
        // process has open as inheritable.
        OwnedHandle input(open_null(GENERIC_READ)), output(open_null(GENERIC_WRITE)), error(open_null(GENERIC_WRITE));
        HANDLE inherited[] = {input.get(), output.get(), error.get()};
        SIZE_T size = 0;
        // This first call only reports the size the list needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> buffer(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) throw_last_error();
        struct ListGuard {
            LPPROC_THREAD_ATTRIBUTE_LIST list;
            // Deletes the list on every exit once it has been initialised.
            ~ListGuard() { DeleteProcThreadAttributeList(list); }
        } guard{list};
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                       nullptr)) {
            throw_last_error();
        }
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input.get();
        startup.StartupInfo.hStdOutput = output.get();
        startup.StartupInfo.hStdError = error.get();
        startup.lpAttributeList = list;
        PROCESS_INFORMATION info{};
        // Handle inheritance is on, but the attribute list limits it to the three NUL handles. The
        // explicit application path keeps CreateProcessW from searching for the program itself.
        if (!CreateProcessW(application.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
                            flags | EXTENDED_STARTUPINFO_PRESENT, block.empty() ? nullptr : block.data(),
                            folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info)) {
            throw_last_error();
        }
        // The thread and process handles are closed at once, since the child is never waited for;
        // only its id is kept.
        const DWORD pid = GetProcessId(info.hProcess);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return pid;
    });
}

}  // namespace

std::uint32_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& cwd, const EnvOverrides& env) {
    return spawn(program, args, cwd, env, CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP);
}

void spawn_command(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env) {
    spawn(program, args, std::nullopt, env, 0);
}

}  // namespace velk::launch
