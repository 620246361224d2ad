#pragma once
// Where the lower layers' diagnostic lines (a probe's warning) go. Nothing
// down here may print through the terminal layer, which knows whether
// progress bars are running and where the output streams point; it installs
// a sink of its own at start-up. Until then lines go to standard error.

#include <string_view>

namespace velk::diagnostics {

// Receives one line without its line end. Called from any thread.
using Sink = void (*)(std::string_view line);

// Makes `sink` receive every line from now on; returns the one it replaces.
Sink set_sink(Sink sink);

// Hands one line (no line end) to the sink.
void emit(std::string_view line);

}  // namespace velk::diagnostics
