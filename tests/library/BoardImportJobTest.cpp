/*
 * Takes import jobs from JSON text through JSONParser and BoardImportJob::decode, and back to text
 * through JSONWriter. Most inputs are edits of one minimal job, so a refusal can be traced to the
 * member that was changed. The written text is compared exactly, which fixes member order and the
 * treatment of absent values, and two tests decode it again to show that nothing is lost on the
 * way.
 */
#include "library/BoardImportJob.h"

#include "base/JSONParser.h"
#include "base/JSONWriter.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// Leaves out the members that have defaults. The tests edit it by searching for exact text,
// spacing included, and withMember relies on the closing brace being the last character.
const char* minimalJob = R"({"id": "1700000000000-0", "url": "https://are.na/x/y", "slug": "y", "board": "Moodboard",
  "status": "running", "pending": [], "failed": [], "seen": [], "imported": 0, "skipped": 0, "dismissed": false})";

// Text that does not parse fails the test here as well as giving nullopt, so a caller expecting
// nullopt cannot pass on malformed JSON: the refusal has to come from decode.
std::optional<BoardImportJob> readJob(std::string_view json) {
    JSONParser parser;
    auto root = parser.parse(json);
    EXPECT_TRUE(root) << json;
    return root ? BoardImportJob::decode(*root) : std::nullopt;
}

std::string written(const BoardImportJob& job, bool pretty = false) {
    JSONWriter writer(pretty);
    job.write(writer);
    return writer.takeBytes();
}

// The minimal job with one member replaced or added.
std::string withMember(std::string_view member) {
    std::string json = minimalJob;
    // size() - 1 is the position of the closing brace, so the new member goes in as the last one.
    // A name already present, such as imported, then stands in the text twice.
    json.insert(json.size() - 1, std::string(", ") + std::string(member));
    return json;
}

} // namespace

TEST(BoardImportJob, defaultsOfAMinimalJob) {
    auto job = readJob(minimalJob);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->provider, "arena");
    EXPECT_EQ(job->added, 0u);
    EXPECT_EQ(job->usedExisting, 0u);
    EXPECT_TRUE(job->skipNotes.empty());
    EXPECT_TRUE(job->existingMatches.empty());
    EXPECT_FALSE(job->cursor);
    EXPECT_FALSE(job->error);
    EXPECT_FALSE(job->expected);
    // An absent cursor or error is written as null, but an absent expected is left out altogether.
    EXPECT_EQ(written(*job), R"({"id":"1700000000000-0","provider":"arena","url":"https://are.na/x/y","slug":"y",)"
                             R"("board":"Moodboard","status":"running","cursor":null,"pending":[],"failed":[],)"
                             R"("seen":[],"imported":0,"added":0,"usedExisting":0,"skipped":0,"skipNotes":{},)"
                             R"("existingMatches":[],"error":null,"dismissed":false})");
}

TEST(BoardImportJob, unreadableJobs) {
    std::string dismissedNull = minimalJob;
    // 18 is the length of the text searched for; the removal below takes 20 because it includes
    // the comma and space before the member, which keeps the JSON valid.
    dismissedNull.replace(dismissedNull.find("\"dismissed\": false"), 18, "\"dismissed\": null");
    std::string noDismissed = minimalJob;
    noDismissed.replace(noDismissed.find(", \"dismissed\": false"), 20, "");
    // Covers a required member that is null or missing, and optional members that are present with
    // a wrong type: a default applies to absence, not to a bad value. The 5.0 case shows that a
    // count written with a fraction is refused even when the fraction is zero.
    const std::string cases[] = {
        dismissedNull,
        noDismissed,
        withMember(R"("provider": 3)"),
        withMember(R"("added": -1)"),
        withMember(R"("expected": 2.5)"),
        withMember(R"("skipNotes": {"x": "1"})"),
        withMember(R"("skipNotes": [])"),
        withMember(R"("existingMatches": [{"existingId": "i1"}])"),
        withMember(R"("imported": 5.0)"),
        R"(["not", "an", "object"])",
    };
    for (const auto& json : cases) EXPECT_FALSE(readJob(json)) << json;
}

