#include "base/RelativeTime.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(RelativeTime, theLargestWholeUnitInTheLongStyle) {
    const double now = 1'800'000'000;
    const struct {
        double ago;
        std::string words;
    } cases[] = {
        {0.4, "0 seconds ago"},       {30, "30 seconds ago"},        {60, "1 minute ago"},
        {179, "2 minutes ago"},       {3 * 3600 + 5, "3 hours ago"}, {86400, "1 day ago"},
        {3 * 86400, "3 days ago"},    {14 * 86400, "2 weeks ago"},   {65 * 86400, "2 months ago"},
        {800 * 86400, "2 years ago"},
    };
    for (const auto& one : cases) EXPECT_EQ(relativeTimeText(now - one.ago, now), one.words) << one.ago;
    EXPECT_EQ(relativeTimeText(now + 7200, now), "in 2 hours");
}
