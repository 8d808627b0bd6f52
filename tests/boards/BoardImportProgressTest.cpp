/*
 * Follows an import job from its creation through fetched pages and failures to the report made
 * from it. Pages feed the seen keys, the pending pictures and the skip notes, and move the cursor
 * on; a job without a cursor has read its last page. A fetch error pauses the job but keeps its
 * place, while a picture that fails only moves from pending to failed. The report turns this state
 * into JSON, with the skip notes sorted and worded by the two helpers tested here.
 */
#include "base/JSONValue.h"
#include "library/BoardImportJob.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// Everything follows from the id, so two calls with the same id give equal pictures and the tests
// can compare whole lists.
BoardImportImage picture(std::uint64_t id) {
    BoardImportImage image;
    image.id = id;
    image.title = "Picture " + std::to_string(id);
    image.url = "https://i.pinimg.com/originals/" + std::to_string(id) + ".jpg";
    return image;
}

BoardFeedItem shown(std::string key, std::uint64_t id) { return {std::move(key), picture(id), std::nullopt}; }
// An entry without a picture is what applyPage counts as skipped; the reason may be missing too.
BoardFeedItem skippedFor(std::string key, std::optional<std::string> reason) {
    return {std::move(key), std::nullopt, std::move(reason)};
}

BoardImportJob pinterestJob() { return BoardImportJob::init("pinterest", "https://pinterest.com/a/b", "a/b", "B"); }

// EXPECT_TRUE records a missing key but doesn't leave the function, so there must still be
// something to return. The fallback is static because the caller gets a reference.
const JSONValue& member(const JSONObject& report, std::string_view key) {
    const JSONValue* value = report.find(key);
    EXPECT_TRUE(value) << key;
    static const JSONValue missing;
    return value ? *value : missing;
}

} // namespace

TEST(BoardImportProgress, newJobs) {
    BoardImportJob first = BoardImportJob::init("pinterest", "https://pinterest.com/a/b/", "a/b", "Board");
    BoardImportJob second = BoardImportJob::init("arena", "https://are.na/a/b", "b", "Board");
    BoardImportJob third = BoardImportJob::init("cosmos", "https://cosmos.so/a/b", "a/b", "Board");
    // An id is two numbers joined by a dash, and the second goes up by one with each job, whatever
    // its provider. Only differences are compared, so the test holds whichever number the first
    // job gets.
    auto counterOf = [](const std::string& id) { return std::stoull(id.substr(id.find('-') + 1)); };
    EXPECT_EQ(counterOf(second.id), counterOf(first.id) + 1);
    EXPECT_EQ(counterOf(third.id), counterOf(first.id) + 2);
    EXPECT_GT(std::stoull(first.id.substr(0, first.id.find('-'))), 1'700'000'000'000ull);
    EXPECT_EQ(first.cursor, "start");
    // The starting cursor depends on the provider: arena begins at page "1", the other two at
    // "start".
    EXPECT_EQ(second.cursor, "1");
    EXPECT_EQ(third.cursor, "start");
    EXPECT_EQ(first.status, "running");
    EXPECT_EQ(first.provider, "pinterest");
    EXPECT_EQ(first.board, "Board");
    EXPECT_TRUE(first.seen.empty() && first.pending.empty() && first.skipNotes.empty());
    EXPECT_FALSE(first.error || first.expected || first.dismissed);
}

TEST(BoardImportProgress, refreshKeepsTheLastingCounts) {
    BoardImportJob job = BoardImportJob::init("arena", "https://are.na/a/b", "b", "Board");
    job.cursor.reset();
    job.status = "completed";
    job.imported = 5;
    job.usedExisting = 2;
    job.added = 4;
    job.skipped = 3;
    job.seen = {"Image:1"};
    job.pending = {picture(1)};
    job.failed = {picture(2)};
    job.skipNotes["text block"] = 3;
    job.existingMatches = {{"i1", "https://are.na/block/1"}};
    job.error = "The page didn't open";
    job.expected = 9;
    job.dismissed = true;
    // A refresh reads the board again from its first page, so whatever the pages build up is
    // cleared, along with the error and the dismissed flag. The imported and usedExisting totals
    // and the status stay; the status remains "completed" until something else changes it.
    job.resetForRefresh();
    EXPECT_EQ(job.cursor, "1");
    EXPECT_EQ(job.status, "completed");
    EXPECT_EQ(job.imported, 5u);
    EXPECT_EQ(job.usedExisting, 2u);
    EXPECT_EQ(job.added, 0u);
    EXPECT_EQ(job.skipped, 0u);
    EXPECT_TRUE(job.seen.empty() && job.pending.empty() && job.failed.empty() && job.existingMatches.empty());
    EXPECT_TRUE(job.skipNotes.empty());
    EXPECT_FALSE(job.error || job.expected || job.dismissed);
}