TEST(BoardImportJob, aBadPictureMakesTheJobUnreadable) {
    // The last id is 2^64, one more than an unsigned 64-bit integer can hold.
    for (const char* id : {"-1", "1.5", "\"7\"", "null", "18446744073709551616"}) {
        std::string json = minimalJob;
        json.replace(json.find("\"pending\": []"), 13,
                     std::string(R"("pending": [{"id": )") + id + R"(, "title": "t", "url": "u"}])");
        // Parses directly instead of through readJob, because either the parser or decode may
        // refuse the id and readJob would report a parser refusal as a failure.
        JSONParser parser;
        auto root = parser.parse(json);
        EXPECT_TRUE(!root || !BoardImportJob::decode(*root)) << id;
    }
}

TEST(BoardImportJob, picturesWithDefaultsAndLargeIds) {
    std::string json = minimalJob;
    // The first id is 2^64 - 1, the largest that fits. The second is 2^53 + 1, which a double
    // would round to 9007199254740992, so it shows that ids do not pass through floating point.
    json.replace(json.find("\"pending\": []"), 13,
                 R"("pending": [{"id": 18446744073709551615, "title": "t", "url": "u"},)"
                 R"( {"id": 9007199254740993, "title": "v", "url": "w", "source": "s", "kind": "video"}])");
    auto job = readJob(json);
    ASSERT_TRUE(job);
    ASSERT_EQ(job->pending.size(), 2u);
    EXPECT_EQ(job->pending[0].id, 18446744073709551615u);
    EXPECT_EQ(job->pending[0].source, "");
    EXPECT_EQ(job->pending[0].kind, "image");
    EXPECT_EQ(job->pending[1].id, 9007199254740993u);
    std::string text = written(*job);
    EXPECT_NE(text.find(R"("pending":[{"id":18446744073709551615,"title":"t","url":"u","source":"","kind":"image"},)"
                        R"({"id":9007199254740993,"title":"v","url":"w","source":"s","kind":"video"}])"),
              std::string::npos);
    auto back = readJob(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *job);
}

TEST(BoardImportJob, writesEveryMemberInItsOrder) {
    BoardImportJob job;
    job.id = "1-2";
    job.provider = "pinterest";
    job.url = "https://pinterest.com/a/b";
    job.slug = "a/b";
    job.board = "Board";
    job.status = "paused";
    job.cursor = "start";
    job.failed = {{7, "Seven", "https://i/7.jpg", "https://p/7", "image"}};
    job.seen = {"pin:1", "pin:2"};
    job.imported = 5;
    job.added = 3;
    job.usedExisting = 2;
    job.skipped = 4;
    // Given out of alphabetical order on purpose: the expected text lists the notes sorted by key.
    job.skipNotes = {{"unreadable entry", 1}, {"already in Roza", 3}};
    job.existingMatches = {{"i1", "https://p/1"}};
    // An empty error is still an error that is present, so it must come out as "" and not as null.
    job.error = "";
    job.dismissed = true;
    job.expected = 12;
    EXPECT_EQ(written(job, true), R"({
  "id": "1-2",
  "provider": "pinterest",
  "url": "https://pinterest.com/a/b",
  "slug": "a/b",
  "board": "Board",
  "status": "paused",
  "cursor": "start",
  "pending": [],
  "failed": [
    {
      "id": 7,
      "title": "Seven",
      "url": "https://i/7.jpg",
      "source": "https://p/7",
      "kind": "image"
    }
  ],
  "seen": [
    "pin:1",
    "pin:2"
  ],
  "imported": 5,
  "added": 3,
  "usedExisting": 2,
  "skipped": 4,
  "skipNotes": {
    "already in Roza": 3,
    "unreadable entry": 1
  },
  "existingMatches": [
    {
      "existingId": "i1",
      "sourceUrl": "https://p/1"
    }
  ],
  "error": "",
  "dismissed": true,
  "expected": 12
})");
    auto back = readJob(written(job));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, job);
}
