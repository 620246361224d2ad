/*
 * Tests the progress template renderer on its own, then the ProgressCanvas that draws live bars. A
 * template is parsed once by parse_template and rendered against a ProgressState holding position,
 * length, message, elapsed time and spinner tick. The canvas tests send its output into a small
 * Screen emulator. The assertions then read what stays visible after bars redraw, after lines are
 * printed above them through suspend, and after bars finish, are abandoned or are destroyed. A
 * hidden canvas takes a null writer and must still run suspended callbacks.
 */
#include "ui/progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "ui/width.hpp"

namespace velk::ui {
namespace {

using namespace std::chrono_literals;

TEST(ProgressTemplate, RenderTable) {
    struct Case {
        std::string tmpl;
        ProgressState state;
        bool color;
        std::string expected;
    };
    // Builds a ProgressState; the spinner cases leave len empty.
    auto st = [](uint64_t pos, std::optional<uint64_t> len, std::string msg, int secs, uint64_t tick) {
        ProgressState s;
        s.pos = pos;
        s.len = len;
        s.msg = std::move(msg);
        s.elapsed = std::chrono::seconds(secs);
        s.tick = tick;
        return s;
    };
    // Tick 10 wraps back to the frame of tick 0. An elapsed time of 3723 s renders as 01:02:03,
    // and hours are not capped at two digits. A bar fills pos/len of its width: 3/10 of 10 is
    // three cells, 1/4 of 32 is eight, 2/3 of 30 is twenty, and a zero length draws full. With a
    // ".a/b" spec the filled cells take the first colour and the empty cells the second; with no
    // filled cells only the empty run is emitted. {msg:6} pads to six columns, an unknown key
    // renders as nothing, and a lone "{" stays literal.
    const Case cases[] = {
        {"  {spinner:.yellow} {msg}", st(0, {}, "survey", 0, 0), false, "  ⠋ survey"},
        {"  {spinner:.yellow} {msg}", st(0, {}, "survey", 0, 1), false, "  ⠙ survey"},
        {"  {spinner:.yellow} {msg}", st(0, {}, "survey", 0, 10), false, "  ⠋ survey"},
        {"  {spinner:.yellow} {msg}", st(0, {}, "survey", 0, 0), true, "  \x1b[33m⠋\x1b[0m survey"},
        {"[{elapsed_precise}]", st(0, {}, "", 3723, 0), false, "[01:02:03]"},
        {"[{elapsed_precise}]", st(0, {}, "", 100 * 3600, 0), false, "[100:00:00]"},
        {"[{bar:10}] {pos}/{len}", st(3, 10, "", 0, 0), false, "[███░░░░░░░] 3/10"},
        {"[{bar:4}]", st(9, 4, "", 0, 0), false, "[████]"},     // past the end stays full
        {"[{bar:4}] {pos}/{len}", st(0, 0, "", 0, 0), false, "[████] 0/0"},
        {"{bar:4.yellow/blue}", st(1, 2, "", 0, 0), true, "\x1b[33m██\x1b[0m\x1b[34m░░\x1b[0m"},
        {"{bar:2.yellow/dim}", st(0, 2, "", 0, 0), true, "\x1b[2m░░\x1b[0m"},
        {"  {spinner:.yellow} [{elapsed_precise}] [{bar:32.yellow/blue}] {pos}/{len} {msg}",
         st(1, 4, "Git.Git", 65, 2), false, "  ⠹ [00:01:05] [████████░░░░░░░░░░░░░░░░░░░░░░░░] 1/4 Git.Git"},
        {"  {bar:30.yellow/dim} {pos}/{len} snapshots", st(2, 3, "", 0, 0), false,
         "  ████████████████████░░░░░░░░░░ 2/3 snapshots"},
        {"{msg:6}|", st(0, {}, "ab", 0, 0), false, "ab    |"},
        {"{nothing}x {", st(0, {}, "", 0, 0), false, "x {"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_template(parse_template(c.tmpl), c.state, c.color), c.expected) << c.tmpl;
    }
}

// Just enough of a terminal to see what the bars leave on the screen: text,
// CR, LF, cursor up, erase below; other sequences are ignored.
class Screen {
public:
    // Starts with one empty row, so m_row always indexes an existing row.
    explicit Screen(int columns) : m_columns(columns) { m_rows.emplace_back(); }

    void feed(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\r') {
                m_col = 0, ++i;
            } else if (c == '\n') {
                newline(), ++i;
            } else if (c == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
                std::size_t j = i + 2;
                std::string params;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) params += s[j++];
                char final = s[j];
                // No parameters, or a private "?" one, counts as 1. Only A (cursor up n rows,
                // clamped at the top) and J change the screen; any other final byte is skipped.
                int n = params.empty() || params[0] == '?' ? 1 : std::stoi(params);
                if (final == 'A') m_row = std::max(0, m_row - n);
                if (final == 'J') {
                    // Erase-below cuts the current row at the cursor and drops every later row.
                    // This is how the bar block vanishes before its next frame is drawn.
                    m_rows[static_cast<size_t>(m_row)].resize(static_cast<size_t>(std::min<int>(m_col, static_cast<int>(m_rows[static_cast<size_t>(m_row)].size()))));
                    m_rows.resize(static_cast<size_t>(m_row) + 1);
                }
                i = j + 1;
            } else {
                std::size_t start = i;
                // Each cell holds one whole UTF-8 code point, so a multi-byte glyph takes exactly
                // one column here.
                utf8::next_code_point(s, i);
                put(std::string(s.substr(start, i - start)));
            }
        }
    }

    // The visible text, rows joined by "\n", trailing empty rows dropped.
    std::string text() const {
        std::vector<std::string> lines;
        for (const auto& row : m_rows) {
            std::string line;
            for (const auto& cell : row) line += cell;
            lines.push_back(line);
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
        return out;
    }

private:
    void newline() {
        ++m_row;
        m_col = 0;
        if (static_cast<int>(m_rows.size()) <= m_row) m_rows.emplace_back();
    }
    void put(const std::string& ch) {
        // Writing past the last column wraps to a new row. Without the canvas cutting lines to the
        // width, an over-long line would spill onto a second row.
        if (m_col >= m_columns) newline();
        auto& row = m_rows[static_cast<size_t>(m_row)];
        // Gaps left by cursor moves are filled with spaces.
        if (row.size() <= static_cast<size_t>(m_col)) row.resize(static_cast<size_t>(m_col) + 1, " ");
        row[static_cast<size_t>(m_col)] = ch;
        m_col += 1;
    }

    int m_columns;
    std::vector<std::vector<std::string>> m_rows;
    int m_row = 0;
    int m_col = 0;
};

