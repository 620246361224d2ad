#pragma once
// Starting a program that runs on its own: it shares this console's streams,
// folder and environment, and is never waited for. launch_posix.cpp and
// launch_win.cpp implement it.

#include <string>
#include <vector>

namespace velk::launch {

// Starts the program (a bare name is looked up on PATH) with the arguments.
// Throws IoError when it cannot be started.
void start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace velk::launch
