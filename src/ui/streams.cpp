/*
 * Routes each target's writes either to a stream a test put in the shared g_current slots or to
 * one of two process-wide SystemStream objects made on first use. A SystemStream flushes the
 * matching iostream, writes through stdio, and on a terminal lifts running progress output off
 * around each write. It decides colour once from the environment and keeps the answer, and it
 * records the first failed write to standard output so check_output can later throw it.
 * TestStreams swaps buffers and the diagnostic sink in and puts the previous ones back when
 * destroyed.
 */
#include "ui/streams.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "ui/progress.hpp"
#include "ui/terminal.hpp"

namespace velk::ui {
namespace {

// Slot in g_current: 0 for standard output, 1 for standard error.
int index_of(Target t) { return t == Target::out ? 0 : 1; }

class SystemStream final : public Stream {
public:
    explicit SystemStream(Target target) : m_target(target) {}

    // While spinners or progress bars run on the same terminal, they are
    // lifted off first and drawn again below the text.
    void write(std::string_view text) override {
        if (is_terminal()) {
            // The write runs inside the callback, so no progress line can be drawn between lifting
            // the bars and writing the text; the standard-error canvas is used for both targets.
            ProgressCanvas::standard_error().suspend([&] { write_now(text); });
        } else {
            write_now(text);
        }
    }

    bool is_terminal() const override { return platform::is_terminal(platform_stream()); }

    // Decided once, then kept.
    bool color() const override {
        // -1 means not decided yet; after that the value is 0 or 1.
        int decided = m_color.load();
        if (decided < 0) {
            ColorInputs in{platform::get_env("NO_COLOR"), platform::get_env("CLICOLOR_FORCE"),
                           platform::get_env("CLICOLOR"), is_terminal()};
            decided = decide_color(in) ? 1 : 0;
            m_color.store(decided);
        }
        return decided == 1;
    }

    std::optional<int> columns() const override {
        if (auto size = term::size(m_target)) return size->columns;
        return std::nullopt;
    }

    // The first failed write (0: none), kept so that a command whose output
    // was lost does not end as a success.
    int first_error() const { return m_errno.load(); }
    void note_error() {
        int expected = 0;
        // The exchange succeeds only while the value is still 0, so later failures never replace
        // the first. A failure that left errno at 0 is recorded as EIO, because 0 would read as no
        // error.
        m_errno.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
    }

private:
    platform::Stream platform_stream() const {
        return m_target == Target::out ? platform::Stream::output : platform::Stream::error;
    }

    void write_now(std::string_view text) {
        // Flush what others wrote through iostreams first, so the order holds.
        std::ostream& os = m_target == Target::out ? std::cout : std::cerr;
        os.flush();
        FILE* f = m_target == Target::out ? stdout : stderr;
        bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fflush runs even after a short fwrite, and either failure counts; only standard output's
        // failures are recorded.
        written = std::fflush(f) == 0 && written;
        if (!written && m_target == Target::out) note_error();
    }

    Target m_target;
    mutable std::atomic<int> m_color{-1};
    std::atomic<int> m_errno{0};
};

SystemStream& system_of(Target target) {
    // Function-local statics are built on first use, with thread-safe initialisation, and live
    // until the process exits.
    static SystemStream out(Target::out);
    static SystemStream err(Target::err);
    return target == Target::out ? out : err;
}

// The streams a test put in place; none: the process's own.
std::atomic<Stream*> g_current[2] = {nullptr, nullptr};

}  // namespace

Stream& stream(Target target) {
    Stream* current = g_current[index_of(target)].load();
    return current != nullptr ? *current : system_stream(target);
}

Stream& system_stream(Target target) { return system_of(target); }

void write_diagnostic(std::string_view line) {
    std::string text(line);
    text += '\n';
    // The newline is added before a single write, so the line and its end are never split apart by
    // another writer.
    stream(Target::err).write(text);
}

void check_output() {
    // The process's own stream is checked, never a test buffer that stands in for it.
    SystemStream& out = system_of(Target::out);
    // This last flush catches errors in data still buffered in stdout when the command ends.
    if (std::fflush(stdout) != 0) out.note_error();
    if (int error = out.first_error(); error != 0) {
        with_context("failed to write to standard output", [&] { throw_io(error); });
    }
}

void BufferStream::write(std::string_view text) {
    // The lock keeps appends from several threads from interleaving inside m_text.
    std::lock_guard lock(m_mutex);
    m_text += text;
}

std::optional<int> BufferStream::columns() const {
    if (!m_facts.terminal) return std::nullopt;
    return m_facts.columns;
}

std::string BufferStream::text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

// Members start in declaration order, so each buffer exists before its address is exchanged into
// g_current; exchange hands back the stream that was there before.
TestStreams::TestStreams(StreamFacts out, StreamFacts err)
    : m_out(out),
      m_err(err),
      m_previous_out(g_current[index_of(Target::out)].exchange(&m_out)),
      m_previous_err(g_current[index_of(Target::err)].exchange(&m_err)),
      m_previous_sink(diagnostics::set_sink(write_diagnostic)) {}

TestStreams::~TestStreams() {
    // The saved pointers are stored back rather than exchanged, so instances must be destroyed in
    // the reverse of their construction order for the right streams to return.
    diagnostics::set_sink(m_previous_sink);
    g_current[index_of(Target::out)].store(m_previous_out);
    g_current[index_of(Target::err)].store(m_previous_err);
}

}  // namespace velk::ui
