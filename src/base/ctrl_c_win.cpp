#include "base/ctrl_c.hpp"

#include "base/console_state.hpp"

namespace velk::ctrl_c {

// The console's one control handler decides every event (console_state);
// Ctrl+Break is routed with Ctrl+C, as it ends the process the same way.
void install_handler() { console_state::route_interrupts(); }

}  // namespace velk::ctrl_c
