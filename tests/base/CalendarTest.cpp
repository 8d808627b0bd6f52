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

} // namespace
} // namespace roza
