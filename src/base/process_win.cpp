// The Windows runner: CreateProcessW with pipes for both output streams.
// The pipe ends the child writes to must be inheritable; they are created,
// handed over and closed under one lock, and the child receives exactly its
// own handles through a handle list, so a sibling started on another thread
// can never hold a pipe open after its owner has exited. A detached start
// hands its child copies of this process's own standard handles the same way.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mutex>
#include <optional>
#include <thread>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/process_spawn.hpp"
#include "base/win32_text.hpp"

namespace velk::process::detail {
namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_handle(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return m_handle; }
    HANDLE* out() {
        reset();
        return &m_handle;
    }
    explicit operator bool() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    void reset() {
        if (*this) CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

[[noreturn]] void throw_last_error(DWORD error = GetLastError()) {
    throw IoError(std::error_code(static_cast<int>(error), std::system_category()));
}

using win32::widen;

std::mutex& inheritance_lock() {
    static std::mutex lock;
    return lock;
}

// A pipe whose write end the child inherits; the read end stays ours.
void make_pipe(Handle& read_end, Handle& write_end) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &attributes, 0)) throw_last_error();
    *read_end.out() = r;
    *write_end.out() = w;
    if (!SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0)) throw_last_error();
}

class AttributeList {
public:
    explicit AttributeList(std::vector<HANDLE>& handles) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_buffer.resize(size);
        m_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
        if (!InitializeProcThreadAttributeList(m_list, 1, 0, &size)) throw_last_error();
        m_initialised = true;
        if (!UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            throw_last_error();
        }
    }
    ~AttributeList() {
        if (m_initialised) DeleteProcThreadAttributeList(m_list);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return m_list; }

private:
    std::vector<char> m_buffer;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
    bool m_initialised = false;
};

void read_all(HANDLE pipe, std::string& sink, DWORD& error) {
    char buffer[65536];
    while (true) {
        DWORD n = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) {
            DWORD e = GetLastError();
            if (e != ERROR_BROKEN_PIPE) error = e;
            return;
        }
        if (n == 0) return;
        sink.append(buffer, n);
    }
}

std::string command_line(const Launch& launch) {
    std::string line = quote_windows_argument(platform::to_utf8(launch.program));
    for (const auto& arg : launch.args) line += " " + quote_windows_argument(arg);
    if (launch.verbatim_tail) line += " " + *launch.verbatim_tail;
    return line;
}

