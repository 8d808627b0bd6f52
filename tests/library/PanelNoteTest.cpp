/*
 * Checks how stored comment values turn into what the panel shows (notes, date lines, groups, link
 * cards) and how a comment picked there is found again in the stored array. Decoding drops
 * elements that are no comment, so a note's index and its place in the array can differ, and
 * removal has to map one to the other. The current time, locale and time zone are passed in where
 * they matter, so the results do not depend on the machine's clock or settings.
 */
#include "library/PanelNote.h"

#include <gtest/gtest.h>

#include <limits>

using namespace roza;

namespace {

// The text must be valid JSON, since the result is dereferenced unchecked.
JSONValue json(const char* text) { return *JSONValue::decode(text); }

// 2026-03-18 12:00:00 UTC, a Wednesday.
constexpr std::int64_t kNoon = 1773835200000;
// Milliseconds, like the times in the notes. UTC has no clock changes, so whole steps of this from
// noon land on noon again.
constexpr std::int64_t kDay = 86'400'000;
const PanelNote::Where kUtc{"en_US", "UTC"};

} // namespace

TEST(PanelNote, everyStoredFormReads) {
    struct Case {
        const char* stored;
        std::optional<PanelNote> note;
    } cases[] = {
        {R"("plain")", PanelNote{"plain", std::nullopt}},
        {R"({"text":"Hi","at":1788635405352})", PanelNote{"Hi", 1788635405352}},
        {R"({"at":5})", PanelNote{"", 5}},
        {R"({})", PanelNote{"", std::nullopt}},
        {R"({"text":"t","at":"5"})", PanelNote{"t", std::nullopt}},
        {R"({"text":"t","at":1788635405352.9})", PanelNote{"t", 1788635405352}},
        {R"({"text":"t","at":-2.5})", PanelNote{"t", -2}},
        {R"({"text":"t","at":1e300})", PanelNote{"t", std::nullopt}},               // does not fit 64 bits
        {R"({"text":"t","at":9223372036854775808})", PanelNote{"t", std::nullopt}}, // 2^63
        {R"({"text":7,"at":1,"id":"n1"})", PanelNote{"", 1}},
        {"3", std::nullopt},
        {"2.5", std::nullopt},
        {"true", std::nullopt},
        {"[\"a\"]", std::nullopt},
        {"null", std::nullopt},
    };
    // A string is a note without a time, and an object is always a note: a missing or non-string
    // text reads as empty, and a time that is no number as none. Fractions are cut toward zero, so
    // -2.5 gives -2. 2^63 is one more than the largest 64-bit time and is dropped rather than
    // wrapped. Everything else is no note at all.
    for (const auto& c : cases) EXPECT_EQ(PanelNote::decodeOne(json(c.stored)), c.note) << c.stored;
    // JSON has no way to write NaN, so the value is built directly.
    EXPECT_EQ(PanelNote::decodeOne(JSONValue::number(std::numeric_limits<double>::quiet_NaN())), std::nullopt);

    const std::vector<JSONValue> stored = {JSONValue::string("plain"), json(R"({"text":"Hi","at":1788635405352})"),
                                           JSONValue::integer(3)};
    // The stored 3 is left out, not kept as an empty note: three elements give two notes.
    EXPECT_EQ(PanelNote::decode(stored),
              (std::vector<PanelNote>{{"plain", std::nullopt}, {"Hi", std::int64_t{1788635405352}}}));
}

TEST(PanelNote, whatTheFieldSends) {
    // Text of white space alone is nothing to send. Otherwise only the ends are trimmed, and line
    // breaks inside stay.
    EXPECT_EQ(PanelNote::textToSend("  \n "), std::nullopt);
    EXPECT_EQ(PanelNote::textToSend(" ok "), "ok");
    EXPECT_EQ(PanelNote::textToSend("two\nlines "), "two\nlines");
    EXPECT_EQ(PanelNote::textToSend("\u00A0x\u2003"), "x"); // every kind of white space
}

