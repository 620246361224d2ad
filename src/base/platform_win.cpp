/*
 * Implements the platform interface with the Win32 API. Text crosses the API as UTF-16 and is
 * converted with win32::widen and narrow; only get_env rejects invalid text, through
 * narrow_strict. init_console hands the console's starting state to console_state before changing
 * it. sample_processes takes a Toolhelp snapshot and adds times, memory and the image path for
 * each process it is allowed to open.
 */
#include "base/platform.hpp"
#include "base/console_state.hpp"
#include "base/error.hpp"
#include "base/win32_text.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string_view>

namespace velk::platform {
namespace {

using win32::narrow;
using win32::widen;

HANDLE handle_of(Stream stream) {
    DWORD id = stream == Stream::input ? STD_INPUT_HANDLE
               : stream == Stream::output ? STD_OUTPUT_HANDLE
                                          : STD_ERROR_HANDLE;
    return GetStdHandle(id);
}

// MSYS and Cygwin terminals are pipes named like
// \msys-<hash>-pty<N>-to-master or \cygwin-<hash>-pty<N>-from-master.
bool is_msys_pty(HANDLE handle) {
    // Only a pipe can be such a terminal, so any other file type is ruled out before the name is
    // queried.
    if (GetFileType(handle) != FILE_TYPE_PIPE) return false;
    struct NameInfo {
        DWORD length;
        WCHAR name[MAX_PATH];
    } info{};
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, &info, sizeof(info))) return false;
    // length counts bytes, not characters.
    std::wstring name(info.name, info.length / sizeof(WCHAR));
    bool prefix = name.find(L"msys-") != std::wstring::npos || name.find(L"cygwin-") != std::wstring::npos;
    // Either prefix and "-pty" must appear somewhere in the name; their order is not checked.
    return prefix && name.find(L"-pty") != std::wstring::npos;
}

}  // namespace

// argc and argv are ignored: the wide command line is split again with CommandLineToArgvW so that
// every argument arrives as UTF-8. A failed split yields no arguments.
std::vector<std::string> command_line(int, char**) {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(argv[i]));
    LocalFree(argv);
    return out;
}