std::wstring system_path(UINT (*query)(LPWSTR, UINT)) {
    wchar_t folder[MAX_PATH];
    UINT length = query(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(folder, length);
}

UINT own_folder(LPWSTR buffer, UINT size) {
    DWORD length = GetModuleFileNameW(nullptr, buffer, size);
    if (length == 0 || length >= size) return 0;
    while (length > 0 && buffer[length - 1] != L'\\' && buffer[length - 1] != L'/') --length;
    return length > 0 ? length - 1 : 0;
}

UINT windows_system_folder(LPWSTR buffer, UINT size) {
    UINT length = GetWindowsDirectoryW(buffer, size);
    const wchar_t suffix[] = L"\\System";
    if (length == 0 || length + 7 >= size) return 0;
    wcscpy(buffer + length, suffix);
    return length + 7;
}

// A bare name that PATH did not yield, looked up where CreateProcessW would
// look except the current folder: a program planted in whatever folder velk
// runs from must never start in place of a system one.
std::filesystem::path search_without_current_folder(const std::filesystem::path& name) {
    std::filesystem::path file = name;
    if (!file.has_extension()) file += L".exe";
    for (auto query : {own_folder, +[](LPWSTR b, UINT n) { return GetSystemDirectoryW(b, n); },
                       windows_system_folder, +[](LPWSTR b, UINT n) { return GetWindowsDirectoryW(b, n); }}) {
        std::wstring folder = system_path(query);
        if (folder.empty()) continue;
        std::filesystem::path candidate = std::filesystem::path(folder) / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    throw_last_error(ERROR_FILE_NOT_FOUND);
}

}  // namespace

Launch browser_launch(const std::string& url) {
    Launch launch;
    launch.program = command_interpreter();
    launch.args = {"/C"};
    launch.verbatim_tail = process::start_command_line(url);
    return launch;
}

std::filesystem::path command_interpreter() {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw_last_error();
    return std::filesystem::path(std::wstring(folder, length)) / L"cmd.exe";
}

// What CreateProcessW is given as the application: a path that does not
// exist is left to it (it tries ".exe" after it); a bare name is searched
// here, without the current folder.
std::wstring application_of(const Launch& launch) {
    if (!launch.search) return launch.program.wstring();
    if (!launch.program.has_parent_path()) return search_without_current_folder(launch.program).wstring();
    return {};
}

RawOutput spawn_and_collect(const Launch& launch) {
    const std::wstring application = application_of(launch);
    std::wstring line = widen(command_line(launch));

    Handle out_read, out_write, err_read, err_write, input;
    PROCESS_INFORMATION info{};
    {
        std::lock_guard<std::mutex> guard(inheritance_lock());
        make_pipe(out_read, out_write);
        make_pipe(err_read, err_write);
        std::vector<HANDLE> inherited{out_write.get(), err_write.get()};
        if (launch.closed_input) {
            // Reads of NUL see the end of input at once.
            SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr);
            if (nul == INVALID_HANDLE_VALUE) throw_last_error();
            *input.out() = nul;
            inherited.push_back(input.get());
        } else if (HANDLE own_input = GetStdHandle(STD_INPUT_HANDLE);
                   own_input && own_input != INVALID_HANDLE_VALUE &&
                   DuplicateHandle(GetCurrentProcess(), own_input, GetCurrentProcess(), input.out(), 0, TRUE,
                                   DUPLICATE_SAME_ACCESS)) {
            inherited.push_back(input.get());
        }
        AttributeList attributes(inherited);
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof(startup);
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input.get();
        startup.StartupInfo.hStdOutput = out_write.get();
        startup.StartupInfo.hStdError = err_write.get();
        startup.lpAttributeList = attributes.get();
        BOOL started = CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr,
                                      nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                      &startup.StartupInfo, &info);
        DWORD error = GetLastError();
        out_write.reset();
        err_write.reset();
        input.reset();
        if (!started) throw_last_error(error);
    }
    Handle process(info.hProcess);
    CloseHandle(info.hThread);

    RawOutput raw;
    DWORD out_error = 0, err_error = 0;
    std::thread err_reader([&] { read_all(err_read.get(), raw.err, err_error); });
    read_all(out_read.get(), raw.out, out_error);
    err_reader.join();
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) throw_last_error();
    if (out_error) throw_last_error(out_error);
    if (err_error) throw_last_error(err_error);
    raw.code = static_cast<int32_t>(code);
    return raw;
}

void spawn_detached(const Launch& launch) {
    const std::wstring application = application_of(launch);
    std::wstring line = widen(command_line(launch));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    std::lock_guard<std::mutex> guard(inheritance_lock());
    // The child shares this process's streams, as a child inherits them on
    // POSIX, through inheritable copies; a stream that cannot be copied is
    // left empty.
    const HANDLE own[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                           GetStdHandle(STD_ERROR_HANDLE)};
    const auto sources = standard_handle_copies({reinterpret_cast<std::uintptr_t>(own[0]),
                                                 reinterpret_cast<std::uintptr_t>(own[1]),
                                                 reinterpret_cast<std::uintptr_t>(own[2])});
    Handle copies[3];
    std::vector<HANDLE> inherited;
    for (int i = 0; i < 3; ++i) {
        if (sources[i] != i) continue;
        if (DuplicateHandle(GetCurrentProcess(), own[i], GetCurrentProcess(), copies[i].out(), 0, TRUE,
                            DUPLICATE_SAME_ACCESS)) {
            inherited.push_back(copies[i].get());
        }
    }
    HANDLE* targets[3] = {&startup.StartupInfo.hStdInput, &startup.StartupInfo.hStdOutput,
                          &startup.StartupInfo.hStdError};
    for (int i = 0; i < 3; ++i) {
        if (sources[i] >= 0) *targets[i] = copies[sources[i]].get();
    }
    // An empty handle list is refused; with nothing to share nothing is inherited.
    std::optional<AttributeList> attributes;
    DWORD flags = 0;
    if (!inherited.empty()) {
        attributes.emplace(inherited);
        startup.lpAttributeList = attributes->get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr,
                        inherited.empty() ? FALSE : TRUE, flags, nullptr, nullptr, &startup.StartupInfo, &info)) {
        throw_last_error();
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

}  // namespace velk::process::detail
