/*
 * Checks the time helpers: RFC 3339 writing and reading, UTC calendar text under a shifted local
 * zone, and the saturating conversions for seconds that come from outside. Parse failures are
 * checked through their exact Error message, and the zone fixture puts TZ back after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "base/error.hpp"
#include "utils/time.hpp"

namespace velk {
namespace {

using namespace std::chrono;

// Builds a UTC time point from calendar fields, with ns adding the part below a second.
UtcTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, std::int64_t ns = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

TEST(Rfc3339, WritesFractionDigitsOnlyAsNeeded) {
    // The fraction is written in groups of three digits: 250 ms gives .250, 123456 µs gives six
    // digits, and a non-zero hundreds of nanoseconds forces all nine.
    struct Case {
        UtcTime time;
        time::Offset offset;
        const char* text;
    } cases[] = {
        {at(2025, 3, 1, 9, 30, 0), time::Offset::z, "2025-03-01T09:30:00Z"},
        {at(2025, 3, 1, 9, 30, 0, 250'000'000), time::Offset::z, "2025-03-01T09:30:00.250Z"},
        {at(2025, 3, 1, 9, 30, 0, 123'456'000), time::Offset::z, "2025-03-01T09:30:00.123456Z"},
        {at(2025, 3, 1, 9, 30, 0, 123'456'700), time::Offset::z, "2025-03-01T09:30:00.123456700Z"},
        {at(2025, 3, 1, 9, 30, 0, 250'000'000), time::Offset::numeric, "2025-03-01T09:30:00.250+00:00"},
        {at(1999, 12, 31, 23, 59, 59), time::Offset::numeric, "1999-12-31T23:59:59+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(time::format_rfc3339(c.time, c.offset), c.text);
}

// Any offset is folded into UTC, so 00:10 at +00:30 lands at 23:40 on the day before. A tenth
// fraction digit beyond nanoseconds is dropped.
TEST(Rfc3339, ReadsAnyOffsetAndSeparator) {
    struct Case {
        const char* text;
        UtcTime expected;
    } cases[] = {
        {"2025-03-01T11:30:00+02:00", at(2025, 3, 1, 9, 30, 0)},
        {"2025-03-01t09:30:00Z", at(2025, 3, 1, 9, 30, 0)},
        {"2025-03-01 09:30:00z", at(2025, 3, 1, 9, 30, 0)},
        {"2025-03-01T09:30:00utc", at(2025, 3, 1, 9, 30, 0)},
        {"2025-03-01T09:30:00.5-01:30", at(2025, 3, 1, 11, 0, 0, 500'000'000)},
        {"2025-03-01T00:10:00.1234567891+00:30", at(2025, 2, 28, 23, 40, 0, 123'456'789)},
    };
    for (const auto& c : cases) EXPECT_EQ(time::parse_rfc3339(c.text), c.expected) << c.text;
}

// The messages must match the parser's wording exactly. A time with no offset after its seconds
// counts as a premature end.
TEST(Rfc3339, RejectsMalformedTextWithTheParserMessage) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"2025-03-01X09:30:00Z", "input contains invalid characters"},
        {"2025-03-01T09:30", "premature end of input"},
        {"2025-03-01T09:30:00", "premature end of input"},
        {"2025-03-01T09:30:00Zjunk", "trailing input"},
        {"2025-02-30T09:30:00Z", "input is out of range"},
        {"2025-03-01T24:00:00Z", "input is out of range"},
        {"", "premature end of input"},
    };
    for (const auto& c : cases) {
        try {
            time::parse_rfc3339(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

// Runs the test body with the local zone nine hours east of UTC.
class LocalZoneEastOfUtc : public ::testing::Test {
protected:
    // The old TZ is saved, and tzset makes the C library reread the new value. TearDown restores
    // or unsets TZ and calls tzset again, so later tests see the old zone.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) m_saved = tz;
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    void TearDown() override {
        if (m_saved) setenv("TZ", m_saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_saved;
};

// Both texts equal the UTC fields, so the nine-hour local offset is never applied, and the 999 ms
// fraction does not round up the seconds.
TEST_F(LocalZoneEastOfUtc, CalendarTextsAreUtc) {
    EXPECT_EQ(time::format_utc(at(2025, 3, 1, 20, 5, 9, 999'000'000), "%Y-%m-%d %H:%M:%S"), "2025-03-01 20:05:09");
    EXPECT_EQ(time::format_utc(at(1999, 12, 31, 23, 59, 59), "%Y%m%d-%H%M%S"), "19991231-235959");
}

// Seconds from outside at the edges of what the clock's nanoseconds hold
// (2^63 ns is 9,223,372,036.85 s).
TEST(OutsideSeconds, SaturateInsteadOfWrapping) {
    using Duration = steady_clock::duration;
    // 9,223,372,036 s still fits below 2^63 ns, but one second more does not. So that count and
    // every larger one become Duration::max instead of wrapping.
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::uint64_t seconds;
        Duration expected;
    } conversions[] = {
        {0, Duration::zero()},
        {1, seconds(1)},
        {9'223'372'035, seconds(9'223'372'035)},
        {9'223'372'036, seconds(9'223'372'036)},
        {9'223'372'037, Duration::max()},
        {largest, Duration::max()},
    };
    for (const auto& c : conversions) {
        EXPECT_EQ(time::saturating_seconds(c.seconds), c.expected) << c.seconds;
    }

    // Sums stop at the uint64 maximum: largest - 4 plus 5 would overflow by one, and the result is
    // largest.
    EXPECT_EQ(time::saturating_add(1, 5), 6u);
    EXPECT_EQ(time::saturating_add(largest - 5, 5), largest);
    EXPECT_EQ(time::saturating_add(largest - 4, 5), largest);
    EXPECT_EQ(time::saturating_add(largest, largest), largest);

    // A negative elapsed time never reaches even 0. Duration::max reaches 9,223,372,036 s but no
    // count it cannot hold.
    const struct {
        Duration elapsed;
        std::uint64_t seconds;
        bool reached;
    } reached[] = {
        {Duration::zero(), 0, true},
        {-nanoseconds(1), 0, false},
        {seconds(1) - nanoseconds(1), 1, false},
        {seconds(1), 1, true},
        {seconds(9'223'372'036) - nanoseconds(1), 9'223'372'036, false},
        {Duration::max(), 9'223'372'036, true},
        {Duration::max(), 9'223'372'037, false},
        {Duration::max(), largest, false},
    };
    for (const auto& c : reached) {
        EXPECT_EQ(time::has_reached(c.elapsed, c.seconds), c.reached) << c.elapsed.count() << " vs " << c.seconds;
    }
}

}  // namespace
}  // namespace velk
