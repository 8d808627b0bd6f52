/*
 * Plays both sides of a two-Mac run in one process: an asking FolderSyncEngine and a
 * TwoMacAnswerer that meet in a cloud folder under the temporary directory. Item ids carry the
 * protocol: q- asks, r- replies, plan- schedules work, done- marks a plan as handled and report-
 * holds what was found. A test records items on the asker, calls answerOnce to carry them over and
 * back, then looks at the asker's replica, which knows nothing new of B before that call. The
 * tests without the fixture hand made-up views and numbers to the functions that judge a run.
 */
#include "selftest/TwoMac.h"

#include "base/Clock.h"
#include "selftest/SelfTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace roza;
using namespace roza::SelfTest;
namespace fs = std::filesystem;

namespace {

// An asking engine "A" on a run folder of its own, and an answering side on the same cloud folder.
class TwoMacRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("twomac-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run with the same process id may have left files here, and old changes would
        // spoil the counts below.
        fs::remove_all(root);
        const std::string seconds = std::to_string(static_cast<long long>(wallSeconds()));
        // The same seconds go into the folder name and into the mailbox, so both must come from
        // this one reading of the clock.
        folder = std::string(kTwoMacRunPrefix) + seconds;
        SyncMailbox mailbox{root / "cloud" / "Roza" / folder, seconds};
        asker = std::make_unique<FolderSyncEngine>(mailbox, "A", "Asker", root / "a" / "engine.json");
        asker->setUp();
        // The answerer gets the cloud root and a state folder of its own, so the two sides share
        // nothing on disk but the cloud folder. It learns of the run by the folder name passed to
        // answer().
        answerer = std::make_unique<TwoMacAnswerer>(root / "cloud", root / "b", "Answerer", 0);
    }
    void TearDown() override { fs::remove_all(root); }

    // Records on the asker's side; answerOnce is what posts it for B to see.
    void make(const std::string& id, SyncFields fields) {
        asker->record({SyncTarget::Kind::item, id}, {SyncOp::Create{std::move(fields)}}, wallMillis(),
                      asker->clocks.monotonicMillis());
    }
    // A plan named "due" becomes the item "plan-due", and its completion is looked for as
    // "done-due".
    void plan(const std::string& word, SyncFields fields) { make("plan-" + word, std::move(fields)); }
    // A posts, B answers one pass, A reads what B posted.
    std::optional<std::uint64_t> answerOnce() {
        // The order matters: unposted changes would be missed by the answerer's pass, and without
        // the final read view() would lack the replies. The returned value is the time, in wall
        // milliseconds, of the earliest plan still to come, or nullopt if none is waiting.
        asker->postChanges();
        const auto next = answerer->answer(folder);
        asker->readOthers();
        return next;
    }
    SyncView view() const { return asker->replica.view(); }
    // Keeps three cases apart: nullopt when there is no such item, "(none)" when the item is there
    // but its title is absent or cleared, and otherwise the text. A test can so tell a missing
    // reply from an emptied title.
    std::optional<std::string> title(const std::string& id) const {
        const SyncView v = view();
        const auto item = v.items.find(id);
        if (item == v.items.end()) return std::nullopt;
        const auto field = item->second.fields.find("title");
        if (field == item->second.fields.end() || field->second.isNone()) return "(none)";
        return std::get<std::string>(field->second.value);
    }
    // Sync numbers are doubles. Wall times in milliseconds are about 1.8e12, far below 2^53, so
    // the conversion loses nothing and exact comparison works.
    static SyncValue number(std::int64_t value) { return SyncValue::number(static_cast<double>(value)); }

    fs::path root;
    // The bare name of the run folder, not a path.
    std::string folder;
    std::unique_ptr<FolderSyncEngine> asker;
    std::unique_ptr<TwoMacAnswerer> answerer;
};

} // namespace

