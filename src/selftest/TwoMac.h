#pragma once

// The two sides of the "twomac" run between two computers (or two processes) that see one shared
// cloud folder. The asking side starts a run folder "Two-Mac · <seconds>" under "<cloud>/Roza" and
// plays its scenarios on its own folder engine "A", planting plan marks (items "plan-<word>") that
// tell the other side what to do and when; the answering side, left on for days, answers every run
// folder under three days old from an engine of its own ("B"). They meet only through sync changes.

#include "sync/FolderSyncEngine.h"
#include "sync/SyncJoin.h"
#include "sync/SyncView.h"
#include "sync/SyncWake.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

inline constexpr std::string_view kTwoMacRunPrefix = "Two-Mac \u00b7 ";

// Which of one side's own notes were seen in the mailbox, and when the cloud first said each was
// uploaded: the pieces a round trip is split into.
struct LegWatch {
    explicit LegWatch(const FolderSyncEngine& engine);

    void look();
    // The note that carried a change made at `at` (milliseconds since 1970): the one first seen
    // earliest among those first seen no earlier than 500 ms before.
    std::optional<std::string> noteOf(std::uint64_t at) const;

    std::filesystem::path dir;
    std::map<std::string, std::uint64_t> written;
    std::map<std::string, std::uint64_t> uploaded;
};

// The backup of a restore: one join candidate per item, under `title`, with the item's machine
// fingerprint and nothing else.
std::vector<SyncJoin::LocalItem> localItemsFromView(const SyncView::Items& items, const std::string& title);

// A report's number as whole-number text, or "?" when the field is missing or not such a number.
std::string numberText(const std::optional<SyncFields>& fields, std::string_view name);

struct TwoMacResult {
    std::string name;
    bool passed = false;
    std::string detail;
};

// The "rejoin" result: the other side's report (none when it never came), whether the two sides
// matched again afterwards, and this side's view.
TwoMacResult rejoinResult(const std::optional<SyncFields>& report, bool inStep, const SyncView& view);
// The "offline" result: whether the other side caught up with the 20 changes, and the seconds waited.
TwoMacResult offlineResult(bool back, double seconds);
// The "restore" result: how many items carry a restored fingerprint, and whether the sides matched.
TwoMacResult restoreResult(const SyncView& view, bool inStep);

class TwoMacAsker {
public:
    TwoMacAsker(const std::filesystem::path& cloud, const std::filesystem::path& state, const std::string& name,
                long long trips, double offlineHours);

    // Waits for the other side, plays the scenarios in order and prints the report.
    void run(const std::vector<std::string>& scenarios);

private:
    using Result = TwoMacResult;

    void log(std::string_view text) const;
    void record(const std::string& target, SyncOp op);
    void plan(const std::string& word, SyncFields fields);
    // Reads the others, posts the outbox and lets the leg watch look.
    void pass();
    // Passes until `test` holds (true) or `seconds` are up (false), sleeping on the folder watch between.
    bool waitUntil(double seconds, const std::function<bool()>& test);

    const MacCard* otherCard() const;
    bool inStep() const;
    bool hasItem(const std::string& id) const;
    bool isDone(const std::string& id) const;
    std::optional<SyncFields> fieldsOf(const std::string& id) const;

    void runTrips();
    void reportLegs(const std::map<long long, std::uint64_t>& asked,
                    const std::map<long long, std::uint64_t>& answered);
    // "same" (both retitle one item at one agreed moment) or "delete" (a delete forever against an edit).
    void runEdit(bool same);
    void runOffline();
    // The other side restores its copy from a backup and joins again; nothing comes back twice.
    void runRejoin();
    // 100 items deleted forever here, then added back from a backup under new ids.
    void runRestore();
    // Makes `count` items "<prefix><n>", each with its machine fingerprint "<print><n>".
    void makeFingerprinted(const std::string& prefix, const std::string& title, const std::string& print, int count);
    void report();

    std::unique_ptr<FolderSyncEngine> engine;
    long long trips;
    double offlineHours;
    std::vector<Result> results;
    std::vector<std::string> legs;
    std::map<SyncWake::Why, int> woken;
    std::unique_ptr<SyncWake> wake;
    std::unique_ptr<LegWatch> watch;
};

class TwoMacAnswerer {
public:
    TwoMacAnswerer(std::filesystem::path cloud, std::filesystem::path state, std::string name, double seconds);

    // Answers every recent run until `seconds` have passed.
    void answerAll();
    // One pass over one run folder: replies to new questions, carries out the plans that are due,
    // posts; the moment (milliseconds since 1970) of the earliest plan still to come.
    std::optional<std::uint64_t> answer(const std::string& run);
    // The question numbers answered in a run, with when.
    const std::map<long long, std::uint64_t>& answeredIn(const std::string& run) { return seen[run]; }

private:
    void log(std::string_view text) const;
    std::unique_ptr<FolderSyncEngine> openEngine(const std::string& run, const SyncMailbox& mailbox);
    // Leaves the run as if this computer's copy were lost, joins it again as "B2" from a backup of
    // `old`'s items, and reports what the join added and how many fingerprints are doubled.
    std::unique_ptr<FolderSyncEngine> rejoinRestored(const std::string& run, FolderSyncEngine& old);
    SyncFields legsReport(const std::string& run) const;

    std::filesystem::path cloud;
    std::filesystem::path state;
    std::string name;
    double seconds;
    std::map<std::string, std::unique_ptr<FolderSyncEngine>> engines;
    std::map<std::string, std::unique_ptr<LegWatch>> watches;
    std::map<std::string, std::map<long long, std::uint64_t>> seen;
    std::unique_ptr<SyncWake> wake;
};

} // namespace roza::SelfTest
