/*
 * POSIX terminal access through descriptors 0, 1 and 2: the size through TIOCGWINSZ, writes looped
 * until done, and a KeyReader that puts standard input into raw mode. The raw-mode state lives in
 * globals, so a handler for SIGTERM, SIGHUP and SIGQUIT can restore the saved settings and, for a
 * view, leave the alternate screen before the signal is raised again with its default action. The
 * constructor installs the handlers before switching modes, and restore() removes them after
 * switching back; reads pass through a KeyDecoder fed one byte at a time.
 */
#include "ui/terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "base/error.hpp"

namespace velk::ui::term {
namespace {

int fd_of(Target target) { return target == Target::out ? STDOUT_FILENO : STDERR_FILENO; }

// The saved settings a fatal signal handler restores before the process dies;
// one raw-mode reader exists at a time.
termios g_saved{};
volatile sig_atomic_t g_raw = 0;
// Set for a full-screen view's reader: the screen it drew on is given back too.
volatile sig_atomic_t g_view = 0;
constexpr int k_fatal_signals[] = {SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_and_reraise(int sig) {
    // The handler calls only tcsetattr, write, signal and raise, and reads only sig_atomic_t
    // flags. Resetting to SIG_DFL before raise makes the re-raised signal end the process the
    // usual way.
    if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    if (g_view) {
        ssize_t ignored = ::write(STDOUT_FILENO, k_leave_view.data(), k_leave_view.size());
        (void)ignored;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

std::optional<Size> size(Target target) {
    int fd = fd_of(target);
    // Not a terminal gives none; a failed ioctl or a size of zero falls back to 80 by 24.
    if (isatty(fd) != 1) return std::nullopt;
    winsize ws{};
    Size s;
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0) {
        if (ws.ws_col > 0) s.columns = ws.ws_col;
        if (ws.ws_row > 0) s.rows = ws.ws_row;
    }
    return s;
}

void write(Target target, std::string_view text) {
    int fd = fd_of(target);
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a terminal that went away: nothing more to show
        }
        // A partial write moves ahead by what was written; EINTR retries the same slice.
        text.remove_prefix(static_cast<size_t>(n));
    }
}

struct KeyReader::Impl {
    bool raw = false;
    struct sigaction previous[std::size(k_fatal_signals)]{};
    KeyDecoder decoder{[](int wait_ms) { return read_byte(wait_ms); }};

    static int read_byte(int wait_ms) {
        // A negative wait skips poll and blocks in read.
        if (wait_ms >= 0) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            int r;
            do {
                r = poll(&p, 1, wait_ms);
            } while (r < 0 && errno == EINTR);
            if (r == 0) return KeyDecoder::k_timeout;
        }
        unsigned char b;
        while (true) {
            ssize_t n = ::read(STDIN_FILENO, &b, 1);
            if (n == 1) return b;
            if (n < 0 && errno == EINTR) continue;
            // End of input (0 bytes) and read errors both become k_end.
            return KeyDecoder::k_end;
        }
    }
};

KeyReader::KeyReader(bool require_raw) : m_impl(std::make_unique<Impl>()) {
    // Without require_raw, input that is not a terminal is left as it is, with no handlers and raw
    // still false, so restore() does nothing. With require_raw, tcgetattr on a pipe fails and
    // throws.
    if (!require_raw && isatty(STDIN_FILENO) != 1) return;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) throw_io(errno);
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    // ISIG off makes Ctrl-C a byte, ICANON and ECHO off end line editing and echo; VMIN 1 with
    // VTIME 0 makes read wait for at least one byte.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Settings are saved and handlers installed before the switch, so a signal arriving right
    // after it finds something to restore.
    g_saved = saved;
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(k_fatal_signals); ++i) sigaction(k_fatal_signals[i], &action, &m_impl->previous[i]);
    g_raw = 1;
    g_view = require_raw ? 1 : 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        int err = errno;
        // On failure the flags and handlers are undone before throwing, with errno taken before
        // sigaction could change it.
        g_raw = 0;
        g_view = 0;
        for (size_t i = 0; i < std::size(k_fatal_signals); ++i) sigaction(k_fatal_signals[i], &m_impl->previous[i], nullptr);
        throw_io(err);
    }
    m_impl->raw = true;
}

void KeyReader::restore() {
    if (!m_impl->raw) return;
    // Cleared first, so a second call, or the destructor after a throwing restore(), does nothing.
    m_impl->raw = false;
    int result = tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    // errno is taken before sigaction can change it; flags and handlers are reset even when
    // tcsetattr failed, and only then is the error thrown.
    int err = errno;
    g_raw = 0;
    g_view = 0;
    for (size_t i = 0; i < std::size(k_fatal_signals); ++i) sigaction(k_fatal_signals[i], &m_impl->previous[i], nullptr);
    if (result != 0) throw_io(err);
}

KeyReader::~KeyReader() {
    try {
        restore();
    } catch (...) {  // nothing more can be done for the terminal here
    }
}

std::optional<Key> KeyReader::read() { return m_impl->decoder.next(); }

std::optional<Key> KeyReader::read(int wait_ms) {
    // A negative wait becomes 0, a poll that returns at once, because a negative wait would block
    // in read_byte.
    auto k = m_impl->decoder.next(std::max(0, wait_ms));
    // A missing key with the decoder closed means the input ended, not that the wait ran out.
    if (!k && m_impl->decoder.closed()) throw Error("the terminal's input was closed");
    return k;
}

}  // namespace velk::ui::term
