#pragma once
// UTC instants with nanosecond resolution and their RFC 3339 texts.

#include <chrono>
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

}  // namespace time
}  // namespace velk
