#include "selftest/TwoMac.h"

#include "base/Clock.h"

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
        root = fs::temp_directory_path() / ("twomac-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        const std::string seconds = std::to_string(static_cast<long long>(wallSeconds()));
        folder = std::string(kTwoMacRunPrefix) + seconds;
        SyncMailbox mailbox{root / "cloud" / "Roza" / folder, seconds};
        asker = std::make_unique<FolderSyncEngine>(mailbox, "A", "Asker", root / "a" / "engine.json");
        asker->setUp();
        answerer = std::make_unique<TwoMacAnswerer>(root / "cloud", root / "b", "Answerer", 0);
    }
    void TearDown() override { fs::remove_all(root); }

    void make(const std::string& id, SyncFields fields) {
        asker->record({SyncTarget::Kind::item, id}, {SyncOp::Create{std::move(fields)}}, wallMillis(),
                      asker->clocks.monotonicMillis());
    }
    void plan(const std::string& word, SyncFields fields) { make("plan-" + word, std::move(fields)); }
    // A posts, B answers one pass, A reads what B posted.
    std::optional<std::uint64_t> answerOnce() {
        asker->postChanges();
        const auto next = answerer->answer(folder);
        asker->readOthers();
        return next;
    }
    SyncView view() const { return asker->replica.view(); }
    std::optional<std::string> title(const std::string& id) const {
        const SyncView v = view();
        const auto item = v.items.find(id);
        if (item == v.items.end()) return std::nullopt;
        const auto field = item->second.fields.find("title");
        if (field == item->second.fields.end() || field->second.isNone()) return "(none)";
        return std::get<std::string>(field->second.value);
    }
    static SyncValue number(std::int64_t value) { return SyncValue::number(static_cast<double>(value)); }

    fs::path root;
    std::string folder;
    std::unique_ptr<FolderSyncEngine> asker;
    std::unique_ptr<TwoMacAnswerer> answerer;
};

} // namespace

TEST_F(TwoMacRun, everyQuestionGetsOneReplyInTextOrderAndOnlyNumberedOnesATime) {
    make("q-7", {{"title", SyncValue::text("Question 7")}});
    make("r-7", {{"title", SyncValue::text("Answered already")}});
    for (const char* id : {"q-9", "q-10", "q-abc", "q-"}) make(id, {{"title", SyncValue::text(id)}});
    EXPECT_EQ(answerOnce(), std::nullopt);

    EXPECT_EQ(title("r-7"), "Answered already");
    for (const char* id : {"r-9", "r-10", "r-abc", "r-"}) EXPECT_EQ(title(id), "Reply") << id;
    std::vector<long long> numbers;
    for (const auto& [question, at] : answerer->answeredIn(folder)) numbers.push_back(question);
    EXPECT_EQ(numbers, (std::vector<long long>{9, 10}));
    // Question 10 comes before question 9 in text order, so its reply was made first.
    std::uint64_t counter9 = 0, counter10 = 0;
    for (const SyncChange& change : asker->applied) {
        if (change.target.id == "r-9") counter9 = change.id.counter;
        if (change.target.id == "r-10") counter10 = change.id.counter;
    }
    EXPECT_LT(counter10, counter9);

    // A second pass makes no reply again.
    const std::size_t changes = asker->replica.seen.size();
    answerOnce();
    EXPECT_EQ(asker->replica.seen.size(), changes);
}

TEST_F(TwoMacRun, duePlansAreCarriedOutOnceAndTheEarliestToComeIsGiven) {
    const std::int64_t now = wallMillis();
    for (const char* id : {"x", "y", "z", "w"}) make(id, {{"title", SyncValue::text("Old")}});
    auto titlePlan = [&](std::int64_t at, const char* item, std::optional<const char*> value) {
        SyncFields fields{{"at", number(at)}, {"op", SyncValue::text("title")}, {"item", SyncValue::text(item)}};
        if (value) fields.emplace("value", SyncValue::text(*value));
        return fields;
    };
    plan("due", titlePlan(now - 1000, "x", "New"));
    plan("later", titlePlan(now + 60000, "y", "Later"));
    plan("latest", titlePlan(now + 90000, "y", "Latest"));
    plan("novalue", titlePlan(now - 1, "z", std::nullopt));
    plan("done", titlePlan(now - 1, "w", "Never"));
    make("done-done", {});
    plan("noop", {{"at", number(now - 1)}});
    plan("textat", {{"at", SyncValue::text("now")}, {"op", SyncValue::text("title")}});
    plan("other", {{"at", number(now - 1)}, {"op", SyncValue::text("wave")}});

    EXPECT_EQ(answerOnce(), static_cast<std::uint64_t>(now + 60000));
    const SyncView after = view();
    EXPECT_EQ(title("x"), "New");
    EXPECT_TRUE(after.items.contains("done-due"));
    EXPECT_EQ(title("y"), "Old");
    EXPECT_FALSE(after.items.contains("done-later"));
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
    const std::uint64_t seen = answerer->answeredIn(folder).at(3);
    plan("legs", {{"at", number(wallMillis())}, {"op", SyncValue::text("legs")}});
    answerOnce();
    const SyncView after = view();
    ASSERT_TRUE(after.items.contains("report-legs"));
    const SyncFields& report = after.items.at("report-legs").fields;
    EXPECT_EQ(report.at("seen-3"), number(static_cast<std::int64_t>(seen)));
    EXPECT_FALSE(report.contains("up-3"));
    EXPECT_TRUE(after.items.contains("done-legs"));
}

TEST_F(TwoMacRun, aNoteCountsForAChangeWhenFirstSeenNoEarlierThanHalfASecondBefore) {
    LegWatch watch(*asker);
    const std::uint64_t t = 1'800'000'000'000;
    watch.written = {{"a.note", t - 600}, {"b.note", t - 400}, {"c.note", t + 50}};
    EXPECT_EQ(watch.noteOf(t), "b.note");
    EXPECT_EQ(watch.noteOf(t + 200), "c.note");
    EXPECT_EQ(watch.noteOf(t + 600), std::nullopt);
    watch.written["d.note"] = t - 400;
    EXPECT_EQ(watch.noteOf(t), "b.note");
}
