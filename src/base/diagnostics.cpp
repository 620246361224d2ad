/*
 * Sends each line to a sink kept in an atomic pointer; set_sink with null restores the default,
 * which writes the line plus a newline to standard error and flushes.
 */
#include "base/diagnostics.hpp"

#include <atomic>
#include <cstdio>
#include <string>

namespace velk::diagnostics {
namespace {

void to_standard_error(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::atomic<Sink> g_sink = to_standard_error;

}  // namespace

Sink set_sink(Sink sink) { return g_sink.exchange(sink ? sink : to_standard_error); }

void emit(std::string_view line) { g_sink.load()(line); }

}  // namespace velk::diagnostics
