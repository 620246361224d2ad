#pragma once
// UTC instants with nanosecond resolution and their RFC 3339 texts.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

namespace time {

// How the end of a written time reads: "Z" for date-time fields, "+00:00"
// for times the system keeps as text (history entries).
enum class Offset { z, numeric };

UtcTime now();

// YYYY-MM-DDTHH:MM:SS, a fraction of 3, 6 or 9 digits only when needed,
// then the offset.
std::string format_rfc3339(UtcTime time, Offset offset = Offset::z);

// The UTC calendar time by a strftime pattern ("%Y-%m-%d %H:%M:%S"), never
// the local time; the fraction of a second is dropped.
std::string format_utc(UtcTime time, std::string_view pattern);

// Any offset ("Z", "±HH:MM" or "UTC" in any case); "T", "t" or a blank
// between date and time. Throws velk::Error with the parser's message
// ("input contains invalid characters", "premature end of input",
// "trailing input", "input is out of range").
UtcTime parse_rfc3339(std::string_view text);

// Waits and deadlines from outside (a reply, a file) come as whole seconds,
// and a count past about 9.2e9 s no longer fits the steady clock's
// nanoseconds: converted plainly it wraps into a short or negative wait.
// These keep every count on the safe side instead.

// The count as a duration of the steady clock; a count the clock cannot hold
// becomes its longest duration.
std::chrono::steady_clock::duration saturating_seconds(std::uint64_t seconds);

// The sum, or the largest count when it does not fit.
std::uint64_t saturating_add(std::uint64_t seconds, std::uint64_t more);

// Whether `elapsed` amounts to at least `seconds`, exactly for every count:
// a count beyond what the clock can measure is never reached.
bool has_reached(std::chrono::steady_clock::duration elapsed, std::uint64_t seconds);

}  // namespace time
}  // namespace velk
