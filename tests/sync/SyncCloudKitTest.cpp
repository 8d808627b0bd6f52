/*
 * Checks that cloud failures survive the trip to JSON and back, that malformed failure JSON is
 * refused with a message, and that sent events compare their records by order.
 */
#include "sync/SyncCloudKit.h"

#include <gtest/gtest.h>

using namespace roza;

// Keys that name no failure are ignored, so "other" beside rateLimited does no harm. What counts
// is the number of known keys: none or two give the error text and no failure.
TEST(SyncCloudKitTest, failureJSONNamesExactlyOneCase) {
    struct Case {
        const char* json;
        // Empty means that decoding must yield the error string instead of a failure.
        std::optional<CloudFailure> failure;
    } cases[] = {
        {R"({"zoneNotFound":{}})", CloudFailure(CloudFailure::Kind::zoneNotFound)},
        {R"({"serverRecordChanged":{"serverTag":"t1"}})", CloudFailure(CloudFailure::Kind::serverRecordChanged, "t1")},
        {R"({"rateLimited":{},"other":{}})", CloudFailure(CloudFailure::Kind::rateLimited)},
        {R"({})", std::nullopt},
        {R"({"quotaExceeded":{},"rateLimited":{}})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = CloudFailure::fromJSON(c.json);
        if (c.failure) {
            ASSERT_TRUE(std::holds_alternative<CloudFailure>(decoded)) << c.json;
            EXPECT_EQ(std::get<CloudFailure>(decoded), *c.failure) << c.json;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << c.json;
            EXPECT_EQ(std::get<std::string>(decoded), kOneKeyExpected) << c.json;
        }
    }
    EXPECT_EQ(CloudFailure(CloudFailure::Kind::quotaExceeded).json(), R"({"quotaExceeded":{}})");
}

TEST(SyncCloudKitTest, everyFailureReadsBackEqual) {
    for (CloudFailure::Kind kind : CloudFailure::kAllKinds) {
        // The tag holds a quote, so the round trip fails if the tag is written without escaping.
        // The other kinds are built with an empty tag.
        CloudFailure failure(kind, kind == CloudFailure::Kind::serverRecordChanged ? "t\"9" : "");
        auto decoded = CloudFailure::fromJSON(failure.json());
        ASSERT_TRUE(std::holds_alternative<CloudFailure>(decoded)) << failure.json();
        EXPECT_EQ(std::get<CloudFailure>(decoded), failure) << failure.json();
    }
    // The tag is part of equality: two failures of one kind with different tags are not the same.
    EXPECT_NE(CloudFailure(CloudFailure::Kind::serverRecordChanged, "a"),
              CloudFailure(CloudFailure::Kind::serverRecordChanged, "b"));
}

TEST(SyncCloudKitTest, sentEventsCompareTheirListsInOrder) {
    // Both events get the same two records, so only their order can tell them apart.
    CloudRecord a = CloudRecord::note("z", "m", "1", "a"), b = CloudRecord::note("z", "m", "2", "b");
    CloudEvent first{CloudEvent::Sent{{a, b}, {}, {}}}, second{CloudEvent::Sent{{b, a}, {}, {}}};
    EXPECT_NE(first, second);
    EXPECT_EQ(first, (CloudEvent{CloudEvent::Sent{{a, b}, {}, {}}}));
}