class CanvasTest : public testing::Test {
protected:
    Screen screen{60};
    std::string written;
    // Each write goes both to the raw transcript, which the ticking test searches for frames, and
    // to the screen. The canvas is told the terminal is 60 columns wide, and the last callback,
    // false here, is the hidden flag.
    ProgressCanvas canvas{[this](std::string_view s) {
                              written += s;
                              screen.feed(s);
                          },
                          [] { return 60; }, [] { return false; }};

    // A spinner that never ticks on its own during the test.
    ProgressBar spinner(std::string msg) {
        ProgressOptions options;
        options.template_text = "  {spinner} {msg}";
        // A one-hour tick keeps the background ticker from changing frames during the test, so
        // every frame shows the first spinner glyph.
        options.tick = 1h;
        options.message = std::move(msg);
        return ProgressBar(options, canvas);
    }
    void print(const std::string& line) {
        // Lines go through suspend, which takes the bars off the screen and redraws them under the
        // printed line.
        canvas.suspend([&] {
            written += line + "\n";
            screen.feed(line + "\n");
        });
    }
};

TEST_F(CanvasTest, LinesPrintedWhileRunningAppearAbove) {
    ProgressBar bar = spinner("working");
    EXPECT_EQ(screen.text(), "  ⠋ working");
    print("first");
    bar.set_message("still working");
    print("second");
    EXPECT_EQ(screen.text(), "first\nsecond\n  ⠋ still working");
    canvas.suspend([&] { print("nested"); });  // printing inside a suspension does not wait for itself
    bar.finish_and_clear();
    // finish_and_clear removes the bar entirely, leaving only the printed lines.
    EXPECT_EQ(screen.text(), "first\nsecond\nnested");
}

TEST_F(CanvasTest, AbandonedOrDestroyedBarLeavesItsLastFrame) {
    {
        ProgressBar bar = spinner("binding realm odin");
        print("note");
        // Leaving the scope without finishing, as an error would.
    }
    print("Error: boom");
    // Destroying an unfinished bar leaves its last frame on screen as ordinary text, and later
    // lines go below it.
    EXPECT_EQ(screen.text(), "note\n  ⠋ binding realm odin\nError: boom");
}

TEST_F(CanvasTest, NestedSpinnersShareTheBlock) {
    ProgressBar outer = spinner("outer");
    {
        ProgressBar inner = spinner("inner");
        EXPECT_EQ(screen.text(), "  ⠋ outer\n  ⠋ inner");
        print("between");
        // One canvas draws its bars as a single block in creation order, and a printed line goes
        // above the whole block.
        EXPECT_EQ(screen.text(), "between\n  ⠋ outer\n  ⠋ inner");
        inner.finish_and_clear();
    }
    EXPECT_EQ(screen.text(), "between\n  ⠋ outer");
    // abandon, like destruction, leaves the frame in place instead of clearing it.
    outer.abandon();
    print("after");
    EXPECT_EQ(screen.text(), "between\n  ⠋ outer\nafter");
}

TEST_F(CanvasTest, BarsAdvanceAndLinesAreCutToTheWidth) {
    ProgressOptions options;
    options.template_text = "{bar:4} {pos}/{len} {msg}";
    options.length = 2;
    options.tick = 1h;
    ProgressBar bar(options, canvas);
    bar.inc();
    bar.set_message(std::string(100, 'x'));
    // The line is cut at the canvas width of 60. "██░░ 1/2 " takes nine columns, leaving 51 for
    // the message.
    EXPECT_EQ(screen.text(), "██░░ 1/2 " + std::string(51, 'x'));
    bar.finish_and_clear();
    EXPECT_EQ(screen.text(), "");
}

TEST_F(CanvasTest, SpinnerTicksOnItsOwn) {
    ProgressOptions options;
    options.template_text = "{spinner}";
    options.tick = 5ms;
    ProgressBar bar(options, canvas);
    bool moved = false;
    // Polls for up to five seconds so a slow machine still passes. The transcript is read inside
    // suspend, so the check does not run while the canvas is writing.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!moved && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        canvas.suspend([&] { moved = written.find("⠙") != std::string::npos; });
    }
    bar.finish_and_clear();
    EXPECT_TRUE(moved);
}

TEST(HiddenCanvas, DrawsNothing) {
    // A null writer and a hidden flag of true: bars still accept updates and suspend still runs
    // its callback, but nothing is drawn.
    ProgressCanvas hidden{nullptr, [] { return 80; }, [] { return true; }};
    ProgressOptions options;
    options.length = 3;
    ProgressBar bar(options, hidden);
    bar.inc();
    bar.set_message("x");
    bool ran = false;
    hidden.suspend([&] { ran = true; });
    EXPECT_TRUE(ran);
    bar.abandon();
    EXPECT_TRUE(hidden.hidden());
}

}  // namespace
}  // namespace velk::ui
