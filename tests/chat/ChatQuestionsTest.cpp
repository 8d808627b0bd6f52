/*
 * Checks how a question's text is reduced to plain words, sorted into search, facts or general,
 * and read for a span of days. The first three tests walk tables of cases and print the question
 * when one fails, while the last fixes a single moment in another time zone. The current time and
 * the calendar are passed in as arguments, so the results don't depend on the day or the zone of
 * the machine that runs them.
 */
#include "chat/Chat.h"

#include "chat/UtcTime.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// Gives each mode a word, so that a failed case prints "facts" and not a number. The "?" is
// reached only by a value outside the three enumerators, and no row expects it.
const char* modeName(Chat::QuestionMode mode) {
    switch (mode) {
    case Chat::QuestionMode::search:
        return "search";
    case Chat::QuestionMode::facts:
        return "facts";
    case Chat::QuestionMode::general:
        return "general";
    }
    return "?";
}

} // namespace

TEST(ChatQuestions, plainTextKeepsLettersDigitsAndApostrophes) {
    struct Case {
        const char* text;
        const char* plain;
    } cases[] = {
        {"What\u2019s NEW, this week?!", "what's new this week"},
        {"  ??? ", ""},
        {"", ""},
        {"Caf\u00e9\u2014menus 2024\u00bd", "caf\u00e9 menus 2024\u00bd"},
        {"e\u0301t\u00e9 \U0001F600 fun", "e\u0301t\u00e9 fun"}, // an accent stays with its letter
        {"ΣΊΣΥΦΟΣ", "σίσυφος"},
        {"a\r\nb", "a b"},
    };
    for (const Case& c : cases) EXPECT_EQ(Chat::plainText(c.text), c.plain) << c.text;
}

// Word count and question mark matter when no opening phrase decides: "red blue green posters" has
// four words and is a search, a fifth word makes it general, and so does a question mark after
// three. A day alone doesn't make a question one of facts: "Saved today" is, "pictures from today"
// is a search.
TEST(ChatQuestions, modesOfQuestions) {
    const Calendar calendar("UTC", "en_US");
    const double now = utc(2025, 3, 5, 12);
    struct Case {
        const char* question;
        const char* mode;
    } cases[] = {
        {"how many fonts do I have?", "facts"},
        {"fonts saved yesterday", "facts"},
        {"Saved today", "facts"},
        {"added last week", "facts"},
        {"show me how to kern type", "general"},
        {"show me blue posters", "search"},
        {"any posters with red in them", "search"},
        {"what is kerning?", "general"},
        {"hello", "general"},
        {"blue posters", "search"},
        {"???", "general"},
        {"Count my fonts", "facts"},
        {"countries I saved", "search"}, // "count " must end a word
        {"What\u2019s in my library", "facts"},
        {"What's in my library", "facts"},
        {"give me a summary", "facts"}, // "summar" runs on into the word
        {"pictures from today", "search"},
        {"search the web for kerning tips", "general"},
        {"red blue green yellow posters", "general"},
        {"red blue green posters", "search"},
        {"red blue posters?", "general"},
        {"thanks", "general"},
        {"do i have any posters", "search"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(modeName(Chat::questionMode(c.question, now, calendar)), c.mode) << c.question;
}

// A span runs from one midnight to another, and its end is the start of the day after the last one
// counted. "last 7 days" includes today: 27 February up to 6 March. "past week" is those same
// seven days, while "this week" starts at the calendar's first weekday.
TEST(ChatQuestions, timeSpans) {
    const Calendar calendar("UTC", "en_US"); // weeks begin on Sunday
    const Calendar europe("UTC", "de_DE");   // weeks begin on Monday
    // Half an hour past midnight, so a span cut at the current moment instead of at the start of a
    // day would not match.
    const double wednesday = utc(2025, 3, 5, 0, 30);
    struct Case {
        const char* question;
        double now;
        const Calendar* calendar;
        std::optional<TimeSpan> span;
    } cases[] = {
        {"saved today", wednesday, &calendar, TimeSpan{utc(2025, 3, 5), utc(2025, 3, 6), "today"}},
        {"todays posters", wednesday, &calendar, std::nullopt},
        {"yesterday", wednesday, &calendar, TimeSpan{utc(2025, 3, 4), utc(2025, 3, 5), "yesterday"}},
        {"the last 7 days", wednesday, &calendar, TimeSpan{utc(2025, 2, 27), utc(2025, 3, 6), "in the last 7 days"}},
        {"last 07 days", wednesday, &calendar, TimeSpan{utc(2025, 2, 27), utc(2025, 3, 6), "in the last 7 days"}},
        {"past 2 day", wednesday, &calendar, TimeSpan{utc(2025, 3, 4), utc(2025, 3, 6), "in the last 2 days"}},
        {"last 3 days ago", wednesday, &calendar, TimeSpan{utc(2025, 3, 3), utc(2025, 3, 6), "in the last 3 days"}},
        {"last 0 days", wednesday, &calendar, std::nullopt},
        {"last 1000 days", wednesday, &calendar, std::nullopt},
        {"last two days", wednesday, &calendar, std::nullopt},
        {"last 0 days this week", wednesday, &calendar, TimeSpan{utc(2025, 3, 2), utc(2025, 3, 6), "this week"}},
        {"this week", wednesday, &europe, TimeSpan{utc(2025, 3, 3), utc(2025, 3, 6), "this week"}},
        {"past week", wednesday, &calendar, TimeSpan{utc(2025, 2, 27), utc(2025, 3, 6), "in the last 7 days"}},
        {"this month", wednesday, &calendar, TimeSpan{utc(2025, 3, 1), utc(2025, 3, 6), "this month"}},
        {"last month", wednesday, &calendar, TimeSpan{utc(2025, 2, 1), utc(2025, 3, 1), "last month"}},
        {"last month", utc(2025, 1, 20, 9), &calendar, TimeSpan{utc(2024, 12, 1), utc(2025, 1, 1), "last month"}},
        {"blue posters", wednesday, &calendar, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TimeSpan> span = Chat::timeSpan(c.question, c.now, *c.calendar);
        // Stops the test on a mismatch, since the lines below read both spans and would otherwise
        // dereference an empty one.
        ASSERT_EQ(span.has_value(), c.span.has_value()) << c.question;
        if (!span) continue;
        EXPECT_EQ(span->words, c.span->words) << c.question;
        EXPECT_EQ(span->from, c.span->from) << c.question;
        EXPECT_EQ(span->to, c.span->to) << c.question;
    }
}

TEST(ChatQuestions, spansFollowTheCalendarsZone) {
    // 00:30 in Paris is still the day before in UTC: "today" is Paris's day.
    const Calendar paris("Europe/Paris", "fr_FR");
    const std::optional<TimeSpan> span = Chat::timeSpan("today", utc(2025, 3, 4, 23, 30), paris);
    ASSERT_TRUE(span);
    // Paris is one hour ahead of UTC in early March, so its 5 March runs from 23:00 UTC on the 4th
    // to 23:00 UTC on the 5th.
    EXPECT_EQ(span->from, utc(2025, 3, 4, 23));
    EXPECT_EQ(span->to, utc(2025, 3, 5, 23));
}