TEST_F(TwoMacRun, everyQuestionGetsOneReplyInTextOrderAndOnlyNumberedOnesATime) {
    make("q-7", {{"title", SyncValue::text("Question 7")}});
    // With r-7 already there, q-7 must be left alone; its title is checked after the pass.
    make("r-7", {{"title", SyncValue::text("Answered already")}});
    // "q-abc" and "q-" have no number after the prefix. They get a reply all the same, but can't
    // appear in the numbered list.
    for (const char* id : {"q-9", "q-10", "q-abc", "q-"}) make(id, {{"title", SyncValue::text(id)}});
    // No plan exists, so there is no next time to give.
    EXPECT_EQ(answerOnce(), std::nullopt);

    EXPECT_EQ(title("r-7"), "Answered already");
    for (const char* id : {"r-9", "r-10", "r-abc", "r-"}) EXPECT_EQ(title(id), "Reply") << id;
    std::vector<long long> numbers;
    for (const auto& [question, at] : answerer->answeredIn(folder)) numbers.push_back(question);
    // 7 is missing because its reply was there beforehand. The list runs by number, 9 before 10,
    // although the replies were made the other way round.
    EXPECT_EQ(numbers, (std::vector<long long>{9, 10}));
    // Question 10 comes before question 9 in text order, so its reply was made first.
    std::uint64_t counter9 = 0, counter10 = 0;
    // Counters rise with each change an engine makes, so they show the order of the replies. If
    // both replies were missing, the test would still fail, since 0 is not less than 0.
    for (const SyncChange& change : asker->applied) {
        if (change.target.id == "r-9") counter9 = change.id.counter;
        if (change.target.id == "r-10") counter10 = change.id.counter;
    }
    EXPECT_LT(counter10, counter9);

    // A second pass makes no reply again.
    const std::size_t changes = asker->replica.seen.size();
    answerOnce();
    // The asker made nothing in between, so an equal count means B posted nothing new.
    EXPECT_EQ(asker->replica.seen.size(), changes);
}

TEST_F(TwoMacRun, duePlansAreCarriedOutOnceAndTheEarliestToComeIsGiven) {
    // One reading serves all the plans, so the time expected back can be compared exactly.
    const std::int64_t now = wallMillis();
    for (const char* id : {"x", "y", "z", "w"}) make(id, {{"title", SyncValue::text("Old")}});
    auto titlePlan = [&](std::int64_t at, const char* item, std::optional<const char*> value) {
        SyncFields fields{{"at", number(at)}, {"op", SyncValue::text("title")}, {"item", SyncValue::text(item)}};
        // Without a value the field is left out altogether, which makes the plan clear the title.
        if (value) fields.emplace("value", SyncValue::text(*value));
        return fields;
    };
    plan("due", titlePlan(now - 1000, "x", "New"));
    plan("later", titlePlan(now + 60000, "y", "Later"));
    // Two plans lie ahead, at 60000 and 90000 ms from now; the pass must give the smaller.
    plan("latest", titlePlan(now + 90000, "y", "Latest"));
    plan("novalue", titlePlan(now - 1, "z", std::nullopt));
    plan("done", titlePlan(now - 1, "w", "Never"));
    // This marker alone makes "plan-done" count as carried out, so w keeps its old title although
    // the plan is due.
    make("done-done", {});
    // A plan with no op, like the next one with a time that is text, is passed over and gets no
    // done item.
    plan("noop", {{"at", number(now - 1)}});
    plan("textat", {{"at", SyncValue::text("now")}, {"op", SyncValue::text("title")}});
    // An op that is present but unknown changes nothing, yet the plan is marked done, so later
    // passes don't take it up again.
    plan("other", {{"at", number(now - 1)}, {"op", SyncValue::text("wave")}});

    EXPECT_EQ(answerOnce(), static_cast<std::uint64_t>(now + 60000));
    const SyncView after = view();
    EXPECT_EQ(title("x"), "New");
    EXPECT_TRUE(after.items.contains("done-due"));
    EXPECT_EQ(title("y"), "Old");
    EXPECT_FALSE(after.items.contains("done-later"));
    // The title was "Old"; "(none)" shows that it was cleared and that z itself is still there.
    EXPECT_EQ(title("z"), "(none)");
    EXPECT_TRUE(after.items.contains("done-novalue"));
    EXPECT_EQ(title("w"), "Old");
    EXPECT_FALSE(after.items.contains("done-noop"));
    EXPECT_FALSE(after.items.contains("done-textat"));
    EXPECT_TRUE(after.items.contains("done-other"));

    // The next pass finds every due plan done and changes nothing.
    const std::size_t changes = asker->replica.seen.size();
    EXPECT_EQ(answerOnce(), static_cast<std::uint64_t>(now + 60000));
    EXPECT_EQ(asker->replica.seen.size(), changes);
}

