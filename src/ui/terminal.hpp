#pragma once
// The terminal itself: its size, unbuffered writes, and keyboard input in raw
// mode for prompts. terminal_posix.cpp uses termios, terminal_win.cpp the
// console API.

#include <memory>
#include <optional>
#include <string_view>

#include "ui/keys.hpp"
#include "ui/style.hpp"

namespace velk::ui::term {

// What a full-screen view writes when it ends: the attributes reset, the
// cursor shown and the main screen back. The readers write it themselves when
// the process ends while a view is up.
inline constexpr std::string_view k_leave_view = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Size {
    int columns = 80;
    int rows = 24;
};

// The size of the terminal behind the stream; none when it is not one.
std::optional<Size> size(Target target);

// Writes the whole text to the stream at once, unbuffered.
void write(Target target, std::string_view text);

// Reads keys from standard input. When standard input is a terminal it is put
// into raw mode (no echo, no line editing, Ctrl-C read as a key) until the
// reader is destroyed, whichever way the caller leaves; from a pipe the bytes
// are read as they come.
class KeyReader {
public:
    // With `require_raw`, input that cannot be put into raw mode (a pipe, a
    // file) is an error instead of being read as it comes. On Windows the
    // console's output is also switched to VT processing until restore().
    explicit KeyReader(bool require_raw = false);
    ~KeyReader();
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    // The next key; none when the input is closed.
    std::optional<Key> read();
    // The next key within `wait_ms`; none when none came. Closed input is an
    // error here: a view has no other way to end.
    std::optional<Key> read(int wait_ms);
    // Gives the terminal its modes back now, failing loudly; the destructor
    // does the same quietly when this was not called.
    void restore();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace velk::ui::term
