/*
 * Tests folder sync between two computers that meet only in a shared folder. The asking side
 * (TwoMacAsker, Mac "A") makes a run folder, records question and plan items in its engine and
 * waits for answers; the answering side (TwoMacAnswerer, "B") finds such folders and replies with
 * items of its own. Item ids are the protocol: q-N is answered by r-N, and a plan- item is carried
 * out when its time comes, then marked by a done- item. Each side's pass reads the other's notes,
 * posts its own, then lets LegWatch time the files.
 */
#include "selftest/TwoMac.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "platform/CloudFileStatus.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"
#include "sync/SyncFolderFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

constexpr double kThreeDays = 259200;
constexpr const char* kRejoinName = "restore the library from a backup, then rejoin";
constexpr const char* kRestoreName = "100 deleted forever, then restored from backup";
constexpr int kRestoreCount = 100;

std::uint64_t nowMillis() { return static_cast<std::uint64_t>(wallMillis()); }

// A number field as whole milliseconds: nothing unless it is a finite number within a signed 64-bit count.
std::optional<std::int64_t> wholeField(const SyncFields& fields, std::string_view name) {
    const auto found = fields.find(std::string(name));
    if (found == fields.end()) return std::nullopt;
    const double* number = std::get_if<double>(&found->second.value);
    // The bound lies just under 2^63 (about 9.22e18), so the cast below cannot overflow; isfinite
    // has already turned away NaN. A fraction is cut off: 1500.9 gives 1500.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

std::optional<std::string> textField(const SyncFields& fields, std::string_view name) {
    const auto found = fields.find(std::string(name));
    if (found == fields.end()) return std::nullopt;
    const std::string* text = std::get_if<std::string>(&found->second.value);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Only plain digits reach integerIn: "12" does, while "", "-1" and "1.5" give nothing. The
// answering side uses it on the part after "q-", so a question with another ending is replied to
// but not timed.
std::optional<long long> wholeDecimal(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return integerIn(std::string(text));
}

void recordOn(FolderSyncEngine& engine, const std::string& target, SyncOp op) {
    engine.record({SyncTarget::Kind::item, target}, std::move(op), static_cast<std::int64_t>(nowMillis()),
                  engine.clocks.monotonicMillis());
}

SyncOp create(SyncFields fields) { return {SyncOp::Create{std::move(fields)}}; }

std::string durationText(double seconds) {
    if (seconds >= 3600) return liveFormat("%lld hours", static_cast<long long>(seconds / 3600));
    return liveFormat("%lld minutes", static_cast<long long>(seconds / 60));
}

std::unique_ptr<SyncWake> makeWake(const fs::path& folder, std::vector<std::string> ignoring) {
    return std::make_unique<SyncWake>(folder, std::vector<fs::path>{}, std::move(ignoring));
}

// Records every change a join made, in order, each with a fresh id and stamp of the engine's own.
void recordJoin(FolderSyncEngine& engine, const std::vector<SyncChange>& changes) {
    for (const SyncChange& change : changes) {
        engine.record(change.target, change.op, static_cast<std::int64_t>(nowMillis()),
                      engine.clocks.monotonicMillis());
    }
}

// The changes that add what `backup` holds and the engine's view lacks, planned as adding an
// existing library does, made by a copy of the engine's author.
std::vector<SyncChange> joinChanges(const FolderSyncEngine& engine, const std::vector<SyncJoin::LocalItem>& backup,
                                    SyncJoin::Plan& plan) {
    const SyncView view = engine.replica.view();
    plan = SyncJoin::plan(backup, view.items);
    SyncAuthor author = engine.author;
    return SyncJoin::plannedChanges(plan, view.items, view.boards, view.tags,
                                    SyncJoin::knownIDs(engine.replica.entities), author,
                                    static_cast<std::int64_t>(nowMillis()), engine.clocks.monotonicMillis());
}

// {"reason": count, ...} as a dictionary is written, "[:]" when empty.
std::string skippedText(const std::map<std::string, std::int64_t>& leftOut) {
    if (leftOut.empty()) return "[:]";
    std::string text = "[";
    for (const auto& [reason, count] : leftOut) {
        if (text.size() > 1) text += ", ";
        text += "\"" + reason + "\": " + std::to_string(count);
    }
    return text + "]";
}

} // namespace

// Turns a view into the backup a join starts from. Each item keeps its id and fingerprint but gets
// the one given title, so a restored item is known by its fingerprint and not by its name.
std::vector<SyncJoin::LocalItem> localItemsFromView(const SyncView::Items& items, const std::string& title) {
    std::vector<SyncJoin::LocalItem> backup;
    backup.reserve(items.size());
    for (const auto& [id, item] : items) {
        SyncJoin::LocalItem local;
        local.id = id;
        local.title = title;
        local.fingerprint = item.fingerprint();
        backup.push_back(std::move(local));
    }
    return backup;
}

std::string numberText(const std::optional<SyncFields>& fields, std::string_view name) {
    if (!fields) return "?";
    const auto number = wholeField(*fields, name);
    return number ? std::to_string(*number) : "?";
}

// Passes only if the report says nothing was added or doubled, both sides match, and this side's
// own view has no fingerprint group either. A missing count is not zero, so a report that never
// came or lacks a field fails.
TwoMacResult rejoinResult(const std::optional<SyncFields>& report, bool inStep, const SyncView& view) {
    const auto isZero = [&](std::string_view name) {
        if (!report) return false;
        const auto found = report->find(std::string(name));
        if (found == report->end()) return false;
        const double* number = std::get_if<double>(&found->second.value);
        return number && *number == 0;
    };
    const bool passed =
        report && isZero("added") && isZero("duplicates") && inStep && SyncView::fingerprintGroups(view.items).empty();
    return {kRejoinName, passed,
            "added " + numberText(report, "added") + ", duplicates " + numberText(report, "duplicates") + ", Macs " +
                (inStep ? "identical" : "differ")};
}

TwoMacResult offlineResult(bool back, double seconds) {
    const double hours = seconds / 3600;
    // A run that never caught up must not read as one whose changes all arrived.
    return {"a Mac offline, then back", back,
            back ? liveFormat("all 20 changes read %.1f hours after they were made", hours)
                 : liveFormat("the 20 changes were not all read after %.1f hours", hours)};
}

// Counts by fingerprint, since the restored items come back under ids not known beforehand.
// Exactly kRestoreCount must be there, so 99 and 101 both fail.
TwoMacResult restoreResult(const SyncView& view, bool inStep) {
    int restored = 0;
    for (const auto& [id, item] : view.items) {
        const std::optional<std::string> print = item.fingerprint();
        if (print && print->starts_with("restore-")) ++restored;
    }
    return {kRestoreName, restored == kRestoreCount && inStep,
            std::to_string(restored) + " of 100 back on both Macs, under new ids"};
}

LegWatch::LegWatch(const FolderSyncEngine& engine) : dir(engine.mailbox.notesFolder(engine.mac)) {}

// Keeps the first time each note file of this engine is seen, and the first time it is seen as
// uploaded. Both are times of a look, not of the event, so they are only as fine as the passes are
// frequent. A name in `uploaded` is finished with and is not asked about again.
void LegWatch::look() {
    for (const std::string& name : namesInFolder(dir).value_or(std::vector<std::string>{})) {
        if (!name.ends_with(".note") || uploaded.contains(name)) continue;
        written.try_emplace(name, nowMillis());
        if (CloudFileStatus::shared()->isUploaded(dir / name)) uploaded.emplace(name, nowMillis());
    }
}

// Finds the note taken to carry a change made at `at`: the earliest one first seen no more than
// 500 ms before it. With notes seen at 1000 and 9000, a change at 1400 gives the first (1500 is
// not below 1400) and one at 1600 the second. Adding to the note's time, instead of subtracting
// from `at`, keeps the unsigned arithmetic from wrapping below zero.
std::optional<std::string> LegWatch::noteOf(std::uint64_t at) const {
    std::optional<std::string> best;
    std::uint64_t bestTime = 0;
    for (const auto& [name, time] : written) {
        if (time + 500 < at) continue;
        if (!best || time < bestTime) best = name, bestTime = time;
    }
    return best;
}

TwoMacAsker::TwoMacAsker(const fs::path& cloud, const fs::path& state, const std::string& name, long long trips,
                         double offlineHours)
    : trips(trips), offlineHours(offlineHours) {
    // The start second names everything of this run: the mailbox folder, the library id and the
    // state folder. The answering side reads it back from the folder name to tell how old the run
    // is.
    const std::string seconds = std::to_string(static_cast<long long>(wallSeconds()));
    SyncMailbox mailbox;
    mailbox.root = cloud / "Roza" / (std::string(kTwoMacRunPrefix) + seconds);
    mailbox.libraryID = seconds;
    engine = std::make_unique<FolderSyncEngine>(mailbox, "A", name, state / seconds / "engine.json");
    wake = makeWake(mailbox.root, {"/cards/A.card"});
    watch = std::make_unique<LegWatch>(*engine);
}

void TwoMacAsker::log(std::string_view text) const { liveLog("twomac", "ask", text); }

void TwoMacAsker::record(const std::string& target, SyncOp op) { recordOn(*engine, target, std::move(op)); }

// Leaves an instruction for the other side as an item whose id is "plan-" and the word. It needs a
// number "at" in milliseconds and a text "op"; the answering side skips a plan without them.
void TwoMacAsker::plan(const std::string& word, SyncFields fields) {
    record("plan-" + word, create(std::move(fields)));
}

// One round of sync. The look at the note files comes last so that a note posted in this round is
// timed in it, which the leg times depend on.
void TwoMacAsker::pass() {
    quietly([&] { engine->readOthers(); });
    quietly([&] { engine->postChanges(); });
    watch->look();
}

// The newest card of a Mac that is not this one and has not left; after a rejoin that is "B2" in
// place of "B". The pointer leads into engine->cards, so fetch it again after a pass instead of
// keeping it.
const MacCard* TwoMacAsker::otherCard() const {
    const MacCard* newest = nullptr;
    for (const auto& [mac, card] : engine->cards) {
        if (card.mac == "A" || card.left == true) continue;
        if (!newest || card.at > newest->at) newest = &card;
    }
    return newest;
}

// Compares the digest in the other Mac's card with that of this side's view, so it tells what the
// other had when it wrote the card. With no card, no digest or changes still in the outbox, the
// answer is no.
bool TwoMacAsker::inStep() const {
    const MacCard* other = otherCard();
    return other && other->digest && *other->digest == engine->replica.view().digest() && engine->outbox.empty();
}

bool TwoMacAsker::hasItem(const std::string& id) const { return engine->replica.view().items.contains(id); }

bool TwoMacAsker::isDone(const std::string& id) const { return inStep() && hasItem(id); }

std::optional<SyncFields> TwoMacAsker::fieldsOf(const std::string& id) const {
    const SyncView view = engine->replica.view();
    const auto found = view.items.find(id);
    return found == view.items.end() ? std::nullopt : std::optional<SyncFields>(found->second.fields);
}

// Passes and tests before it looks at the clock, so the test runs at least once even with no time
// left, and again after the last wake-up. What ended each wait is counted for the report.
bool TwoMacAsker::waitUntil(double seconds, const std::function<bool()>& test) {
    const double deadline = wallSeconds() + seconds;
    while (true) {
        pass();
        if (test()) return true;
        if (wallSeconds() >= deadline) return false;
        ++woken[wake->next(deadline)];
    }
}

// Sets up the engine, waits up to 30 minutes for another card, then runs the scenarios in the
// order given. They share one engine and mailbox, so items from earlier ones can still be in the
// view. If nobody joins, one failed check stands for the whole run and report() is not reached.
void TwoMacAsker::run(const std::vector<std::string>& scenarios) {
    quietly([&] { engine->setUp(); });
    log(wake->start() ? "looking when the mailbox changes, and every 30 s"
                      : "the system refused file alerts: looking every 30 s");
    // A line more than the run's own: no sync app here reports a file uploaded (see README), and
    // without it a run through the cloud would wait out every limit without a word of why.
    if (FolderSyncEngine::readsThroughCloud)
        log("reading the other Mac only once the cloud reports its files uploaded, which nothing on this computer "
            "ever reports: no reply will come");
    log("run " + engine->mailbox.root.filename().string() + ": waiting for the other Mac to join");
    pass();
    if (!waitUntil(1800, [&] { return otherCard() != nullptr; })) {
        log("RESULT no other Mac joined within 30 minutes: is the answer side running there?");
        check("twomac: the other Mac joined", false);
        return;
    }
    const MacCard* other = otherCard();
    log((other ? other->name : std::string("the other Mac")) + " joined");
    for (const std::string& word : scenarios) {
        if (word == "trips")
            runTrips();
        else if (word == "same")
            runEdit(true);
        else if (word == "delete")
            runEdit(false);
        else if (word == "rejoin")
            runRejoin();
        else if (word == "restore")
            runRestore();
        else if (word == "offline")
            runOffline();
        else
            log("unknown scenario " + word);
    }
    report();
}

// Asks one question at a time and goes on when its reply is here or 600 s have passed; a lost trip
// has an entry in `asked` but none in `answered`. Durations come from the monotonic clock, the two
// maps from the wall clock, because their times are set against the other Mac's.
void TwoMacAsker::runTrips() {
    std::map<long long, std::uint64_t> asked;
    std::map<long long, std::uint64_t> answered;
    std::vector<double> durations;
    for (long long trip = 0; trip < trips; ++trip) {
        const double started = monotonicSeconds();
        const std::string number = std::to_string(trip);
        asked[trip] = nowMillis();
        record("q-" + number, create({{"title", SyncValue::text("Question " + number)}}));
        if (waitUntil(600, [&] { return hasItem("r-" + number); })) {
            durations.push_back(monotonicSeconds() - started);
            answered[trip] = nowMillis();
        }
        if (trip % 10 == 9)
            log(liveFormat("%lld of %lld round trips, last %.1f s", trip + 1, trips,
                           durations.empty() ? -1.0 : durations.back()));
    }
    reportLegs(asked, answered);
    const RoundTrips summary = roundTrips(durations);
    // All replies have to come back, and at least 95 in 100 within the minute. Of 20 trips 19
    // quick ones are enough, since 19 * 100 and 20 * 95 are both 1900, while 18 give 1800 and
    // fail.
    const auto wanted = static_cast<std::size_t>(trips);
    results.push_back({std::to_string(trips) + " round trips",
                       summary.count == wanted && summary.under60 * 100 >= wanted * 95,
                       liveFormat("%zu of %lld back, median %.1f s, slowest %.1f s, %zu under 60 s", summary.count,
                                  trips, summary.median, summary.slowest, summary.under60)});
}

void TwoMacAsker::reportLegs(const std::map<long long, std::uint64_t>& asked,
                             const std::map<long long, std::uint64_t>& answered) {
    plan("legs", {{"at", SyncValue::number(static_cast<double>(nowMillis()))}, {"op", SyncValue::text("legs")}});
    const bool came = waitUntil(300, [&] { return hasItem("report-legs"); });
    const std::optional<SyncFields> report = fieldsOf("report-legs");
    if (!came || !report) {
        legs.push_back("the other Mac never sent its times");
        return;
    }
    std::vector<std::int64_t> pieces[4];
    for (long long trip = 0; trip < trips; ++trip) {
        const auto question = asked.find(trip);
        const auto reply = answered.find(trip);
        // A trip counts only with all its times known, so the four lists stay equally long and an
        // empty first list means none was split. A question asked at 1000, uploaded at 4000, seen
        // at 9000, its reply uploaded at 12000 and read at 15000 gives 3000, 5000, 3000 and 3000,
        // which add up to the whole 14000.
        if (question == asked.end() || reply == answered.end()) continue;
        const std::optional<std::string> note = watch->noteOf(question->second);
        if (!note || !watch->uploaded.contains(*note)) continue;
        const auto seen = wholeField(*report, "seen-" + std::to_string(trip));
        const auto up = wholeField(*report, "up-" + std::to_string(trip));
        if (!seen || !up) continue;
        const auto uploaded = static_cast<std::int64_t>(watch->uploaded.at(*note));
        pieces[0].push_back(uploaded - static_cast<std::int64_t>(question->second));
        pieces[1].push_back(*seen - uploaded);
        pieces[2].push_back(*up - *seen);
        pieces[3].push_back(static_cast<std::int64_t>(reply->second) - *up);
    }
    if (pieces[0].empty()) {
        legs.push_back("no upload times: not a cloud folder");
        return;
    }
    legs.push_back(std::to_string(pieces[0].size()) + " trips split; the middle two legs use the other Mac's clock");
    legs.push_back("1 this Mac's note uploaded: " + legSummary(pieces[0]));
    legs.push_back("2 the other Mac read it after that: " + legSummary(pieces[1]));
    legs.push_back("3 its reply uploaded: " + legSummary(pieces[2]));
    legs.push_back("4 this Mac read the reply after that: " + legSummary(pieces[3]));
}

// "same": both sides retitle one item at one agreed moment; "delete": this side deletes an item
// forever at the moment the other edits it.
void TwoMacAsker::runEdit(bool same) {
    const std::string item = same ? "same" : "doomed";
    record(item, create({{"title", SyncValue::text(same ? "Start" : "Doomed")}, {"trash", SyncValue::flag(false)}}));
    // The other Mac must hold the item before the plan names it, or the two edits would not meet
    // on it.
    if (!waitUntil(600, [&] { return inStep(); })) {
        results.push_back(
            {same ? "both Macs edit one item" : "delete forever against an edit", false, "the other Mac never had it"});
        return;
    }
    // 90 s ahead, so that the plan has time to travel and both sides can act at the same moment.
    const std::uint64_t at = nowMillis() + 90000;
    plan(item, {{"at", SyncValue::number(static_cast<double>(at))},
                {"op", SyncValue::text("title")},
                {"item", SyncValue::text(item)},
                {"value", SyncValue::text(same ? "Title from the other Mac" : "Edited on the other Mac")}});
    // Sends the plan now. Until the moment comes there are only sleeps and no passes, so this side
    // makes its own change without having read the other's.
    pass();
    while (nowMillis() < at) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (same)
        record(item, {SyncOp::Set{"title", SyncValue::text("Title from this Mac")}});
    else
        record(item, {SyncOp::Forget{}});
    // The done mark shows that the other side has carried out its edit; being in step shows that
    // both then hold the same.
    const bool settled = waitUntil(900, [&] { return isDone("done-" + item); });
    if (same) {
        const std::optional<SyncFields> fields = fieldsOf("same");
        const std::string title = fields ? textField(*fields, "title").value_or("none") : "none";
        results.push_back({"both Macs edit one item at the same moment", settled,
                           settled ? "both ended with \"" + title + "\", the newer edit" : "the Macs never matched"});
    } else {
        // Being in step is not enough here, as both sides would also match if the edit had brought
        // the item back.
        const bool passed = settled && !hasItem("doomed");
        results.push_back(
            {"delete forever against an edit made at the same moment", passed,
             passed ? "gone on both Macs, the edit dropped" : "the item came back or the Macs never matched"});
    }
}

void TwoMacAsker::runOffline() {
    log("put the other Mac to sleep now; these 20 changes wait for it for up to " +
        std::to_string(static_cast<long long>(offlineHours)) + " hours");
    for (int n = 0; n < 20; ++n)
        record("o-" + std::to_string(n),
               create({{"title", SyncValue::text("Made while you were away " + std::to_string(n))}}));
    const double started = monotonicSeconds();
    // The first pass inside this wait posts the changes. The digest in the other Mac's card can
    // match only once it has taken in all 20, so the wait measures until it is back and caught up.
    const bool back = waitUntil(offlineHours * 3600, [&] { return inStep(); });
    results.push_back(offlineResult(back, monotonicSeconds() - started));
}

// Records two changes per item, a create and then a machine change with the fingerprint. For
// "keep-", "Kept ", "rejoin-" and 20 that is keep-0 titled "Kept 0" with fingerprint rejoin-0, up
// to keep-19. No two share a fingerprint, so one found twice later comes from a doubled item.
void TwoMacAsker::makeFingerprinted(const std::string& prefix, const std::string& title, const std::string& print,
                                    int count) {
    for (int n = 0; n < count; ++n) {
        const std::string id = prefix + std::to_string(n);
        record(id, create({{"title", SyncValue::text(title + std::to_string(n))}, {"trash", SyncValue::flag(false)}}));
        record(id, {SyncOp::Machine{{{"fingerprint", SyncValue::text(print + std::to_string(n))}}}});
    }
}

// The other Mac takes its backup from its own view, so the 20 pictures must be there before the
// plan goes out. If report-rejoin does not come back, the result is built without a report and
// fails.
void TwoMacAsker::runRejoin() {
    makeFingerprinted("keep-", "Kept ", "rejoin-", 20);
    if (!waitUntil(900, [&] { return inStep(); })) {
        results.push_back({"restore from a backup, then rejoin", false, "the other Mac never had the 20 pictures"});
        return;
    }
    plan("rejoin", {{"at", SyncValue::number(static_cast<double>(nowMillis()))}, {"op", SyncValue::text("rejoin")}});
    const bool came = waitUntil(1800, [&] { return hasItem("report-rejoin"); });
    const std::optional<SyncFields> report = came ? fieldsOf("report-rejoin") : std::nullopt;
    const bool matched = waitUntil(900, [&] { return inStep(); });
    results.push_back(rejoinResult(report, matched, engine->replica.view()));
}

void TwoMacAsker::runRestore() {
    makeFingerprinted("d-", "Deleted ", "restore-", kRestoreCount);
    if (!waitUntil(900, [&] { return inStep(); })) {
        results.push_back({kRestoreName, false, "the other Mac never had the 100"});
        return;
    }
    // The backup has to come from this view, before the deletes below empty it. Only the d- items
    // go in, so what other scenarios left behind is not restored.
    const SyncView made = engine->replica.view();
    SyncView::Items doomed;
    for (const auto& [id, item] : made.items)
        if (id.starts_with("d-")) doomed.emplace(id, item);
    const std::vector<SyncJoin::LocalItem> backup = localItemsFromView(doomed, "Restored");
    for (int n = 0; n < kRestoreCount; ++n) record("d-" + std::to_string(n), {SyncOp::Forget{}});
    const bool deleted = waitUntil(900, [&] { return inStep(); });
    const SyncView after = engine->replica.view();
    // Matching Macs could both still hold the items, so their absence is checked apart.
    const bool anyLeft = std::any_of(after.items.begin(), after.items.end(),
                                     [](const auto& entry) { return entry.first.starts_with("d-"); });
    if (!deleted || anyLeft) {
        results.push_back({kRestoreName, false, "the delete never reached the other Mac"});
        return;
    }
    SyncJoin::Plan restore;
    recordJoin(*engine, joinChanges(*engine, backup, restore));
    const bool matched = waitUntil(900, [&] { return inStep(); });
    results.push_back(restoreResult(engine->replica.view(), matched));
}

void TwoMacAsker::report() {
    log("RESULTS");
    for (const Result& result : results) {
        log(std::string(result.passed ? "PASS" : "FAIL") + " " + result.name + ": " + result.detail);
        check("twomac: " + result.name, result.passed);
    }
    legs.push_back("looks woken by file alerts " + std::to_string(woken[SyncWake::Why::changed]) +
                   ", by the 30 s floor " + std::to_string(woken[SyncWake::Why::floor]));
    for (const std::string& line : legs) log("LEGS " + line);
}

TwoMacAnswerer::TwoMacAnswerer(fs::path cloud, fs::path state, std::string name, double seconds)
    : cloud(std::move(cloud)), state(std::move(state)), name(std::move(name)), seconds(seconds) {
    std::error_code ignored;
    // The parameter of the same name has been moved from, so the member is reached through this->.
    // The folder is made before the watcher that looks at it. Both cards are listed below because
    // this side is B before a rejoin and B2 after.
    fs::create_directories(this->cloud / "Roza", ignored);
    wake = makeWake(this->cloud / "Roza", {"/cards/B.card", "/cards/B2.card"});
}

void TwoMacAnswerer::log(std::string_view text) const { liveLog("twomac", "answer", text); }

// Goes over all run folders again and again until the time is up, so several runs can be served at
// once. answer() gives the time of a run's next plan, and the earliest of these is handed to the
// wait. The end time is tested between rounds, so a round under way is finished.
void TwoMacAnswerer::answerAll() {
    log("answering every Two-Mac run in " + cloud.string() + " for " + durationText(seconds) + "; leave this Mac on");
    // As on the asking side: one line more, saying why no run will be answered here.
    if (FolderSyncEngine::readsThroughCloud)
        log("opening a run only once the cloud reports its files uploaded, which nothing on this computer ever "
            "reports: no run will be answered");
    if (!wake->start()) log("the system refused file alerts: looking every 30 s");
    const double deadline = wallSeconds() + seconds;
    while (wallSeconds() < deadline) {
        std::optional<std::uint64_t> next;
        for (const std::string& folder : namesInFolder(cloud / "Roza").value_or(std::vector<std::string>{})) {
            if (!folder.starts_with(kTwoMacRunPrefix)) continue;
            const auto started = numberIn(folder.substr(kTwoMacRunPrefix.size()));
            if (!started || wallSeconds() - *started >= kThreeDays) continue;
            const auto due = answer(folder);
            if (due && (!next || *due < *next)) next = due;
        }
        wake->next(next ? std::optional<double>(static_cast<double>(*next) / 1000) : std::nullopt);
    }
    // An answering side that never answered would end as one that answered everything.
    check(liveFormat("twomac: the answering side answered a run (%zu in all)", engines.size()), !engines.empty());
}

// A state folder ending in "rejoined" shows that this run was rejoined before, perhaps by an
// earlier start of the program. It must go on as B2, for B has left the mailbox.
std::unique_ptr<FolderSyncEngine> TwoMacAnswerer::openEngine(const std::string& run, const SyncMailbox& mailbox) {
    std::error_code missing;
    const fs::path rejoined = state / (run + " rejoined");
    if (fs::is_directory(rejoined, missing))
        return std::make_unique<FolderSyncEngine>(mailbox, "B2", name + " (restored)", rejoined / "engine.json");
    log("joined " + run);
    return std::make_unique<FolderSyncEngine>(mailbox, "B", name, state / run / "engine.json");
}

// Plays a Mac restored from a backup: the old engine leaves, and a new one with another id and
// state file joins the same mailbox with the backup's items. The backup is the old engine's view,
// so it is read first.
std::unique_ptr<FolderSyncEngine> TwoMacAnswerer::rejoinRestored(const std::string& run, FolderSyncEngine& old) {
    const std::vector<SyncJoin::LocalItem> backup = localItemsFromView(old.replica.view().items, "From backup");
    // What this pass made on the old engine (a done mark of an earlier plan, say) goes out before it
    // leaves, or the asking side would wait for it for ever.
    quietly([&] { old.postChanges(); });
    old.leave();
    const fs::path folder = state / (run + " rejoined");
    auto engine = std::make_unique<FolderSyncEngine>(old.mailbox, "B2", name + " (restored)", folder / "engine.json");
    // Without this read the new engine would know nothing of the mailbox, and the plan would add
    // the pictures again.
    quietly([&] { engine->readOthers(); });
    SyncJoin::Plan join;
    const std::vector<SyncChange> changes = joinChanges(*engine, backup, join);
    recordJoin(*engine, changes);
    // Counts the fingerprints held by two or more items, not the items: three copies of one
    // picture make 1.
    std::int64_t duplicates = 0;
    for (const auto& [print, count] : SyncView::fingerprintCounts(engine->replica.view().items))
        if (count >= 2) ++duplicates;
    recordOn(*engine, "report-rejoin",
             create({{"added", SyncValue::number(static_cast<double>(join.add.size()))},
                     {"duplicates", SyncValue::number(static_cast<double>(duplicates))}}));
    // Keeps answer() from taking up the same plan again on the new engine.
    recordOn(*engine, "done-rejoin", create({}));
    quietly([&] { engine->postChanges(); });
    log("rejoined " + run + " as a restored Mac: added " + std::to_string(join.add.size()) + ", skipped " +
        skippedText(join.leftOut));
    return engine;
}

// Pairs the time each question was seen with the upload of the note its reply went out in. An up-
// field is left out while that upload has not been seen, and the asking side then drops the trip
// from its split.
SyncFields TwoMacAnswerer::legsReport(const std::string& run) const {
    SyncFields fields;
    const auto times = seen.find(run);
    if (times == seen.end()) return fields;
    const LegWatch& watch = *watches.at(run);
    for (const auto& [question, at] : times->second) {
        fields.emplace("seen-" + std::to_string(question), SyncValue::number(static_cast<double>(at)));
        const std::optional<std::string> note = watch.noteOf(at);
        if (note && watch.uploaded.contains(*note))
            fields.emplace("up-" + std::to_string(question),
                           SyncValue::number(static_cast<double>(watch.uploaded.at(*note))));
    }
    return fields;
}

// One pass over a run; gives the time of its earliest plan still ahead, if there is one. The r-
// and done- items are part of the synced view, so a question or plan dealt with in an earlier pass
// is passed over.
std::optional<std::uint64_t> TwoMacAnswerer::answer(const std::string& run) {
    const SyncMailbox mailbox{cloud / "Roza" / run, std::nullopt};
    if (!engines.contains(run)) {
        if (FolderSyncEngine::readsThroughCloud && !CloudFileStatus::shared()->isUploaded(mailbox.cardURL("A")))
            return std::nullopt;
        engines[run] = openEngine(run, mailbox);
    }
    FolderSyncEngine& engine = *engines[run];
    if (!watches.contains(run)) watches[run] = std::make_unique<LegWatch>(engine);
    quietly([&] { engine.readOthers(); });
    // The loops run over this copy, so recording below does not disturb them; what this pass
    // records shows up in the view of the next one.
    const SyncView view = engine.replica.view();
    for (const auto& [id, item] : view.items) {
        if (!id.starts_with("q-")) continue;
        const std::string rest = id.substr(2);
        if (view.items.contains("r-" + rest)) continue;
        recordOn(engine, "r-" + rest, create({{"title", SyncValue::text("Reply")}}));
        if (const auto number = wholeDecimal(rest)) seen[run][*number] = nowMillis();
    }
    std::optional<std::uint64_t> next;
    for (const auto& [id, item] : view.items) {
        if (!id.starts_with("plan-")) continue;
        const std::string word = id.substr(5);
        const auto at = wholeField(item.fields, "at");
        const auto op = textField(item.fields, "op");
        if (view.items.contains("done-" + word) || !at || !op) continue;
        if (*at > static_cast<std::int64_t>(nowMillis())) {
            if (!next || static_cast<std::uint64_t>(*at) < *next) next = static_cast<std::uint64_t>(*at);
            continue;
        }
        if (*op == "title") {
            if (const auto target = textField(item.fields, "item")) {
                const auto value = item.fields.find("value");
                recordOn(engine, *target,
                         {SyncOp::Set{"title", value == item.fields.end() ? SyncValue::none() : value->second}});
            }
        } else if (*op == "legs") {
            recordOn(engine, "report-legs", create(legsReport(run)));
        } else if (*op == "rejoin") {
            // The rest of this pass's plans are taken up by the next pass, on the new engine.
            engines[run] = rejoinRestored(run, engine);
            // The assignment above destroyed the old engine, so `engine` must not be used past it,
            // and the return sees to that. The watch is made anew because it holds the notes
            // folder of one Mac, and this side is now B2.
            watches[run] = std::make_unique<LegWatch>(*engines[run]);
            return std::nullopt;
        }
        recordOn(engine, "done-" + word, create({}));
    }
    quietly([&] { engine.postChanges(); });
    watches[run]->look();
    return next;
}

} // namespace roza::SelfTest
