/*
 * Checks how an import card is read from a JSON record and how it is then worded. A record goes
 * through fromRecord, which gives a card or nothing. The text cases build cards by hand and
 * compare five texts that follow from the status together with the counts. The last test covers
 * the rows made from the counts and the lookup of a bucket by name.
 */
#include "boards/BoardImportCard.h"

#include "base/JSONValue.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

// Sets only three texts. The counts and flags keep their defaults, which the cases below rely on,
// as in the plain "0 saved" summaries.
BoardImportCard card(std::string status) {
    BoardImportCard made;
    made.id = "1-0";
    made.board = "Moods";
    made.status = std::move(status);
    return made;
}

TEST(BoardImportCard, recordsReadWithTheirDefaults) {
    const auto record = [](std::string_view json) {
        return BoardImportCard::fromRecord(*JSONValue::decode(json).value().objectValue());
    };
    EXPECT_FALSE(record(R"({})"));
    EXPECT_FALSE(record(R"({"id":"1","board":"B"})")) << "no status, no card";
    // A number where the id text belongs turns the whole record down; it isn't converted to "1".
    EXPECT_FALSE(record(R"({"id":1,"board":"B","status":"running"})"));
    const auto read = record(R"({"id":"1","board":"B","status":"running","imported":18446744073709551615,
        "added":-3,"remaining":4,"error":null,"finding":true,"skipNote":"1 text block"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->provider, "arena");
    EXPECT_EQ(read->url, "");
    EXPECT_EQ(read->added, -3);
    EXPECT_EQ(read->remaining, 4);
    // The record holds the largest unsigned 64-bit number, which a signed count can't store. Only
    // a positive result is asked for, so the exact value stays open here.
    EXPECT_GT(read->imported, 0);
    EXPECT_FALSE(read->error);
    EXPECT_TRUE(read->finding);
    EXPECT_EQ(read->skipNote, std::optional<std::string>("1 text block"));
}

TEST(BoardImportCard, texts) {
    struct Case {
        BoardImportCard card;
        std::string title;
        std::string summary;
        std::optional<std::string> action;
        std::string doneTitle;
        std::optional<std::string> doneLine;
    };
    auto with = [](BoardImportCard made, auto change) {
        change(made);
        return made;
    };
    const std::vector<Case> cases = {
        {card("removed"), "Board deleted", "0 saved", std::nullopt, "Nothing was added", std::nullopt},
        {with(card("completed"), [](auto& c) { c.imported = c.added = 3; }), "Import complete", "3 saved", std::nullopt,
         "Moods is ready", std::nullopt},
        {card("completed"), "Nothing to import", "0 saved", std::nullopt, "Nothing was added", std::nullopt},
        {card("cancelled"), "Import cancelled", "0 saved", "Resume", "Nothing was added", std::nullopt},
        {with(card("partial"),
              [](auto& c) {
                  // One failure is enough to change the finished texts: even with 3 added, the
                  // title isn't "Moods is ready".
                  c.imported = c.added = 3;
                  c.failed = 1;
              }),
         "Import finished with errors", "3 saved, 1 failed", "Retry failed items", "Some items didn't import",
         "The rest are in the board. You can retry just the failed ones."},
        {with(card("paused"), [](auto& c) { c.failed = 2; }), "Import paused", "0 saved, 2 failed",
         "Retry failed items", "Some items didn't import",
         "The rest are in the board. You can retry just the failed ones."},
        {card("queued"), "Waiting in line", "0 saved", "Cancel", "Nothing was added", std::nullopt},
        {with(card("running"),
              [](auto& c) {
                  // The running status wins over failures for the action, so it stays "Cancel"
                  // here, while the paused card with 2 failures offers a retry. The summary runs
                  // in the order saved, queued, skipped, failed.
                  c.finding = true;
                  c.imported = 12;
                  c.remaining = 3;
                  c.skipped = 1;
                  c.failed = 2;
              }),
         "Finding items", "12 saved, 3 queued, 1 skipped, 2 failed", "Cancel", "Some items didn't import",
         "The rest are in the board. You can retry just the failed ones."},
        {with(card("completed"),
              [](auto& c) {
                  // The 4 skipped items are the 4 already in Roza, and canUseExisting is set, so
                  // the done line offers them to the board.
                  c.alreadyInRoza = 4;
                  c.skipped = 4;
                  c.canUseExisting = true;
              }),
         "Nothing to import", "0 saved, 4 skipped", std::nullopt, "Already in Roza",
         "You can add the existing items to this board."},
        {with(card("completed"),
              [](auto& c) {
                  c.unsupported = 2;
                  c.skipped = 2;
              }),
         "Nothing to import", "0 saved, 2 skipped", std::nullopt, "Nothing was added",
         "It had no pictures or videos Roza can open."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.card.statusTitle(), c.title) << c.card.status;
        EXPECT_EQ(c.card.summary(), c.summary) << c.card.status;
        EXPECT_EQ(c.card.actionTitle(), c.action) << c.card.status;
        EXPECT_EQ(c.card.doneTitle(), c.doneTitle) << c.card.status;
        EXPECT_EQ(c.card.doneLine(), c.doneLine) << c.card.status;
    }
}

TEST(BoardImportCard, resultRowsInBucketOrder) {
    BoardImportCard made = card("partial");
    EXPECT_TRUE(made.resultRows().empty());
    made.failed = 1;
    made.added = 3;
    using Row = BoardImportCard::Row;
    using Bucket = BoardImportCard::Bucket;
    // Buckets with a zero count give no row, and the order comes from the buckets: failed was set
    // first but stands last.
    EXPECT_EQ(made.resultRows(), (std::vector<Row>{{Bucket::added, "Added", 3}, {Bucket::failed, "Failed", 1}}));
    EXPECT_EQ(BoardImportCard::bucketNamed("alreadyInRoza"), Bucket::alreadyInRoza);
    // The lookup takes the key, as in "alreadyInRoza"; the label shown in a row isn't one.
    EXPECT_FALSE(BoardImportCard::bucketNamed("Added"));
}

} // namespace
} // namespace roza
