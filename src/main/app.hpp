#pragma once

namespace velk::app {

// The whole process: start-up, parse, dispatch, error print. Returns the exit status.
int main(int argc, char** argv);

}  // namespace velk::app
