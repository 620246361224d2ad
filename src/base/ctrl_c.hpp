#pragma once
// Ctrl-C as something a wait can end on: a latched flag and a condition
// variable. The system's handler (a signal handler on POSIX, a console
// control handler on Windows) feeds the process's one notification once
// install_handler has run; until then Ctrl-C keeps the system's default and
// ends the process.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace velk::ctrl_c {

class Notification {
public:
    // Sets the flag for good and wakes every wait. Callable from any thread,
    // but not from inside a signal handler.
    void notify();
    bool notified() const;

    // Waits until the notification comes or `seconds` have passed; true for
    // the notification. One that came before the call, or that is there when
    // the time is up, wins, so even a wait of 0 seconds reports it. A wait too
    // long for the clock to hold never ends on time.
    bool wait_for(std::uint64_t seconds);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_notified = false;
};

// When a wait of `seconds` begun at `now` is over; none when that lies beyond
// what the clock can hold.
std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::steady_clock::time_point now,
                                                                    std::uint64_t seconds);

// The process's notification, the one the handler feeds.
Notification& process();

// Routes Ctrl-C (on Windows also Ctrl+Break) to process() from now on; later
// calls do nothing. Throws velk::Error when the system refuses the handler.
void install_handler();

}  // namespace velk::ctrl_c