TEST(BoardImportProgress, controlCharacters) {
    struct Case {
        const char* name;
        bool control;
    };
    // The check has to work on code points, not bytes. The emoji name contains bytes such as 0x9F
    // and 0x8C, which would be control characters if read as code points of their own, yet the
    // name passes. U+0085 is caught only as the pair C2 85.
    for (const Case& c : std::initializer_list<Case>{{"Moodboard", false},
                                                     {"Summer trip 2024", false},
                                                     {"Ideas \xF0\x9F\x8C\xB8\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", false},
                                                     {"", false},
                                                     {"Mood\tboard", true},
                                                     {"Mood\nboard", true},
                                                     {"Mood\x7F", true},
                                                     {"Mood\xC2\x85", true}, // U+0085, next line
                                                     {"Caf\xC3\xA9", false}})
        EXPECT_EQ(hasControlCharacter(c.name), c.control) << c.name;
}

TEST(BoardImportProgress, skipPhrases) {
    struct Case {
        const char* reason;
        std::uint64_t count;
        const char* phrase;
    };
    // Only a count of 1 takes the singular, so 0 gives "0 text blocks". Some reasons have plurals
    // of their own ("entry" to "entries", "or" to "and"), and others, such as "unsupported media",
    // never change. The largest count must print in full as an unsigned number.
    for (const Case& c : std::initializer_list<Case>{
             {"pin without a picture", 3, "3 pins without a picture"},
             {"pin without a picture", 1, "1 pin without a picture"},
             {"already in this board", 2, "2 already in this board"},
             {"already in Roza", 2, "2 already in Roza"},
             {"unsupported media", 5, "5 unsupported media"},
             {"text block", 0, "0 text blocks"},
             {"linked channel", 2, "2 linked channels"},
             {"advert or story card", 4, "4 adverts and story cards"},
             {"text or link post", 2, "2 text and link posts"},
             {"picture on another site", 7, "7 pictures on other sites"},
             {"element Cosmos didn't show", 2, "2 elements Cosmos didn't show"},
             {"unreadable entry", 2, "2 unreadable entries"},
             {"unreadable entry", 1, "1 unreadable entry"},
             {"pin without a picture", 18446744073709551615u, "18446744073709551615 pins without a picture"},
         })
        EXPECT_EQ(BoardFeedItem::skipPhrase(c.reason, c.count), c.phrase) << c.reason << " " << c.count;
}

TEST(BoardImportProgress, skipNotesSortByCountThenBytes) {
    // Four notes tie at 1, so their bytes decide. "already in" comes before the longer names it
    // begins, and the capital R of "Roza" sorts before the small t of "this".
    SkipNoteCounts notes = {{"text block", 1},
                            {"already in this board", 1},
                            {"linked channel", 4},
                            {"already in Roza", 1},
                            {"already in", 1}};
    sortSkipNotes(notes);
    SkipNoteCounts expected = {{"linked channel", 4},
                               {"already in", 1},
                               {"already in Roza", 1},
                               {"already in this board", 1},
                               {"text block", 1}};
    EXPECT_EQ(notes, expected);
}