void init_console() {
    // The runtime would turn every "\n" into "\r\n" on the way out; velk's
    // output is the same bytes as on Linux (the console ends a line on "\n"
    // by itself).
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The window keeps its page and modes after velk: what was found goes
    // back at exit.
    console_state::keep_start_state();
    // Setting the output code page to UTF-8 makes the console read velk's bytes as UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    for (Stream s : {Stream::output, Stream::error}) {
        HANDLE h = handle_of(s);
        DWORD mode = 0;
        // A handle redirected to a file or pipe has no console mode and is left alone.
        if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
            SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

std::optional<std::string> get_env(const std::string& name) {
    std::wstring wname = widen(name);
    DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    // A size of 0 means unset only with ERROR_ENVVAR_NOT_FOUND; any other cause is answered as an
    // empty value.
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // The first call's size includes the terminating NUL; the second call returns the length
    // without it, which the resize keeps.
    std::wstring value(size, L'\0');
    DWORD written = GetEnvironmentVariableW(wname.c_str(), value.data(), size);
    value.resize(written);
    // A value that is not valid Unicode counts as unset.
    return win32::narrow_strict(value.c_str(), static_cast<int>(value.size()));
}

namespace {

// The running program's file, or the system's error code.
std::filesystem::path module_file_name(DWORD& error) {
    // Starts at MAX_PATH characters and doubles on each truncation up to 32768, beyond which
    // ERROR_INSUFFICIENT_BUFFER is reported.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            error = GetLastError();
            // A zero error would read as success to the caller, so ERROR_GEN_FAILURE is set
            // instead.
            if (error == 0) error = ERROR_GEN_FAILURE;
            return {};
        }
        // A length equal to the buffer size means the name was cut to fit.
        if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
        if (buffer.size() >= 32768) {
            error = ERROR_INSUFFICIENT_BUFFER;
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::filesystem::path current_executable() {
    DWORD error = 0;
    auto path = module_file_name(error);
    // Win32 error codes belong to system_category, so the message is the system's own text.
    if (error != 0) throw_io(std::error_code(static_cast<int>(error), std::system_category()));
    return path;
}

std::string to_utf8_lossy(const std::filesystem::path& path) {
    const auto& wide = path.native();
    return win32::narrow(wide.c_str(), static_cast<int>(wide.size()));
}

std::optional<std::filesystem::path> profile_dir() {
    PWSTR raw = nullptr;
    std::optional<std::filesystem::path> out;
    // The folder counts only when the call succeeds and gives a non-empty path.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &raw)) && raw && *raw) {
        out = std::filesystem::path(raw);
    }
    // CoTaskMemFree accepts null, so the string is freed on every path.
    CoTaskMemFree(raw);
    return out;
}

bool is_terminal(Stream stream) {
    HANDLE h = handle_of(stream);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    DWORD mode = 0;
    // Any handle with a console mode is a console; otherwise only the MSYS or Cygwin pipe check
    // can make it a terminal.
    if (GetConsoleMode(h, &mode)) return true;
    return is_msys_pty(h);
}

char path_list_separator() { return ';'; }

// Attributes rather than a followed status: the app execution aliases under
// WindowsApps are reparse points that cannot be opened as files, yet start
// like any program.
bool is_executable_file(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

MachineFacts machine_facts() {
    MachineFacts facts;
    DWORD size = 0;
    // This first call only asks for the size, which includes the terminating NUL.
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (size > 0) {
        std::wstring name(size, L'\0');
        // On success, size holds the length without the NUL, and that length is what gets
        // converted.
        if (GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size) && size > 0) {
            facts.host_name = narrow(name.c_str(), static_cast<int>(size));
        }
    }
    DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (count > 0) {
        // The brand is looked up only when the count is known, and it becomes empty rather than
        // absent when the registry has none.
        facts.cpu_count = count;
        auto brand = local_machine_text("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                        "ProcessorNameString");
        std::string text = brand.value_or("");
        // The registry pads the brand with blanks on some processors.
        auto first = text.find_first_not_of(' ');
        // Trims blanks at both ends, so "  X CPU  " becomes "X CPU" and a brand of only blanks
        // becomes empty.
        text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') + 1 - first);
        facts.cpu_brand = text;
    }
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    // Total physical memory; it stays 0 if the call fails.
    if (GlobalMemoryStatusEx(&memory)) facts.total_memory_bytes = memory.ullTotalPhys;
    return facts;
}

std::optional<std::string> local_machine_text(const std::string& key, const std::string& value) {
    std::wstring wkey = widen(key);
    std::wstring wvalue = widen(value);
    DWORD bytes = 0;
    // A first call with no buffer reports the size in bytes; the second reads into a buffer one
    // character larger.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, wkey.c_str(), wvalue.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, wkey.c_str(), wvalue.c_str(), RRF_RT_REG_SZ, nullptr, data.data(), &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // narrow on the C string stops at the first NUL, dropping the terminator that RegGetValueW
    // writes.
    return narrow(data.c_str());
}

std::optional<std::uint32_t> local_machine_dword(const std::string& key, const std::string& value) {
    std::wstring wkey = widen(key);
    std::wstring wvalue = widen(value);
    DWORD data = 0;
    DWORD bytes = sizeof(data);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, wkey.c_str(), wvalue.c_str(), RRF_RT_REG_DWORD, nullptr, &data, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(data);
}

std::vector<EnvironmentEntry> environment_block() {
    std::vector<EnvironmentEntry> out;
    LPWCH block = GetEnvironmentStringsW();
    if (!block) return out;
    // Entries end with NUL, the block with an empty entry. The search for "="
    // starts after the first character so that "=C:=C:\work" keeps its name.
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
        std::wstring_view text(entry);
        size_t eq = text.find(L'=', 1);
        // An entry with no "=" after its first character is skipped.
        if (eq == std::wstring_view::npos) continue;
        out.push_back({narrow(text.data(), static_cast<int>(eq)),
                       narrow(text.data() + eq + 1, static_cast<int>(text.size() - eq - 1))});
    }
    FreeEnvironmentStringsW(block);
    return out;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

namespace detail {

std::vector<ProcessSample> sample_processes() {
    std::vector<ProcessSample> out;
    // One snapshot of the process list; processes are read from it in its own order.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof(pe);
    // A single 32768-character buffer serves every process's image path.
    std::wstring path(32768, L'\0');
    for (BOOL more = Process32FirstW(snapshot, &pe); more; more = Process32NextW(snapshot, &pe)) {
        ProcessSample s;
        s.entry.pid = pe.th32ProcessID;
        s.entry.parent_pid = pe.th32ParentProcessID;
        s.entry.name = narrow(pe.szExeFile);
        // Protected and other users' processes cannot be opened: name and ids only.
        if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID)) {
            FILETIME created, exited, kernel, user;
            if (GetProcessTimes(h, &created, &exited, &kernel, &user)) {
                // A FILETIME's two halves form one 64-bit count of 100-ns units.
                auto ticks = [](const FILETIME& t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
                // Example: 10,000,000 kernel units plus 5,000,000 user units are 1,500,000,000 ns.
                s.cpu_time_ns = (ticks(kernel) + ticks(user)) * 100;  // 100-ns units
            }
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof(counters);
            if (K32GetProcessMemoryInfo(h, &counters, sizeof(counters))) s.entry.resident_bytes = counters.WorkingSetSize;
            // size goes in as the buffer's capacity and comes back as the path's length in
            // characters.
            DWORD size = static_cast<DWORD>(path.size());
            if (QueryFullProcessImageNameW(h, 0, path.data(), &size)) s.entry.executable = narrow(path.data(), static_cast<int>(size));
            CloseHandle(h);
        }
        out.push_back(std::move(s));
    }
    // The snapshot handle is closed after the loop; each process handle was already closed inside
    // it.
    CloseHandle(snapshot);
    return out;
}

}  // namespace detail

}  // namespace velk::platform
