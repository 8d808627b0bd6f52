/*
 * Checks how the number of rounds is read from the environment, and how the record of a run comes
 * out when it is empty, when two are added up and when it is put into words.
 */
#include "base/Environment.h"
#include "selftest/groups/WriteLineGroup.h"

#include <gtest/gtest.h>

using namespace roza;
using namespace roza::SelfTest;

TEST(WriteLineRounds, roundsReadAWholeDecimalOrTheDefault) {
    // The text has to be a number from its first character to its last, so "1e3" gives 1000 as the
    // default and not as its value. The last case is one above the largest std::int64_t and falls
    // back too, neither wrapped nor clamped.
    const struct {
        std::optional<std::string> value;
        std::int64_t rounds;
    } cases[] = {
        {std::nullopt, 1000},
        {"", 1000},
        {"abc", 1000},
        {" 20", 1000},
        {"20", 20},
        {"+20", 20},
        {"0", 0},
        {"-3", -3},
        {"1e3", 1000},
        {"-", 1000},
        {"9223372036854775808", 1000},
    };
    for (const auto& c : cases) {
        Environment::StandIn rounds("ROZA_WRITELINE_ROUNDS", c.value);
        EXPECT_EQ(writeLineRounds(), c.rounds) << c.value.value_or("(unset)");
    }
}

TEST(WriteLineRounds, noRoundsMakeAnEmptyRecord) {
    // A negative count is recorded as 0, not as -5.
    for (const std::int64_t rounds : {0, -5}) {
        const SameMoment none = sameMoment(rounds);
        EXPECT_EQ(none.rounds, 0);
        EXPECT_EQ(none.summary(),
                  "0 rounds in 0.0 s: lost 0 stars, 0 board moves, 0 of 0 comments, 0 of 0 tags, 0 saves");
        EXPECT_FALSE(none.journalNote.has_value());
    }
}

TEST(WriteLineRounds, batchesAddUpKeepingTheFirstNote) {
    SameMoment first;
    first.rounds = 50;
    first.lostNotes = 2;
    first.seconds = 1.25;
    first.journalMisses = 1;
    first.journalNote = "item w3 star";
    SameMoment second;
    second.rounds = 20;
    second.lostTags = 1;
    second.unreadable = true;
    second.seconds = 0.5;
    second.journalMisses = 1;
    second.journalNote = "item w9 title";
    second.repeatedIds = 2;

    SameMoment total;
    total.add(first);
    total.add(second);
    EXPECT_EQ(total.rounds, 70);
    EXPECT_EQ(total.lost(), 3);
    EXPECT_EQ(total.journalMisses, 2);
    EXPECT_EQ(total.journalNote, "item w3 star");
    EXPECT_EQ(total.repeatedIds, 2);
    EXPECT_TRUE(total.unreadable);
    // 1.25 + 0.5 is 1.75 s, shown as 1.8. Each round counts two comments and two tags, so 70
    // rounds make 140 of each.
    EXPECT_EQ(total.summary(), "70 rounds in 1.8 s: lost 0 stars, 0 board moves, 2 of 140 comments, 1 of 140 tags, 0 "
                               "saves, library.json unreadable");
}