TEST(BoardImportProgress, pagesAddEachKeyOnce) {
    BoardImportJob job = pinterestJob();
    // Five entries give four keys: the second Pin:1 is dropped whole. Pin:2 and Pin:3 have no
    // picture and make skipped 2, and Pin:3, which gives no reason, is noted as "unreadable
    // entry".
    BoardPage first{{shown("Pin:1", 1), shown("Pin:1", 1), skippedFor("Pin:2", "advert or story card"),
                     skippedFor("Pin:3", std::nullopt), shown("Pin:4", 4)},
                    "bookmark-1",
                    40};
    job.applyPage(first);
    EXPECT_EQ(job.seen, (std::vector<std::string>{"Pin:1", "Pin:2", "Pin:3", "Pin:4"}));
    EXPECT_EQ(job.pending, (std::vector<BoardImportImage>{picture(1), picture(4)}));
    EXPECT_EQ(job.skipped, 2u);
    EXPECT_EQ(job.skipNotes.at("advert or story card"), 1u);
    EXPECT_EQ(job.skipNotes.at("unreadable entry"), 1u);
    EXPECT_EQ(job.cursor, "bookmark-1");
    EXPECT_EQ(job.expected, 40u);

    // The same page read again after a pause adds nothing; a page without a count keeps the old one.
    first.expected.reset();
    job.applyPage(first);
    EXPECT_EQ(job.seen.size(), 4u);
    EXPECT_EQ(job.pending.size(), 2u);
    EXPECT_EQ(job.skipped, 2u);
    EXPECT_EQ(job.expected, 40u);
}

TEST(BoardImportProgress, shortfallAfterTheLastPage) {
    struct Case {
        const char* provider;
        std::optional<std::uint64_t> expected;
        std::size_t shownEntries;
        std::optional<std::uint64_t> note; // under the provider's shortfall note
    };
    // The note is the expected count less the entries seen: 40 - 38 = 2. With 45 seen there is
    // none, as the unsigned subtraction would otherwise wrap to a huge number. Without an expected
    // count, or for arena, no note is made.
    for (const Case& c : std::initializer_list<Case>{
             {"pinterest", 40, 38, 2},
             {"pinterest", 40, 40, std::nullopt},
             {"pinterest", 40, 45, std::nullopt},
             {"pinterest", std::nullopt, 38, std::nullopt},
             {"cosmos", 10, 7, 3},
             {"arena", 40, 38, std::nullopt},
         }) {
        BoardImportJob job = BoardImportJob::init(c.provider, "https://example/a/b", "a/b", "B");
        // The expected count comes only with the first page, and its cursor "next" keeps the job
        // going. The last page has neither, so the shortfall must use the count remembered from
        // before.
        BoardPage first{{}, "next", c.expected};
        BoardPage last;
        for (std::size_t i = 0; i < c.shownEntries; ++i) last.items.push_back(shown("Pin:" + std::to_string(i), i));
        job.applyPage(first);
        job.applyPage(last);
        job.applyPage(last); // the last page read again sets the note again, never adds to it
        std::optional<std::uint64_t> note;
        // Each case leaves at most one note, because all entries have pictures, so the loop can
        // pick it up without knowing the provider's wording.
        for (const auto& [name, count] : job.skipNotes) note = count;
        EXPECT_EQ(note, c.note) << c.provider << " " << c.shownEntries;
        // Entries the provider never showed are noted but not counted as skipped.
        EXPECT_EQ(job.skipped, 0u);
        EXPECT_FALSE(job.cursor);
    }
    BoardImportJob job = pinterestJob();
    // A single page can be both first and last: 3 expected less 1 seen leaves 2.
    BoardPage last{{shown("Pin:1", 1)}, std::nullopt, 3};
    job.applyPage(last);
    EXPECT_EQ(job.skipNotes.at("pin Pinterest didn't show"), 2u);
    EXPECT_EQ(member(job.report("/lib", true), "skipNote"), JSONValue::string("2 pins Pinterest didn't show"));
}