TEST_F(TwoMacRun, theLegsReportHoldsWhenEachQuestionWasSeenAndNoUploadOnAPlainFolder) {
    make("q-3", {{"title", SyncValue::text("Question 3")}});
    answerOnce();
    // at() throws if question 3 was not answered, which ends the test here. The time is taken
    // before the legs plan is made, so the report must repeat a time held from the earlier pass.
    const std::uint64_t seen = answerer->answeredIn(folder).at(3);
    plan("legs", {{"at", number(wallMillis())}, {"op", SyncValue::text("legs")}});
    answerOnce();
    const SyncView after = view();
    ASSERT_TRUE(after.items.contains("report-legs"));
    const SyncFields& report = after.items.at("report-legs").fields;
    // Equality, not a range: the report passes on the very time the answerer noted.
    EXPECT_EQ(report.at("seen-3"), number(static_cast<std::int64_t>(seen)));
    // No upload is observed on a plain folder, and the report leaves the field out instead of
    // writing a zero.
    EXPECT_FALSE(report.contains("up-3"));
    EXPECT_TRUE(after.items.contains("done-legs"));
}

TEST_F(TwoMacRun, anAnsweringSideThatAnsweredNoRunEndsWithAFailedCheck) {
    // The failure count is shared by the whole process, so the test compares differences, not
    // totals.
    const auto before = failures();
    // This cloud folder was not created by the test, so there is no run to answer; that counts as
    // one failed check.
    TwoMacAnswerer(root / "empty cloud", root / "b-empty", "Answerer", 0).answerAll();
    EXPECT_EQ(failures() - before, 1);

    answerOnce();
    answerer->answerAll();
    // Still 1, the failure from above: an answerer that has answered a run adds none.
    EXPECT_EQ(failures() - before, 1);
}

// The rule is that a note fits a change at t if it was first seen at t - 500 or later; among those
// that fit, the earliest is taken.
TEST_F(TwoMacRun, aNoteCountsForAChangeWhenFirstSeenNoEarlierThanHalfASecondBefore) {
    LegWatch watch(*asker);
    const std::uint64_t t = 1'800'000'000'000;
    // For t, a.note at t - 600 is too early, while b.note at t - 400 fits and comes before c.note.
    watch.written = {{"a.note", t - 600}, {"b.note", t - 400}, {"c.note", t + 50}};
    EXPECT_EQ(watch.noteOf(t), "b.note");
    // The bound is now t - 300, which drops b.note and leaves c.note at t + 50.
    EXPECT_EQ(watch.noteOf(t + 200), "c.note");
    // The bound is t + 100, later than all three notes.
    EXPECT_EQ(watch.noteOf(t + 600), std::nullopt);
    // A tie in time with b.note; the name that sorts first wins.
    watch.written["d.note"] = t - 400;
    EXPECT_EQ(watch.noteOf(t), "b.note");
}

