#pragma once
// What the process changes in its console, kept so that it is given back
// however the process ends (Windows only; included by *_win.cpp).
//
// The console outlives the process: a code page, an output mode, an input mode
// left raw or an alternate screen left up stay with the window and whatever
// runs in it next. A return from main and exit() run the exit restore; Ctrl+C
// and Ctrl+Break that nothing waits for, closing the window, logging off and
// shutting down end the process from the console control handler instead,
// which restores before it lets the system's default end the process.
//
// The handler runs on a thread the system creates, while the main thread may
// be anywhere, even in the middle of changing the console or holding the C
// runtime's stream locks. So the state is kept in lock-free atomics, a value
// is stored before the flag that makes it count, and the restore takes no
// lock, writes through the console handle directly and does no harm when it
// runs twice.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string_view>

namespace velk::console_state {

// Keeps the output code page and the output modes of standard output and
// error as they are now, before the process changes them, and from then on
// restores them at exit and from the control handler. Later calls do nothing.
// Never fails: what cannot be read is not restored.
void keep_start_state();

// A reader holds the input raw: `mode` is what to give the input back. The
// reader gives it back itself and then releases it.
void hold_input_mode(HANDLE input, DWORD mode);
void release_input_mode();

// Text that puts the screen back (a full-screen view leaving the alternate
// screen), written to `output` when the process ends while it is held. The
// text must live as long as the process.
void hold_screen(HANDLE output, std::string_view text);
void release_screen();

// Puts back whatever is held and kept: the screen, the input mode, the output
// modes, the code page. Takes no lock; safe from the control handler.
void restore();

// What a console control event does.
enum class EventAction {
    notify,           // ends the waits on the process notification; the process goes on
    restore_and_end,  // restore, then the system's default ends the process
    pass,             // not ours: the next handler or the default decides
};

// Ctrl+C and Ctrl+Break notify once something waits on them (route_interrupts
// ran) and otherwise end the process as they always do; closing the window,
// logging off and shutting down always end it.
EventAction event_action(DWORD event, bool interrupts_routed);

// Sends Ctrl+C and Ctrl+Break to ctrl_c::process() from now on. Throws
// velk::Error when the system refuses the handler.
void route_interrupts();

}  // namespace velk::console_state
