/*
 * Tests the output streams. A TestStreams scope swaps in string buffers and stream facts
 * (terminal, colour, columns). print and println send text to the out or err buffer chosen by
 * Target, and diagnostics::emit and table sizing read the same current scope. Scopes nest, and the
 * outer buffers and facts come back when an inner scope ends.
 */
#include "ui/streams.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/diagnostics.hpp"
#include "ui/output.hpp"
#include "ui/table.hpp"

namespace velk::ui {
namespace {

TEST(Streams, PrintingGoesToTheTargetsStream) {
    TestStreams io;
    println("to out");
    print("to err", Target::err);
    // An empty line to err adds only the newline.
    println({}, Target::err);
    EXPECT_EQ(io.out(), "to out\n");
    EXPECT_EQ(io.err(), "to err\n");
}

TEST(Streams, ScopesNestAndTheOuterStreamsComeBack) {
    TestStreams outer;
    println("first");
    {
        TestStreams inner({.color = true});
        println("inner");
        // Colour follows the inner scope's facts, and the inner text never reaches the outer
        // buffer.
        EXPECT_TRUE(color_enabled(Target::out));
        EXPECT_EQ(inner.out(), "inner\n");
    }
    println("second");
    EXPECT_FALSE(color_enabled(Target::out));
    EXPECT_EQ(outer.out(), "first\nsecond\n");
}

// The lower layers print their warnings through the diagnostics sink; while
// buffers stand in for the streams, those lines land in the error buffer.
TEST(Streams, DiagnosticLinesGoToTheErrorStreamInPlace) {
    TestStreams outer;
    diagnostics::emit("warning: outer");
    {
        TestStreams inner;
        diagnostics::emit("warning: inner");
        EXPECT_EQ(inner.err(), "warning: inner\n");
        EXPECT_EQ(inner.out(), "");
    }
    diagnostics::emit("warning: again");
    EXPECT_EQ(outer.err(), "warning: outer\nwarning: again\n");
    EXPECT_EQ(outer.out(), "");
}

TEST(Streams, TablesAskTheStreamWhatItIs) {
    // On a terminal, tables take the stream's width and colour. Off a terminal they get 80 columns
    // and no colour.
    struct Case {
        StreamFacts facts;
        TableFacts expected;
    } cases[] = {
        {{}, {false, 80, false}},
        // Forced colour off a terminal: tables still print plain.
        {{.terminal = false, .color = true, .columns = 30}, {false, 80, false}},
        {{.terminal = true, .color = false, .columns = 30}, {true, 30, false}},
        {{.terminal = true, .color = true, .columns = 100}, {true, 100, true}},
    };
    for (const auto& c : cases) {
        TestStreams io(c.facts);
        const TableFacts facts = stdout_table_facts();
        EXPECT_EQ(facts.is_terminal, c.expected.is_terminal);
        EXPECT_EQ(facts.width, c.expected.width);
        EXPECT_EQ(facts.color, c.expected.color);
    }
    // On a 12-column terminal the table fills the width. Borders and padding leave 8 columns, so
    // the 12-letter cell wraps into lines of 8 and 4.
    TestStreams io({.terminal = true, .columns = 12});
    Table table = new_table({"K"});
    table.add_row({"abcdefghijkl"});
    println(table.to_string());
    EXPECT_EQ(io.out(), "┌──────────┐\n│ K        │\n╞══════════╡\n│ abcdefgh │\n│ ijkl     │\n└──────────┘\n");
}

TEST(Streams, LinesFromSeveralThreadsStayWhole) {
    TestStreams io;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Eight threads each print 200 lines to err. Every line must arrive whole, for 1600 lines
        // with none interleaved.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) println("warning: probe " + std::to_string(t) + " failed", Target::err);
        });
    }
    for (auto& thread : threads) thread.join();
    const std::string text = io.err();
    size_t lines = 0;
    // Every line, the last included, must end in a newline, or the ASSERT fails.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line.starts_with("warning: probe ") && line.ends_with(" failed")) << line;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 8u * 200u);
    EXPECT_EQ(io.out(), "");
}

}  // namespace
}  // namespace velk::ui
