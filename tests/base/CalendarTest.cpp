#include "base/Calendar.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// The fixed-form texts every record and log line writes, through the one ICU date writer.
TEST(CalendarTest, FixedFormsWriteTheirPatternsInTheirZones) {
    const struct {
        std::time_t seconds;
        const char* iso;
        const char* utcTimestamp;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z", "1970-01-01 00:00:00"},
        {1738326896, "2025-01-31T12:34:56Z", "2025-01-31 12:34:56"},
        {951782400, "2000-02-29T00:00:00Z", "2000-02-29 00:00:00"}, // a leap day
        {-1, "1969-12-31T23:59:59Z", "1969-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iso8601(c.seconds), c.iso) << c.seconds;
        EXPECT_EQ(localTimestampText(double(c.seconds), "UTC"), c.utcTimestamp) << c.seconds;
    }
    // A zone's own offset, summer time included; the ISO form stays in UTC whatever the zone.
    EXPECT_EQ(localTimestampText(1738326896, "Asia/Tokyo"), "2025-01-31 21:34:56");
    EXPECT_EQ(formattedDate(1751362496, "yyyy-MM-dd'T'HH:mm:ss", "Europe/Paris"), "2025-07-01T11:34:56");
    EXPECT_EQ(formattedDate(1738326896.9, "yyyy-MM-dd", "UTC"), "2025-01-31");
}

// A time of day is the clock's, also on the days summer time starts and ends, and a time the clock
// skips is none.
TEST(CalendarTest, ATimeOfDayIsTheClocksAndATimeTheClockSkipsIsNone) {
    const Calendar paris("Europe/Paris");
    const auto local = [](double millis) {
        return formattedDate(millis / 1000, "yyyy-MM-dd HH:mm:ss", "Europe/Paris");
    };
    const struct {
        const char* day; // noon of it, UTC
        double noonSeconds;
        int hour, minute;
        const char* expected; // nullptr: the clock skips it
    } cases[] = {
        {"an ordinary day", 1767268800, 14, 41, "2026-01-01 14:41:00"},
        {"summer time starts", 1774785600, 14, 41, "2026-03-29 14:41:00"},
        {"summer time ends", 1792929600, 14, 41, "2026-10-25 14:41:00"},
        {"the hour skipped", 1774785600, 2, 30, nullptr},
        {"midnight", 1774785600, 0, 0, "2026-03-29 00:00:00"},
    };
    for (const auto& c : cases) {
        const std::optional<double> at = paris.atTime(c.noonSeconds * 1000, c.hour, c.minute);
        if (!c.expected) {
            EXPECT_FALSE(at) << c.day;
            continue;
        }
        ASSERT_TRUE(at) << c.day;
        EXPECT_EQ(local(*at), c.expected) << c.day;
    }
}

} // namespace
} // namespace roza
