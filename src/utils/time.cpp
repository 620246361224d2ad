/*
 * Converts between UTC nanosecond time points and RFC 3339 text, and provides second counts that
 * saturate instead of overflowing. parse_rfc3339 reads its input through a Cursor from front to
 * back and throws velk::Error at the first bad byte. It checks most field ranges only after the
 * whole text has been read. The formatting functions never consult the local time zone.
 */
#include "utils/time.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cstdint>
#include <ctime>
#include <limits>

#include "base/error.hpp"
#include "base/text.hpp"

namespace velk::time {
namespace {

using namespace std::chrono;

[[noreturn]] void invalid() { throw Error("input contains invalid characters"); }
[[noreturn]] void premature() { throw Error("premature end of input"); }
[[noreturn]] void out_of_range() { throw Error("input is out of range"); }

// peek requires !at_end. digits and expect throw "premature end of input" when the text runs out.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    // Reads exactly count digits: "7:" where two digits are wanted fails instead of being read as
    // 7.
    int digits(std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (at_end()) premature();
            char c = m_text[m_pos];
            if (c < '0' || c > '9') invalid();
            value = value * 10 + (c - '0');
            ++m_pos;
        }
        return value;
    }

    void expect(char wanted) {
        if (at_end()) premature();
        if (m_text[m_pos] != wanted) invalid();
        ++m_pos;
    }

    bool take_word_utc() {
        if (m_text.size() - m_pos < 3) return false;
        if (text::equals_ignoring_ascii_case(m_text.substr(m_pos, 3), "UTC")) {
            m_pos += 3;
            return true;
        }
        return false;
    }

    void advance() { ++m_pos; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Index m - 1 needs a month from 1 to 12; parse_rfc3339 checks the month before it calls this.
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

}  // namespace

UtcTime now() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::string format_rfc3339(UtcTime t, Offset offset) {
    auto day = floor<days>(t);
    year_month_day ymd{day};
    auto since_midnight = t - day;
    auto secs = duration_cast<seconds>(since_midnight);
    // The fraction is printed with 3, 6 or 9 digits, whichever is the fewest that keep its full
    // value: half a second gives ".500", and 1.25 ms gives ".001250".
    auto nanos = (since_midnight - secs).count();
    hh_mm_ss<seconds> hms{secs};
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                  hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0) {
            out += fmt::format(".{:03}", nanos / 1'000'000);
        } else if (nanos % 1'000 == 0) {
            out += fmt::format(".{:06}", nanos / 1'000);
        } else {
            out += fmt::format(".{:09}", nanos);
        }
    }
    // The time is never shifted; both choices spell a zero offset.
    out += offset == Offset::z ? "Z" : "+00:00";
    return out;
}

std::string format_utc(UtcTime t, std::string_view pattern) {
    // fmt formats a system-clock time in the local zone, so go through gmtime.
    const std::time_t seconds_since_epoch = system_clock::to_time_t(floor<seconds>(t));
    // The pattern becomes a replacement-field spec, so "%Y" turns into "{:%Y}". The floor drops
    // fractions of a second.
    return fmt::format(fmt::runtime(fmt::format("{{:{}}}", pattern)), fmt::gmtime(seconds_since_epoch));
}

UtcTime parse_rfc3339(std::string_view text) {
    Cursor in(text);
    int year = in.digits(4);
    in.expect('-');
    int month = in.digits(2);
    in.expect('-');
    int day = in.digits(2);
    if (in.at_end()) premature();
    char sep = in.peek();
    if (sep != 'T' && sep != 't' && sep != ' ') invalid();
    in.advance();
    int hour = in.digits(2);
    in.expect(':');
    int minute = in.digits(2);
    in.expect(':');
    int second = in.digits(2);
    std::int64_t nanos = 0;
    if (!in.at_end() && in.peek() == '.') {
        in.advance();
        int count = 0;
        while (!in.at_end() && text::is_ascii_digit(in.peek())) {
            // Digits past the ninth are read but not kept, so the fraction is truncated to whole
            // nanoseconds.
            if (count < 9) nanos = nanos * 10 + (in.peek() - '0');
            ++count;
            in.advance();
        }
        if (count == 0) {
            if (in.at_end()) premature();
            invalid();
        }
        // ".5" reads as 5, and eight more multiplications give 500000000.
        for (int i = count; i < 9; ++i) nanos *= 10;
    }
    int offset_minutes = 0;
    if (in.at_end()) premature();
    char z = in.peek();
    if (z == 'Z' || z == 'z') {
        in.advance();
    } else if (z == '+' || z == '-') {
        in.advance();
        int oh = in.digits(2);
        in.expect(':');
        int om = in.digits(2);
        // Offsets are range-checked here, whereas the date and time fields are checked only at the
        // end.
        if (oh > 23 || om > 59) out_of_range();
        offset_minutes = (z == '+' ? 1 : -1) * (oh * 60 + om);
    } else if (!in.take_word_utc()) {
        invalid();
    }
    if (!in.at_end()) throw Error("trailing input");
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        out_of_range();
    }
    // Keep within what a 64-bit count of nanoseconds can hold (1678–2261).
    if (year < 1678 || year > 2261) out_of_range();
    sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                   std::chrono::day{static_cast<unsigned>(day)}};
    auto local = date + hours{hour} + minutes{minute} + seconds{second};
    // Subtracting the offset yields UTC: 10:00 at +02:00 becomes 08:00.
    return time_point_cast<nanoseconds>(local - minutes{offset_minutes}) + nanoseconds{nanos};
}

steady_clock::duration saturating_seconds(std::uint64_t seconds) {
    using Duration = steady_clock::duration;
    // With ticks no longer than a second, converting seconds only multiplies, so the whole seconds
    // in Duration::max() bound what fits.
    static_assert(std::ratio_less_equal_v<Duration::period, std::ratio<1>>);
    constexpr auto longest = static_cast<std::uint64_t>(duration_cast<std::chrono::seconds>(Duration::max()).count());
    if (seconds > longest) return Duration::max();
    return duration_cast<Duration>(std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds)));
}

std::uint64_t saturating_add(std::uint64_t seconds, std::uint64_t more) {
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    // Clamps at the top instead of wrapping: largest - 1 plus 5 gives largest.
    return seconds > largest - more ? largest : seconds + more;
}

// 2.9 s elapsed against 3 floors to 2 and gives false; 3.0 s gives true.
bool has_reached(steady_clock::duration elapsed, std::uint64_t seconds) {
    // A negative elapsed time reaches no count, not even zero.
    if (elapsed < steady_clock::duration::zero()) return false;
    // With whole seconds on one side, comparing the whole seconds on the
    // other is exact, and no count is multiplied.
    return static_cast<std::uint64_t>(floor<std::chrono::seconds>(elapsed).count()) >= seconds;
}

}  // namespace velk::time
