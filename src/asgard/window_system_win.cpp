// The Windows desktop: monitors, visible top-level windows and placement.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <dwmapi.h>

#include <system_error>

#include "asgard/window_manager.hpp"
#include "base/win32_text.hpp"
#include "base/error.hpp"

namespace velk::asgard {
namespace {

HWND to_hwnd(WindowHandle handle) { return reinterpret_cast<HWND>(handle); }

// Up to the first NUL, or the whole buffer when it holds none.
std::string utf16_to_string(const wchar_t* buffer, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && buffer[length] != L'\0') ++length;
    return win32::narrow(buffer, static_cast<int>(length));
}

// A failed query counts as not cloaked, so the window stays listed.
bool is_cloaked(HWND window) {
    DWORD cloaked = 0;
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0;
}

// Called once per monitor with the result vector in data. A monitor whose info cannot be read is
// skipped and enumeration goes on. The name falls back to the device name when the adapter
// description is missing or only whitespace.
BOOL CALLBACK monitor_enum_proc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& out = *reinterpret_cast<std::vector<MonitorInfo>*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    MonitorInfo entry;
    entry.device = utf16_to_string(info.szDevice, CCHDEVICENAME);
    entry.work_area = ScreenRect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    entry.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    entry.name = entry.device;
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (EnumDisplayDevicesW(info.szDevice, 0, &device, 0)) {
        std::string description = utf16_to_string(device.DeviceString, 128);
        if (description.find_first_not_of(" \t\r\n") != std::string::npos) entry.name = description;
    }
    out.push_back(std::move(entry));
    return TRUE;
}

// Keeps visible, uncloaked windows that have an owning process id, and always returns TRUE so
// enumeration continues. An empty or unreadable title gives an empty string, and longer titles are
// cut to 511 characters.
BOOL CALLBACK collect_windows_proc(HWND window, LPARAM data) {
    auto& out = *reinterpret_cast<std::vector<WindowInfo>*>(data);
    if (!IsWindowVisible(window) || is_cloaked(window)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == 0) return TRUE;
    wchar_t title[512];
    const int length = GetWindowTextW(window, title, 512);
    out.push_back(WindowInfo{length < 1 ? std::string() : win32::narrow(title, length),
                             reinterpret_cast<WindowHandle>(window), pid});
    return TRUE;
}

// Reads the last error before any other call can overwrite it, then throws it as an IoError with
// message as the context.
[[noreturn]] void fail_with_last_error(const char* message) {
    const DWORD error = GetLastError();
    with_context(message, [&] { throw IoError(std::error_code(static_cast<int>(error), std::system_category())); });
    throw Error(message);  // not reached: with_context rethrows
}

std::optional<ScreenRect> from_rect(const RECT& r) { return ScreenRect{r.left, r.top, r.right, r.bottom}; }

class Win32Windows final : public WindowSystem {
public:
    std::vector<MonitorInfo> monitors() override {
        std::vector<MonitorInfo> found;
        if (!EnumDisplayMonitors(nullptr, nullptr, monitor_enum_proc, reinterpret_cast<LPARAM>(&found))) {
            fail_with_last_error("failed to enumerate display monitors");
        }
        // The primary screen's size goes to ordered_monitors along with the monitors found.
        return ordered_monitors(std::move(found), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    std::vector<WindowInfo> windows() override {
        std::vector<WindowInfo> found;
        EnumWindows(collect_windows_proc, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    void show(WindowHandle window, ShowCommand command) override {
        // Any command other than minimized or maximized restores the window to its normal size.
        const int how = command == ShowCommand::minimized   ? SW_SHOWMINIMIZED
                        : command == ShowCommand::maximized ? SW_SHOWMAXIMIZED
                                                            : SW_RESTORE;
        ShowWindow(to_hwnd(window), how);
    }
    std::optional<ScreenRect> outer_rect(WindowHandle window) override {
        RECT r{};
        if (!GetWindowRect(to_hwnd(window), &r)) return std::nullopt;
        return from_rect(r);
    }
    std::optional<ScreenRect> visible_frame(WindowHandle window) override {
        RECT r{};
        // The extended frame bounds give the visible frame without the invisible resize borders
        // that GetWindowRect includes.
        if (FAILED(DwmGetWindowAttribute(to_hwnd(window), DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r))) {
            return std::nullopt;
        }
        return from_rect(r);
    }
    void set_position(WindowHandle window, const Placement& where) override {
        // SWP_NOZORDER keeps the stacking order; SWP_SHOWWINDOW also shows the window.
        if (!SetWindowPos(to_hwnd(window), nullptr, where.x, where.y, where.width, where.height,
                          SWP_NOZORDER | SWP_SHOWWINDOW)) {
            fail_with_last_error("failed to set window position");
        }
    }
    void set_dpi_awareness() override {
        // Looked up, not imported: systems before Windows 10 1703 lack it, and
        // an import would stop velk.exe from starting there at all. Without
        // it, as when it fails, the awareness stays as it is.
        using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        FARPROC found = user32 ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr;
        if (!found) return;
        // Converts through a plain function pointer type to reach the needed signature.
        auto set_context = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(found));
        set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }
};

}  // namespace

// One instance for the process, created on first use.
WindowSystem& system_windows() {
    static Win32Windows windows;
    return windows;
}

}  // namespace velk::asgard
