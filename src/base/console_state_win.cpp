/*
 * Keeps what the process changes in the console in lock-free atomics and puts it back from
 * restore. restore runs at exit through restore_at_exit and from on_console_event on the system's
 * handler thread. keep_start_state records the output modes and code page once. hold_input_mode
 * and hold_screen record what a reader or full-screen view must undo, each storing its values
 * before setting its held flag. keep_start_state, the hold calls and route_interrupts first
 * install the control handler through watch_events.
 */
#include "base/console_state.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/ctrl_c.hpp"
#include "base/error.hpp"

namespace velk::console_state {
namespace {

// An output handle's mode as it was at start.
struct KeptMode {
    std::atomic<HANDLE> handle{nullptr};
    std::atomic<DWORD> mode{0};
    std::atomic<bool> kept{false};
};

// Index 0 is standard output and 1 standard error, matching ids in keep_start_state.
constinit KeptMode g_output_modes[2];
constinit std::atomic<UINT> g_output_page{0};  // 0: none kept

constinit std::atomic<HANDLE> g_input{nullptr};
constinit std::atomic<DWORD> g_input_mode{0};
constinit std::atomic<bool> g_input_held{false};

constinit std::atomic<HANDLE> g_screen{nullptr};
constinit std::atomic<const char*> g_screen_text{nullptr};
constinit std::atomic<std::size_t> g_screen_length{0};
constinit std::atomic<bool> g_screen_held{false};

constinit std::atomic<bool> g_interrupts_routed{false};

// Returning FALSE after a restore lets the next handler or the system's default end the process.
// TRUE for a routed interrupt keeps the process running.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event_action(event, g_interrupts_routed.load())) {
        case EventAction::notify:
            ctrl_c::process().notify();
            return TRUE;
        case EventAction::restore_and_end:
            restore();
            return FALSE;
        case EventAction::pass:
            break;
    }
    return FALSE;
}

// Puts the handler in place once; 0, or the system's error when it refused.
DWORD watch_events() {
    // The mutex keeps two threads from installing the handler twice. After a refusal, watching
    // stays false, so the next call tries again.
    static std::mutex lock;
    static bool watching = false;
    std::lock_guard guard(lock);
    if (watching) return 0;
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
        DWORD error = GetLastError();
        // A refusal without an error code is still reported as nonzero, so callers can tell it
        // from success.
        return error != 0 ? error : ERROR_GEN_FAILURE;
    }
    watching = true;
    return 0;
}

// Text still in the runtime's buffers goes out under the page and modes it
// was written for.
void restore_at_exit() {
    std::fflush(nullptr);
    restore();
}

}  // namespace

void keep_start_state() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Both modes are read before either is changed: the two handles are
        // often one screen buffer.
        const DWORD ids[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 2; ++i) {
            HANDLE handle = GetStdHandle(ids[i]);
            DWORD mode = 0;
            if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) continue;
            g_output_modes[i].handle = handle;
            g_output_modes[i].mode = mode;
            g_output_modes[i].kept = true;
        }
        g_output_page = GetConsoleOutputCP();
        std::atexit(restore_at_exit);
        watch_events();
    });
}

void hold_input_mode(HANDLE input, DWORD mode) {
    watch_events();
    g_input = input;
    g_input_mode = mode;
    g_input_held = true;
}

void release_input_mode() { g_input_held = false; }

void hold_screen(HANDLE output, std::string_view text) {
    watch_events();
    g_screen = output;
    g_screen_text = text.data();
    g_screen_length = text.size();
    g_screen_held = true;
}

void release_screen() { g_screen_held = false; }

void restore() {
    // The screen first: the text needs the output mode that reads escapes.
    if (g_screen_held.exchange(false)) {
        const HANDLE output = g_screen.load();
        const char* text = g_screen_text.load();
        std::size_t left = g_screen_length.load();
        // Loops until all the text is out. A failed or zero-length write stops the loop, so
        // restore cannot spin.
        while (left > 0) {
            DWORD written = 0;
            if (!WriteFile(output, text, static_cast<DWORD>(left), &written, nullptr) || written == 0) break;
            text += written;
            left -= written;
        }
    }
    // The same exchange makes the input mode go back at most once per hold.
    if (g_input_held.exchange(false)) SetConsoleMode(g_input.load(), g_input_mode.load());
    for (const KeptMode& kept : g_output_modes) {
        if (kept.kept.load()) SetConsoleMode(kept.handle.load(), kept.mode.load());
    }
    if (const UINT page = g_output_page.load(); page != 0) SetConsoleOutputCP(page);
}

EventAction event_action(DWORD event, bool interrupts_routed) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return interrupts_routed ? EventAction::notify : EventAction::restore_and_end;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return EventAction::restore_and_end;
        default:
            return EventAction::pass;
    }
}

void route_interrupts() {
    if (const DWORD error = watch_events(); error != 0) {
        throw_io(std::error_code(static_cast<int>(error), std::system_category()));
    }
    // Set only after the handler is in place, so interrupts are never marked routed without one.
    g_interrupts_routed = true;
}

}  // namespace velk::console_state
