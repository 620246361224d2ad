#include "base/ctrl_c.hpp"

#include <algorithm>

namespace velk::ctrl_c {
namespace {

using Clock = std::chrono::steady_clock;

// A single timed wait never reaches further than this: the runtime turns a
// steady deadline into a system-clock one on some systems, and a deadline
// near the end of the clock's range would overflow there.
constexpr auto k_longest_step = std::chrono::hours(24);

}  // namespace

void Notification::notify() {
    {
        std::lock_guard lock(m_mutex);
        m_notified = true;
    }
    m_changed.notify_all();
}

bool Notification::notified() const {
    std::lock_guard lock(m_mutex);
    return m_notified;
}

bool Notification::wait_for(std::uint64_t seconds) {
    std::unique_lock lock(m_mutex);
    const auto deadline = deadline_after(Clock::now(), seconds);
    while (!m_notified) {
        const auto now = Clock::now();
        if (deadline && now >= *deadline) break;
        auto step_end = now + k_longest_step;
        if (deadline) step_end = std::min(step_end, *deadline);
        m_changed.wait_until(lock, step_end);
    }
    return m_notified;
}

std::optional<Clock::time_point> deadline_after(Clock::time_point now, std::uint64_t seconds) {
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
    if (room < 0 || seconds > static_cast<std::uint64_t>(room)) return std::nullopt;
    return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

Notification& process() {
    // Never destroyed: the handler's thread can still notify it while the
    // exit handlers run.
    static Notification& notification = *new Notification;
    return notification;
}

}  // namespace velk::ctrl_c