TEST(BoardImportProgress, fetchErrorsPause) {
    BoardImportJob job = pinterestJob();
    bool failed = false;
    job.applyFetch(BoardPage{{shown("Pin:1", 1)}, "next", std::nullopt}, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(job.status, "running");
    job.applyFetch(BoardImportError{"Pinterest didn't answer. Check your connection and try again."}, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(job.status, "paused");
    EXPECT_EQ(job.error, "Pinterest didn't answer. Check your connection and try again.");
    // The error leaves the cursor and the seen keys alone, so a resumed job can go on from the
    // page that failed.
    EXPECT_EQ(job.cursor, "next");
    EXPECT_EQ(job.seen.size(), 1u);
    job.applyFetch(BoardPage{{}, std::nullopt, std::nullopt}, failed);
    EXPECT_TRUE(failed); // set only, never cleared
}

TEST(BoardImportProgress, failuresLeavePendingOnce) {
    BoardImportJob job = pinterestJob();
    // Picture 1 is pending twice. Both copies must go, or it would be tried again after failing,
    // and it is listed as failed just once. The job keeps running, with the error text set.
    job.pending = {picture(1), picture(2), picture(1), picture(3)};
    job.recordFailure(picture(1), BoardImportError{"The picture didn't download"});
    EXPECT_EQ(job.pending, (std::vector<BoardImportImage>{picture(2), picture(3)}));
    EXPECT_EQ(job.failed, (std::vector<BoardImportImage>{picture(1)}));
    EXPECT_EQ(job.error, "The picture didn't download");
    EXPECT_EQ(job.status, "running");
}

TEST(BoardImportProgress, reports) {
    BoardImportJob job = pinterestJob();
    JSONObject empty = job.report("/home/me/Roza", false);
    // A fresh job already reports all 17 members; a missing note or error is null, not left out.
    EXPECT_EQ(empty.size(), 17u);
    // With false as the second argument, a running job is reported as paused. Only the report
    // changes: the job's own status is still "running".
    EXPECT_EQ(member(empty, "status"), JSONValue::string("paused"));
    EXPECT_EQ(job.status, "running");
    EXPECT_EQ(member(job.report("/x", true), "status"), JSONValue::string("running"));
    EXPECT_EQ(member(empty, "skipNote"), JSONValue::null());
    EXPECT_EQ(member(empty, "error"), JSONValue::null());
    EXPECT_EQ(member(empty, "finding"), JSONValue::boolean(true));
    EXPECT_EQ(member(empty, "canUseExisting"), JSONValue::boolean(false));
    EXPECT_EQ(member(empty, "libraryPath"), JSONValue::string("/home/me/Roza"));
    EXPECT_EQ(member(empty, "id"), JSONValue::string(job.id));

    struct Case {
        std::uint64_t skipped;
        std::uint64_t inThisBoard;
        std::uint64_t inRoza;
        std::int64_t alreadyInRoza;
        std::int64_t unsupported;
    };
    // The unsupported count is what remains of skipped after both "already in" notes: 6 - (2 + 1)
    // = 3. In the first case the notes add up to 4 against 3 skipped, and the result stops at 0
    // instead of going negative.
    for (const Case& c : std::initializer_list<Case>{{3, 2, 2, 4, 0}, {6, 2, 1, 3, 3}, {1, 0, 0, 0, 1}}) {
        BoardImportJob counted = pinterestJob();
        counted.skipped = c.skipped;
        // A zero leaves the note out altogether, so the last case also covers a job whose map has
        // neither key.
        if (c.inThisBoard) counted.skipNotes["already in this board"] = c.inThisBoard;
        if (c.inRoza) counted.skipNotes["already in Roza"] = c.inRoza;
        JSONObject report = counted.report("/lib", true);
        EXPECT_EQ(member(report, "alreadyInRoza"), JSONValue::integer(c.alreadyInRoza));
        EXPECT_EQ(member(report, "unsupported"), JSONValue::integer(c.unsupported));
        EXPECT_EQ(member(report, "skipped"), JSONValue::integer(static_cast<std::int64_t>(c.skipped)));
    }

    job.skipNotes["already in this board"] = 1;
    job.skipNotes["already in Roza"] = 1;
    job.pending = {picture(1), picture(2)};
    job.failed = {picture(3)};
    job.existingMatches = {{"i1", "https://pinterest.com/pin/1/"}};
    // Without a cursor there are no more pages to read, which turns finding to false.
    job.cursor.reset();
    job.imported = 18446744073709551615u;
    job.error = "Stopped";
    JSONObject report = job.report("/lib", true);
    EXPECT_EQ(member(report, "skipNote"), JSONValue::string("1 already in Roza, 1 already in this board"));
    EXPECT_EQ(member(report, "remaining"), JSONValue::integer(2));
    EXPECT_EQ(member(report, "failed"), JSONValue::integer(1));
    EXPECT_EQ(member(report, "canUseExisting"), JSONValue::boolean(true));
    EXPECT_EQ(member(report, "finding"), JSONValue::boolean(false));
    EXPECT_EQ(member(report, "error"), JSONValue::string("Stopped"));
    // This count is above the signed 64-bit range, so it is compared as encoded text: every digit
    // must survive, with no rounding and no minus sign.
    EXPECT_EQ(member(report, "imported").encoded(), "18446744073709551615");
}
