/*
 * Windows side of the terminal layer: it measures the visible console window, writes raw bytes to
 * stdout or stderr, and reads keys. KeyReader picks one of two input paths when it is built. When
 * stdin is a console, it switches the console to raw mode, and Impl::read_console turns key events
 * into Key values through a queue. Otherwise the KeyDecoder pulls bytes one at a time from
 * Impl::read_byte, which polls the pipe. restore, which the destructor also runs, puts back the
 * saved input and output modes and releases what was held in console_state.
 */
#include "ui/terminal.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "base/console_state.hpp"
#include "base/error.hpp"
#include "base/platform.hpp"

namespace velk::ui::term {
namespace {

// Any target other than Target::out maps to the standard error handle.
HANDLE handle_of(Target target) { return GetStdHandle(target == Target::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

// Only keys with a KeyCode of their own are mapped here; nullopt sends the caller on to the
// event's character instead.
std::optional<Key> virtual_key(WORD vk) {
    switch (vk) {
        case VK_RETURN: return key(KeyCode::enter);
        case VK_ESCAPE: return key(KeyCode::escape);
        case VK_BACK: return key(KeyCode::backspace);
        case VK_TAB: return key(KeyCode::tab);
        case VK_DELETE: return key(KeyCode::del);
        case VK_UP: return key(KeyCode::up);
        case VK_DOWN: return key(KeyCode::down);
        case VK_LEFT: return key(KeyCode::left);
        case VK_RIGHT: return key(KeyCode::right);
        case VK_HOME: return key(KeyCode::home);
        case VK_END: return key(KeyCode::end);
        case VK_F1: return key(KeyCode::f1);
        default: return std::nullopt;
    }
}

}  // namespace

// Streams that are not terminals give nullopt. If the buffer query fails, a default-constructed
// Size is returned. The visible window is measured, not the whole screen buffer: Left 0 and Right
// 119 give 120 columns.
std::optional<Size> size(Target target) {
    if (!platform::is_terminal(target == Target::out ? platform::Stream::output : platform::Stream::error)) {
        return std::nullopt;
    }
    Size s;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handle_of(target), &info)) {
        s.columns = info.srWindow.Right - info.srWindow.Left + 1;
        s.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    return s;
}

void write(Target target, std::string_view text) {
    HANDLE h = handle_of(target);
    while (!text.empty()) {
        DWORD written = 0;
        // WriteFile takes a DWORD length, so the text goes out in pieces of at most 1 MiB (1u <<
        // 20 bytes); a 3 MiB text takes three calls.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 20));
        // A failed call, or one that writes nothing, ends the loop silently so it cannot spin
        // forever; a partial write leaves the rest of the text for the next round.
        if (!WriteFile(h, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

// State for both input paths. console is true only while raw console mode is in force. queued
// holds copies made from one repeated key event. high_surrogate keeps the first half of a UTF-16
// pair until the second half arrives.
struct KeyReader::Impl {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    bool console = false;
    DWORD saved_mode = 0;
    std::deque<Key> queued;
    wchar_t high_surrogate = 0;
    // The decoder reads through read_byte by way of a captured this, so the Impl must stay at one
    // address; it lives behind KeyReader's unique_ptr.
    KeyDecoder decoder{[this](int wait_ms) { return read_byte(wait_ms); }};

    // A pipe (an MSYS terminal, redirected input): bytes, waiting by polling.
    int read_byte(int wait_ms) {
        // A negative wait skips polling and goes straight to the blocking ReadFile.
        if (wait_ms >= 0) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
            while (true) {
                DWORD available = 0;
                // Bytes waiting end the poll, and so does a failed peek, which leaves ReadFile to
                // report the end. The 5 ms sleep bounds how late a byte is noticed.
                if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0) break;
                if (std::chrono::steady_clock::now() >= deadline) return KeyDecoder::k_timeout;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        unsigned char b = 0;
        DWORD n = 0;
        // A failed read or a read of zero bytes means the input has ended.
        if (!ReadFile(in, &b, 1, &n, nullptr) || n == 0) return KeyDecoder::k_end;
        return b;
    }

    // The output handle and its saved mode are used only by a view (require_raw), whose output
    // gets virtual-terminal processing.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    bool output_saved = false;
    bool view = false;
    DWORD saved_output_mode = 0;

    // wait_ms negative: block until a key comes.
    std::optional<Key> read_console(int wait_ms = -1) {
        // The deadline is fixed once, so events that get skipped (releases, bare modifiers,
        // non-key events) do not restart the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, wait_ms));
        // Keys left in the queue by an earlier repeated event are returned without touching the
        // console.
        while (queued.empty()) {
            if (wait_ms >= 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                // Only the time left is waited for, clamped to 0 once the deadline has passed. A
                // signalled handle may hold only events that get skipped, so the loop can wait
                // again.
                DWORD r = WaitForSingleObject(in, static_cast<DWORD>(std::max<long long>(0, left.count())));
                if (r == WAIT_TIMEOUT) return std::nullopt;
                if (r != WAIT_OBJECT_0) throw_io(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
            }
            INPUT_RECORD record{};
            DWORD n = 0;
            // A failed read throws on a timed wait but gives nullopt on a blocking one.
            if (!ReadConsoleInputW(in, &record, 1, &n)) {
                if (wait_ms >= 0) throw_io(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
                return std::nullopt;
            }
            if (n == 0 || record.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& ev = record.Event.KeyEvent;
            if (!ev.bKeyDown) continue;  // releases repeat what the press said
            std::optional<Key> k = virtual_key(ev.wVirtualKeyCode);
            if (!k) {
                wchar_t c = ev.uChar.UnicodeChar;
                if (c == 0) continue;  // a modifier alone
                // A high surrogate is kept and its event is dropped; the low half then completes
                // the pair. A low half with no high half before it is dropped.
                if (c >= 0xD800 && c <= 0xDBFF) {
                    high_surrogate = c;
                    continue;
                }
                char32_t cp = c;
                if (c >= 0xDC00 && c <= 0xDFFF) {
                    if (high_surrogate == 0) continue;
                    // For U+1F600 the events carry 0xD83D, then 0xDE00: (0x3D << 10) + 0x200 +
                    // 0x10000 = 0x1F600.
                    cp = 0x10000 + ((static_cast<char32_t>(high_surrogate) - 0xD800) << 10) + (c - 0xDC00);
                    high_surrogate = 0;
                }
                // With processed input off, Ctrl+C arrives as 0x03 and becomes interrupt. The
                // other codes 0x01 to 0x1A become control letters, so 0x01 is Ctrl+A and 0x1A is
                // Ctrl+Z. Any remaining control code is unknown.
                if (cp == 0x03) k = key(KeyCode::interrupt);
                else if (cp >= 0x01 && cp <= 0x1A) k = control_key(U'a' + (cp - 1));
                else if (cp < 0x20) k = key(KeyCode::unknown);
                else k = char_key(cp);
            }
            // A view acts on presses only; a prompt types a held key as often as it repeats.
            WORD count = view ? 1 : std::max<WORD>(ev.wRepeatCount, 1);
            // A wRepeatCount of 0 still yields one key. In a prompt, an event reporting 3 repeats
            // queues three copies.
            for (WORD i = 0; i < count; ++i) queued.push_back(*k);
        }
        Key k = queued.front();
        queued.pop_front();
        return k;
    }
};

// With no console, a reader that requires raw mode throws. Any other reader falls back to the byte
// decoder with console left false.
KeyReader::KeyReader(bool require_raw) : m_impl(std::make_unique<Impl>()) {
    DWORD mode = 0;
    if (!GetConsoleMode(m_impl->in, &mode)) {
        if (require_raw) throw_io(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        return;
    }
    // Line editing, echo and Ctrl+C processing are turned off, so each key arrives as it is
    // pressed. Virtual-terminal input is off as well, so arrows come as virtual-key codes, and
    // mouse and window events are not asked for.
    DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                            ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT);
    // Held before the change, so that the control handler can give it back
    // whenever the process ends.
    console_state::hold_input_mode(m_impl->in, mode);
    // If the switch fails, the hold is released before throwing, so the control handler does not
    // restore a mode that was never changed.
    if (!SetConsoleMode(m_impl->in, raw)) {
        const DWORD error = GetLastError();
        console_state::release_input_mode();
        throw_io(std::error_code(static_cast<int>(error), std::system_category()));
    }
    // saved_mode and console are set only after the switch succeeds, so restore does nothing for a
    // reader that never switched.
    m_impl->saved_mode = mode;
    m_impl->console = true;
    m_impl->view = require_raw;
    // A view also registers the screen with console_state. If the output mode cannot be read,
    // output is left untouched and output_saved stays false.
    if (require_raw) console_state::hold_screen(m_impl->out, k_leave_view);
    DWORD out_mode = 0;
    if (require_raw && GetConsoleMode(m_impl->out, &out_mode)) {
        m_impl->saved_output_mode = out_mode;
        m_impl->output_saved = true;
        SetConsoleMode(m_impl->out, out_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT);
    }
}

// Calling it again returns at once, because console is cleared first; this covers the destructor's
// call after an explicit one. Every release still runs when restoring the input mode failed, and
// that error is thrown only at the end.
void KeyReader::restore() {
    if (!m_impl->console) return;
    m_impl->console = false;
    bool ok = SetConsoleMode(m_impl->in, m_impl->saved_mode);
    DWORD err = ok ? 0 : GetLastError();
    console_state::release_input_mode();
    // The view has left the screen by now.
    if (m_impl->view) console_state::release_screen();
    if (m_impl->output_saved) {
        m_impl->output_saved = false;
        SetConsoleMode(m_impl->out, m_impl->saved_output_mode);
    }
    if (!ok) throw_io(std::error_code(static_cast<int>(err), std::system_category()));
}

// The destructor swallows restore's error, since a destructor must not throw.
KeyReader::~KeyReader() {
    try {
        restore();
    } catch (...) {  // nothing more can be done for the console here
    }
}

// The call blocks: the console path waits with no deadline, and the decoder is asked with no wait.
std::optional<Key> KeyReader::read() { return m_impl->console ? m_impl->read_console() : m_impl->decoder.next(); }

// A negative wait is clamped to 0, which means one check. On the pipe path, an empty result from
// closed input is raised as an error, so it is not mistaken for a timeout. On the console path, an
// empty result means time ran out.
std::optional<Key> KeyReader::read(int wait_ms) {
    if (m_impl->console) return m_impl->read_console(std::max(0, wait_ms));
    auto k = m_impl->decoder.next(std::max(0, wait_ms));
    if (!k && m_impl->decoder.closed()) throw Error("the terminal's input was closed");
    return k;
}

}  // namespace velk::ui::term
