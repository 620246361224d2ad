#pragma once
// The streams commands print to. Each one knows what it is — a terminal or
// not, its width there, whether colour is on — so how a line looks is asked
// of the stream, never of the process's descriptors. Standard output and
// error are the streams by default; tests put buffers in their place.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/diagnostics.hpp"
#include "ui/style.hpp"

namespace velk::ui {

class Stream {
public:
    virtual ~Stream() = default;
    // Writes the whole text.
    virtual void write(std::string_view text) = 0;
    virtual bool is_terminal() const = 0;
    // Whether styles are drawn here, NO_COLOR and its companions applied.
    virtual bool color() const = 0;
    // The width in columns; none when the stream is not a terminal.
    virtual std::optional<int> columns() const = 0;
};

// The stream of the target now: the process's own or one a test put there.
Stream& stream(Target target);

// The process's own standard output or error, whatever stands in for it.
Stream& system_stream(Target target);

// The sink for the lower layers' diagnostic lines (base/diagnostics.hpp):
// the line on standard error, whatever stream stands for it now, above any
// running progress bars.
void write_diagnostic(std::string_view line);

// Throws when something printed to the process's standard output could not
// be written (a closed stream, a full disk).
void check_output();

// What a buffer claims to be.
struct StreamFacts {
    bool terminal = false;
    bool color = false;
    int columns = 80;  // on a terminal only
};

// A stream that keeps what is written. Safe to write from several threads:
// probes print their warnings from their own.
class BufferStream final : public Stream {
public:
    explicit BufferStream(StreamFacts facts = {}) : m_facts(facts) {}
    void write(std::string_view text) override;
    bool is_terminal() const override { return m_facts.terminal; }
    bool color() const override { return m_facts.color; }
    std::optional<int> columns() const override;

    // Everything written so far.
    std::string text() const;

private:
    StreamFacts m_facts;
    mutable std::mutex m_mutex;
    std::string m_text;
};

// Buffers in place of standard output and error for as long as it lives;
// then the streams before it come back. Diagnostic lines go to the error
// buffer meanwhile. A redirected stream without colour unless asked
// otherwise.
class TestStreams {
public:
    explicit TestStreams(StreamFacts out = {}, StreamFacts err = {});
    ~TestStreams();
    TestStreams(const TestStreams&) = delete;
    TestStreams& operator=(const TestStreams&) = delete;

    std::string out() const { return m_out.text(); }
    std::string err() const { return m_err.text(); }

private:
    BufferStream m_out;
    BufferStream m_err;
    Stream* m_previous_out;
    Stream* m_previous_err;
    diagnostics::Sink m_previous_sink;
};

}  // namespace velk::ui