TEST(PanelNote, dateLinesADayAWeekAndAYearBack) {
    // Days are counted by the calendar, not in spans of 24 hours: midnight, twelve hours back, is
    // still Today, and one millisecond earlier is Yesterday. Weekday names reach six days back; at
    // seven the name would be today's own, so a date follows. 18 March is day 77 of 2026, so 77
    // days back is 31 December, and the year is added because it differs.
    struct Case {
        std::int64_t at;
        const char* day;
    } cases[] = {
        {kNoon, "Today"},
        {kNoon + kDay, "Today"},           // the future
        {kNoon - 12 * 3'600'000, "Today"}, // midnight this morning
        {kNoon - 12 * 3'600'000 - 1, "Yesterday"},
        {kNoon - kDay, "Yesterday"},
        {kNoon - 2 * kDay, "Mon"},
        {kNoon - 6 * kDay, "Thu"},
        {kNoon - 7 * kDay, "Mar 11"},
        {kNoon - 77 * kDay, "Dec 31, 2025"}, // across the new year
        {kNoon - 365 * kDay, "Mar 18, 2025"},
    };
    for (const auto& c : cases) {
        const auto line = PanelNote::dateLine(c.at, static_cast<double>(kNoon), kUtc);
        ASSERT_TRUE(line) << c.at;
        EXPECT_EQ(line->day, c.day) << c.at;
    }
    const auto line = PanelNote::dateLine(kNoon + 5 * 60'000, static_cast<double>(kNoon), kUtc);
    EXPECT_NE(line->time.find("12:05"), std::string::npos) << line->time; // "12:05 PM", spaced as ICU spaces it
    EXPECT_NE(line->time.find("PM"), std::string::npos) << line->time;
    // The day turns at the local midnight: 23:30 UTC the day before is already 00:30 today in Paris.
    const PanelNote::Where paris{"fr_FR", "Europe/Paris"};
    const auto late = PanelNote::dateLine(kNoon - 12 * 3'600'000 - 30 * 60'000, static_cast<double>(kNoon), paris);
    // The French locale changes the form of the time, 24 hours without AM or PM, but the word for
    // the day stays English.
    EXPECT_EQ(late->day, "Today");
    EXPECT_EQ(late->time, "00:30");
    EXPECT_EQ(PanelNote::dateLine(kNoon - 12 * 3'600'000 - 30 * 60'000, static_cast<double>(kNoon), kUtc)->day,
              "Yesterday");
    EXPECT_EQ(PanelNote::dateLine(std::nullopt, static_cast<double>(kNoon), kUtc), std::nullopt);
    // A time of 0 counts as no time, so it gives no line rather than one from 1970.
    EXPECT_EQ(PanelNote::dateLine(0, static_cast<double>(kNoon), kUtc), std::nullopt);
}

TEST(PanelNote, groupsAcrossTheHourAndMidnight) {
    using Group = PanelNote::Group;
    // A group is a range of indexes, the first included and the last not: {0, 2} holds notes 0 and
    // 1.
    struct Case {
        std::vector<PanelNote> notes;
        std::vector<Group> groups;
    } cases[] = {
        {{}, {}},
        {{{"a", kNoon}, {"b", kNoon + 60'000}, {"c", kNoon + 7'200'000}, {"old", {}}, {"older", {}}},
         {{0, 2}, {2, 3}, {3, 5}}},
        {{{"a", kNoon}, {"b", kNoon + 3'599'999}}, {{0, 2}}},
        {{{"a", kNoon}, {"b", kNoon + 3'600'000}}, {{0, 1}, {1, 2}}},
        {{{"a", kNoon + 3'599'999}, {"b", kNoon}}, {{0, 2}}}, // out of order still measures the gap
        {{{"a", kNoon + 12 * 3'600'000 - 120'000}, {"b", kNoon + 12 * 3'600'000 + 120'000}}, {{0, 1}, {1, 2}}},
        {{{"a", {}}, {"b", kNoon}, {"c", {}}}, {{0, 1}, {1, 2}, {2, 3}}},
        {{{"a", std::numeric_limits<std::int64_t>::min()}, {"b", std::numeric_limits<std::int64_t>::max()}},
         {{0, 1}, {1, 2}}},
    };
    // A gap of 3,599,999 ms keeps two notes together and 3,600,000 splits them. Midnight splits
    // too, even with four minutes between the notes, and so does a step between a timed and an
    // untimed note; untimed neighbours stay together. The last row pairs the smallest and largest
    // times, whose plain difference overflows 64 bits, so the gap must not be found by simple
    // subtraction.
    for (const auto& c : cases) EXPECT_EQ(PanelNote::groups(c.notes, "UTC"), c.groups) << c.notes.size();
}

TEST(PanelNote, aLinkAloneIsACard) {
    struct Case {
        const char* text;
        std::optional<std::string> host;
    } cases[] = {
        {" https://www.example.com/boards/spring \n", "www.example.com"},
        {"HTTPS://Example.com/x", "example.com"},
        {"http://example.com", "example.com"},
        {"see https://www.example.com/boards", std::nullopt},
        {"https://www.example.com/a b", std::nullopt},
        {"ftp://www.example.com/file", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"hello", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto link = PanelNote::onlyLink(c.text);
        EXPECT_EQ(link ? link->host : std::nullopt, c.host) << c.text;
    }
}

TEST(PanelNote, aCardGuessesItsTitle) {
    struct Case {
        const char* address;
        const char* title;
    } cases[] = {
        {"https://www.example.com/moodboard-spring", "moodboard spring"},
        {"https://www.example.com/boards/cold_brew-menu/", "cold brew menu"},
        {"https://www.example.com/", "example.com"},
        {"https://www.example.com/-_-", "example.com"},
        {"https://www.example.com/caf%C3%A9-menu?x=1", "café menu"},
        {"https://example.org", "example.org"},
    };
    // The title comes from the last part of the path that is not empty, percent-decoded, with
    // hyphens and underscores as spaces and the query left out. If nothing readable remains, as
    // with "/" or "-_-", the host without www stands in.
    for (const auto& c : cases) EXPECT_EQ(PanelNote::titleGuess(*WebAddress::parse(c.address)), c.title) << c.address;
}

TEST(PanelNote, removingRefusesAChangedTextTimeOrIndex) {
    const std::vector<JSONValue> stored = {
        JSONValue::string("plain"), json(R"({"id":"n1","text":"Keep","at":17,"mood":[1,2]})"), JSONValue::integer(3)};
    const std::vector<JSONValue> added = PanelNote::appending("New\nline", 1800, stored);
    // Three stored elements and the new one: the 3 that reads as no note still keeps its place.
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added.back(), json(R"({"at":1800,"text":"New\nline"})"));
    // Compares the text as well, which fixes the order of the keys: `at` before `text`.
    EXPECT_EQ(added.back().encoded(), R"({"at":1800,"text":"New\nline"})");
    // The index counts notes only: the stored 3 reads as none, so "New\nline" is the third note.
    EXPECT_EQ(PanelNote::removing(2, "New\nline", 1800, added), stored);

    // Index 2 with text "3" fails because note 2 is the new comment, not the stored number. Index
    // 3 is the new comment's place in the array, but the notes end at 2. A negative index is
    // refused as well.
    struct Refused {
        std::ptrdiff_t index;
        const char* text;
        std::optional<std::int64_t> at;
    } refused[] = {
        {0, "not this one", std::nullopt},
        {0, "plain", 5},
        {1, "Keep", std::nullopt},
        {1, "Keep", 18},
        {2, "3", std::nullopt},
        {3, "New\nline", 1800},
        {4, "x", std::nullopt},
        {-1, "plain", std::nullopt},
    };
    for (const auto& r : refused) EXPECT_EQ(PanelNote::removing(r.index, r.text, r.at, added), std::nullopt) << r.index;

    const auto withoutKeep = PanelNote::removing(1, "Keep", 17, stored);
    ASSERT_TRUE(withoutKeep);
    // Only the matched element goes; the number after it is carried over.
    EXPECT_EQ(*withoutKeep, (std::vector<JSONValue>{JSONValue::string("plain"), JSONValue::integer(3)}));
}

TEST(PanelNote, removingFindsTheCommentPastElementsThatReadAsNone) {
    // Another program's number and list stand before the comments; the panel shows "First" as note 0.
    const std::vector<JSONValue> stored = {JSONValue::integer(7), json("[1,2]"), json(R"({"text":"First","at":5})"),
                                           JSONValue::string("Second")};
    // Note 0 is element 2 of the array. Using the index on the array directly would hit the 7.
    const auto withoutFirst = PanelNote::removing(0, "First", 5, stored);
    ASSERT_TRUE(withoutFirst);
    EXPECT_EQ(*withoutFirst,
              (std::vector<JSONValue>{JSONValue::integer(7), json("[1,2]"), JSONValue::string("Second")}));
    const auto withoutSecond = PanelNote::removing(1, "Second", std::nullopt, stored);
    ASSERT_TRUE(withoutSecond);
    EXPECT_EQ(*withoutSecond,
              (std::vector<JSONValue>{JSONValue::integer(7), json("[1,2]"), json(R"({"text":"First","at":5})")}));
    // The array has four elements but only two notes, so index 2 is already past the end.
    EXPECT_EQ(PanelNote::removing(2, "Second", std::nullopt, stored), std::nullopt);
}