TEST_F(TwoMacRun, aRejoinLeavesAndJoinsAgainAsARestoredComputerAddingNothingTwice) {
    // Two changes per item: the title goes into the ordinary fields, the fingerprint into the
    // machine fields, where the doubled-fingerprint count looks for it.
    auto fingerprinted = [&](const std::string& id, const std::string& print) {
        make(id, {{"title", SyncValue::text(id)}, {"trash", SyncValue::flag(false)}});
        asker->record({SyncTarget::Kind::item, id}, {SyncOp::Machine{{{"fingerprint", SyncValue::text(print)}}}},
                      wallMillis(), asker->clocks.monotonicMillis());
    };
    fingerprinted("keep-0", "rejoin-0");
    fingerprinted("keep-1", "rejoin-1");
    // Three items with one fingerprint count as one doubled fingerprint.
    for (const char* id : {"twin-0", "twin-1", "twin-2"}) fingerprinted(id, "twin");
    // Gives the side named "B" a reply of its own in the run before it leaves.
    make("q-1", {{"title", SyncValue::text("Question 1")}});
    answerOnce();
    ASSERT_TRUE(view().items.contains("r-1"));

    const std::int64_t now = wallMillis();
    // "plan-other" comes before the rejoin in the pass and is done by "B"; "plan-zzz" after it
    // waits for the next pass, on "B2".
    plan("other", {{"at", number(now - 1)}, {"op", SyncValue::text("wave")}});
    plan("rejoin", {{"at", number(now)}, {"op", SyncValue::text("rejoin")}});
    plan("zzz", {{"at", number(now - 1)}, {"op", SyncValue::text("wave")}});
    ::testing::internal::CaptureStdout();
    // "plan-zzz" is due but undone; since its time is past, it isn't reported as a time to come.
    EXPECT_EQ(answerOnce(), std::nullopt);
    const std::string said = ::testing::internal::GetCapturedStdout();
    // The match stops before the number of skipped items, which this test leaves open.
    EXPECT_NE(said.find("rejoined " + folder + " as a restored Mac: added 0, skipped [\"already synced\": "),
              std::string::npos)
        << said;

    const SyncView after = view();
    ASSERT_TRUE(after.items.contains("report-rejoin"));
    const SyncFields& report = after.items.at("report-rejoin").fields;
    EXPECT_EQ(report.at("added"), number(0));
    // rejoin-0 and rejoin-1 occur once each and twin three times, so the count of doubled
    // fingerprints is 1, not 2 or 3.
    EXPECT_EQ(report.at("duplicates"), number(1));
    EXPECT_TRUE(after.items.contains("done-rejoin"));
    EXPECT_TRUE(after.items.contains("done-other"));
    EXPECT_FALSE(after.items.contains("done-zzz"));
    ASSERT_TRUE(asker->cards.contains("B"));
    // The old side's card stays in the run, marked as having left, and the rejoined side gets a
    // card under a new id.
    EXPECT_EQ(asker->cards.at("B").left, std::optional<bool>(true));
    ASSERT_TRUE(asker->cards.contains("B2"));
    EXPECT_EQ(asker->cards.at("B2").name, "Answerer (restored)");
    // The rejoined side keeps its state in a folder beside the old one.
    EXPECT_TRUE(fs::is_regular_file(root / "b" / (folder + " rejoined") / "engine.json"));

    // The next pass answers as "B2", and so does an answering side started again.
    answerOnce();
    // Gives the id of the side behind the last applied change to an item, or an empty string if
    // there was none.
    auto madeBy = [&](const std::string& id) {
        std::string mac;
        for (const SyncChange& change : asker->applied)
            if (change.target.id == id) mac = change.id.mac;
        return mac;
    };
    EXPECT_EQ(madeBy("done-zzz"), "B2");
    // A new object on the same state folder: whatever it knows of the rejoin must come from disk,
    // so this shows that the identity "B2" survives a restart.
    answerer = std::make_unique<TwoMacAnswerer>(root / "cloud", root / "b", "Answerer", 0);
    make("q-2", {{"title", SyncValue::text("Question 2")}});
    answerOnce();
    EXPECT_EQ(madeBy("r-2"), "B2");
    // The report is posted by the new identity, so it was made after the join.
    EXPECT_EQ(madeBy("report-rejoin"), "B2");
}

namespace {

// The fingerprint goes into item.machine, apart from item.fields; the functions under test look at
// the machine part alone.
SyncView::Item itemWith(std::optional<std::string> machinePrint, SyncFields fields = {}) {
    SyncView::Item item;
    item.fields = std::move(fields);
    if (machinePrint) item.machine["fingerprint"] = SyncValue::text(*machinePrint);
    return item;
}

} // namespace

TEST(TwoMacBackup, eachItemBecomesACandidateWithItsMachineFingerprintOnly) {
    SyncView::Items items;
    items.emplace("a", itemWith("print-a", {{"title", SyncValue::text("A")}, {"source", SyncValue::text("x.org")}}));
    // A fingerprint among the ordinary fields must not be taken for a machine one, so this
    // candidate ends up with none.
    items.emplace("b", itemWith(std::nullopt, {{"fingerprint", SyncValue::text("in the fields")}}));
    const std::vector<SyncJoin::LocalItem> backup = localItemsFromView(items, "From backup");
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_EQ(backup[0].id, "a");
    // The title passed in replaces the item's own "A", and the source is not carried over as an
    // address.
    EXPECT_EQ(backup[0].title, "From backup");
    EXPECT_EQ(backup[0].fingerprint, std::optional<std::string>("print-a"));
    EXPECT_EQ(backup[0].address, std::nullopt);
    EXPECT_EQ(backup[1].fingerprint, std::nullopt);
    for (const SyncJoin::LocalItem& local : backup) {
        EXPECT_FALSE(local.board || local.starred || local.inTrash || local.record) << local.id;
        EXPECT_TRUE(local.tags.empty());
    }
}

