/*
 * Checks the in-memory cloud server against the rules a sync client leans on. A save passes
 * through the zone, size, quota and tag rules, and a successful one gives the record a new tag and
 * a log entry under the account's running number. Deletes and zone deletions draw on the same
 * number. The tests reach into the server's maps directly, both to set up zones and to see what a
 * refused call left behind.
 */
#include "selftest/PretendCloudKit.h"

#include <gtest/gtest.h>

using namespace roza;
using roza::SelfTest::PretendCloudKit;

namespace {

const std::string kZone = "Library \u00b7 l1";

// Without a tag the record claims to be new; with one it claims to replace that version. Its
// fields weigh 4 bytes, the name "mac" plus the text "A".
CloudRecord recordOf(std::string name, std::optional<std::string> tag = std::nullopt) {
    CloudRecord record{{kZone, std::move(name)}, CloudRecord::Kind::note, {{"mac", CloudField::ofText("A")}}, {}, tag};
    return record;
}

// Builds a record whose fields weigh exactly fieldBytes: for 1'000'000 the body is 999'992 bytes,
// and the two names and "A" make up the other 8. fieldBytes must be at least 8, as a smaller value
// would wrap to a huge size.
CloudRecord sized(std::int64_t fieldBytes) {
    // "mac" + "A" is 4; "body" adds 4 more.
    CloudRecord record = recordOf("big");
    record.fields["body"] = CloudField::ofBytes(std::string(std::size_t(fieldBytes - 8), 'x'));
    return record;
}

std::optional<CloudFailure::Kind> failureOf(const std::variant<CloudRecord, CloudFailure>& result) {
    if (auto* failure = std::get_if<CloudFailure>(&result)) return failure->kind;
    return std::nullopt;
}

} // namespace

TEST(PretendCloudKitTest, aSaveMustCarryTheTagOfTheVersionItReplaces) {
    PretendCloudKit server;
    // The account has no zone yet, so the save is refused and the running number stays at 0.
    EXPECT_EQ(failureOf(server.save(recordOf("n"), "me")), CloudFailure::Kind::zoneNotFound);
    EXPECT_EQ(server.database("me").seq, 0);
    // Naming the zone through operator[] is what creates it.
    server.database("me").zones[kZone];

    auto first = server.save(recordOf("n"), "me");
    ASSERT_FALSE(failureOf(first));
    EXPECT_EQ(std::get<CloudRecord>(first).tag, "t1");
    auto second = server.save(recordOf("n", "t1"), "me");
    EXPECT_EQ(std::get<CloudRecord>(second).tag, "t2");
    // The server holds t2 by now, so t1 is stale. The failure carries the current tag, which a
    // client needs for saving again, and the stored record is untouched.
    auto stale = server.save(recordOf("n", "t1"), "me");
    ASSERT_EQ(failureOf(stale), CloudFailure::Kind::serverRecordChanged);
    EXPECT_EQ(std::get<CloudFailure>(stale).serverTag, "t2");
    EXPECT_EQ(server.database("me").zones[kZone].at("n").tag, "t2");
    // Leaving the tag out over an existing record is a conflict too, whereas a tag for a record
    // the server does not hold is an unknown item.
    EXPECT_EQ(failureOf(server.save(recordOf("n"), "me")), CloudFailure::Kind::serverRecordChanged);
    EXPECT_EQ(failureOf(server.save(recordOf("gone", "t1"), "me")), CloudFailure::Kind::unknownItem);
    // Only the two saves that went through were logged; the refused ones added nothing.
    EXPECT_EQ(server.database("me").log.size(), 2u);

    // Tags are counted per account.
    server.database("other").zones[kZone];
    EXPECT_EQ(std::get<CloudRecord>(server.save(recordOf("n"), "other")).tag, "t1");
}

TEST(PretendCloudKitTest, theLimitRefusesRecordsOverAMillionFieldBytesBeforeTheQuota) {
    PretendCloudKit server;
    // The zone is looked up before the size is weighed, so this refusal does not count as
    // oversized.
    EXPECT_EQ(failureOf(server.save(sized(1'000'001), "me")), CloudFailure::Kind::zoneNotFound);
    EXPECT_EQ(server.oversized, 0);
    server.database("me").zones[kZone];
    EXPECT_FALSE(failureOf(server.save(sized(1'000'000), "me")));
    EXPECT_EQ(failureOf(server.save(sized(1'000'001), "me")), CloudFailure::Kind::limitExceeded);
    EXPECT_EQ(server.oversized, 1);
    CloudRecord asAsset = recordOf("asset");
    // Asset bytes stay out of the field limit: two million of them pass.
    asAsset.asset = std::string(2'000'000, 'a');
    EXPECT_FALSE(failureOf(server.save(asAsset, "me")));

    server.full.insert("me");
    // On a full account an oversized record still reports the size limit, and only a record of
    // allowed size gets as far as the quota.
    EXPECT_EQ(failureOf(server.save(sized(1'000'001), "me")), CloudFailure::Kind::limitExceeded);
    EXPECT_EQ(server.oversized, 2);
    EXPECT_EQ(failureOf(server.save(recordOf("n"), "me")), CloudFailure::Kind::quotaExceeded);
    // Deletes still go while the account is full.
    server.remove(kZone, "asset", "me");
    EXPECT_FALSE(server.database("me").zones[kZone].contains("asset"));
    server.full.erase("me");
    EXPECT_FALSE(failureOf(server.save(recordOf("n"), "me")));
}

TEST(PretendCloudKitTest, deletesLogOnlyWhatWasThereWhileZoneDeletionsAlwaysTakeANumber) {
    PretendCloudKit server;
    server.database("me").zones[kZone];
    server.save(recordOf("n"), "me");
    const auto seq = server.database("me").seq;
    server.remove(kZone, "missing", "me");
    server.remove("no zone", "n", "me");
    EXPECT_EQ(server.database("me").seq, seq);
    server.remove(kZone, "n", "me");
    // The delete takes the next number, seq + 1. The zone deletion below takes seq + 2 although
    // that zone never existed.
    EXPECT_EQ(server.database("me").log.back(), (std::pair<std::int64_t, CloudRecord::ID>{seq + 1, {kZone, "n"}}));
    server.deleteZone("never there", "me");
    EXPECT_EQ(server.database("me").deletedZones.back(),
              (std::pair<std::int64_t, std::string>{seq + 2, "never there"}));
}

TEST(PretendCloudKitTest, fetchesCountFieldBytesAndAssets) {
    PretendCloudKit server;
    CloudRecord small = recordOf("n");
    // The last argument picks the counter: false adds to the per-kind fetched bytes, true to the
    // bytes fetched by hand. The second call counts 4 field bytes and 5 asset bytes, 9 together.
    server.countFetch(small, "Mac A", false);
    EXPECT_EQ(server.fetched["Mac A"][CloudRecord::Kind::note], 4);
    small.asset = "12345";
    server.countFetch(small, "Mac A", true);
    EXPECT_EQ(server.fetchedByHand["Mac A"], 9);
}