TEST(TwoMacBackup, theRejoinResultNeedsACleanReportMatchingSidesAndNoDoubledFingerprint) {
    auto numbers = [](SyncValue added, SyncValue duplicates) {
        return std::optional<SyncFields>(SyncFields{{"added", added}, {"duplicates", duplicates}});
    };
    const SyncValue zero = SyncValue::number(0);
    SyncView clean;
    clean.items.emplace("keep-0", itemWith("rejoin-0"));
    clean.items.emplace("keep-1", itemWith("rejoin-1"));
    SyncView doubled = clean;
    // Two items outside the trash now share rejoin-1.
    doubled.items.emplace("keep-2", itemWith("rejoin-1"));
    SyncView trashed = clean;
    // The same double, but one of the pair is in the trash and so doesn't count.
    trashed.items.emplace("keep-2", itemWith("rejoin-1", {{"trash", SyncValue::flag(true)}}));
    struct Case {
        std::optional<SyncFields> report;
        bool inStep;
        const SyncView* view;
        bool passed;
        std::string detail;
    };
    // A pass needs both numbers to be zero, the sides in step and no doubled fingerprint. A
    // missing or textual number reads "?". Fractions are cut in the words, so -0.5 shows as 0, yet
    // the case still fails. With the doubled view the words look faultless and the result fails
    // all the same.
    const Case cases[] = {
        {numbers(zero, zero), true, &clean, true, "added 0, duplicates 0, Macs identical"},
        {numbers(zero, zero), false, &clean, false, "added 0, duplicates 0, Macs differ"},
        {numbers(SyncValue::number(1), zero), true, &clean, false, "added 1, duplicates 0, Macs identical"},
        {numbers(SyncValue::text("0"), zero), true, &clean, false, "added ?, duplicates 0, Macs identical"},
        {numbers(SyncValue::number(-0.5), SyncValue::number(2.9)), true, &clean, false,
         "added 0, duplicates 2, Macs identical"},
        {std::nullopt, true, &clean, false, "added ?, duplicates ?, Macs identical"},
        {SyncFields{}, true, &clean, false, "added ?, duplicates ?, Macs identical"},
        {numbers(zero, zero), true, &doubled, false, "added 0, duplicates 0, Macs identical"},
        {numbers(zero, zero), true, &trashed, true, "added 0, duplicates 0, Macs identical"},
    };
    for (const Case& c : cases) {
        const TwoMacResult result = rejoinResult(c.report, c.inStep, *c.view);
        EXPECT_EQ(result.name, "restore the library from a backup, then rejoin");
        EXPECT_EQ(result.passed, c.passed) << c.detail;
        EXPECT_EQ(result.detail, c.detail);
    }
}

TEST(TwoMacResults, anOfflineRunThatNeverCaughtUpSaysItsChangesWereNotAllRead) {
    // 90 seconds are 0.025 hours, shown as 0.0; 72 * 3600 seconds give 72.0.
    const TwoMacResult back = offlineResult(true, 90);
    EXPECT_TRUE(back.passed);
    EXPECT_EQ(back.detail, "all 20 changes read 0.0 hours after they were made");
    const TwoMacResult away = offlineResult(false, 72 * 3600);
    EXPECT_FALSE(away.passed);
    EXPECT_EQ(away.name, "a Mac offline, then back");
    EXPECT_EQ(away.detail, "the 20 changes were not all read after 72.0 hours");
}

TEST(TwoMacBackup, theRestoreResultCountsRestoredFingerprints) {
    // Adds two items beyond the restored ones, with another fingerprint and with none, so a
    // function that merely counted items would say 102 instead of 100.
    auto viewWith = [](int restored) {
        SyncView view;
        for (int n = 0; n < restored; ++n)
            view.items.emplace("d-" + std::to_string(n) + "-A", itemWith("restore-" + std::to_string(n)));
        view.items.emplace("keep-0", itemWith("rejoin-0"));
        view.items.emplace("other", itemWith(std::nullopt));
        return view;
    };
    EXPECT_TRUE(restoreResult(viewWith(100), true).passed);
    EXPECT_EQ(restoreResult(viewWith(100), true).detail, "100 of 100 back on both Macs, under new ids");
    // All 100 are back, but the sides are not in step, and that alone fails it.
    EXPECT_FALSE(restoreResult(viewWith(100), false).passed);
    const TwoMacResult short99 = restoreResult(viewWith(99), true);
    EXPECT_FALSE(short99.passed);
    EXPECT_EQ(short99.detail, "99 of 100 back on both Macs, under new ids");
    EXPECT_EQ(short99.name, "100 deleted forever, then restored from backup");
}
