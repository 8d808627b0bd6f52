// The "synclive" run: two processes, each one side, ask and answer numbered questions through one
// folder engine mailbox and nothing else, and prove that every question got its one reply and that
// each side's card confirms the other's changes, also across a kill half way through a write.

#include "base/Clock.h"
#include "base/Environment.h"
#include "selftest/Groups.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncFolderFiles.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// The set is sorted as text, so q-10 comes before q-2. Callers look ids up or count them, and do
// not rely on numeric order.
std::set<std::string> syncLiveIDs(std::string_view prefix, const FolderSyncEngine& engine) {
    std::set<std::string> ids;
    for (const auto& [id, item] : engine.replica.view().items)
        if (std::string_view(id).starts_with(prefix)) ids.insert(id);
    return ids;
}

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

class SyncLive {
public:
    SyncLive(std::string role, std::unique_ptr<FolderSyncEngine> engine, double deadline)
        : role(std::move(role)), engine(std::move(engine)), deadline(deadline) {}

    void ask(long long n, long long pad, std::optional<long long> dieAt);
    void answer(long long n);

private:
    void log(std::string_view text) const { liveLog("synclive", role, text); }
    bool beforeDeadline() const { return monotonicSeconds() < deadline; }
    void make(const std::string& id, SyncFields fields) {
        // Both clock readings are taken at the moment of recording, the wall time for the change's
        // stamp and the monotonic one beside it.
        engine->record({SyncTarget::Kind::item, id}, {SyncOp::Create{std::move(fields)}}, wallMillis(),
                       engine->clocks.monotonicMillis());
    }
    std::size_t count(std::string_view prefix) const { return syncLiveIDs(prefix, *engine).size(); }
    std::string tally() const {
        return liveFormat("%zu changes read or made; outbox %zu", engine->replica.seen.size(), engine->outbox.size());
    }

    std::string role;
    std::unique_ptr<FolderSyncEngine> engine;
    // A moment on the monotonicSeconds() clock, not a length of time.
    double deadline;
};

void SyncLive::ask(long long n, long long pad, std::optional<long long> dieAt) {
    std::error_code missing;
    // A mailbox that is already there is left as it is, so a process started again goes on with
    // it. With the error code passed in, a failed look counts as "not there" instead of throwing.
    if (!fs::exists(engine->mailbox.root, missing)) quietly([&] { engine->setUp(); });
    // Questions are numbered from 0 without gaps, so the number held is also the next one to ask:
    // with q-0 to q-39 held, the loop goes on at q-40.
    const auto made = static_cast<long long>(count("q-"));
    if (made > 0)
        log(liveFormat("started again with %lld questions already made, %zu waiting", made, engine->outbox.size()));
    std::vector<double> trips;
    for (long long question = made; question < n; ++question) {
        const double started = monotonicSeconds();
        const std::string number = std::to_string(question);
        make("q-" + number, {{"title", SyncValue::text("Question " + number)},
                             {"pad", SyncValue::text(std::string(static_cast<std::size_t>(pad), 'x'))}});
        // The question is already recorded when the flag goes up, so the write to be interrupted
        // is the postChanges() just below. An unset `dieAt` equals no number, so the branch is
        // then skipped.
        if (dieAt == question) {
            log("killing this process half way through writing question " + number);
            stopHalfway = true;
        }
        quietly([&] { engine->postChanges(); });
        const std::string reply = "r-" + number;
        // Questions go one at a time: the next waits for this one's reply. Once the deadline has
        // passed, the rest are still made and posted but not waited for, so the run ends and the
        // checks below count what is missing.
        while (!syncLiveIDs("r-", *engine).contains(reply) && beforeDeadline()) {
            pause();
            quietly([&] { engine->readOthers(); });
            quietly([&] { engine->postChanges(); });
        }
        // The wait also ends at the deadline, so the reply is looked up again. A question without
        // one adds no trip, and a trip's time includes the half-second pauses.
        if (syncLiveIDs("r-", *engine).contains(reply)) trips.push_back(monotonicSeconds() - started);
        if (question % 10 == 9)
            log(liveFormat("%lld of %lld: last trip %.1f s", question + 1, n, trips.empty() ? -1.0 : trips.back()));
    }
    // The last reply can arrive while some changes are still unconfirmed, so this keeps reading
    // until the outbox is empty or time runs out.
    while (!engine->outbox.empty() && beforeDeadline()) {
        pause();
        quietly([&] { engine->readOthers(); });
        quietly([&] { engine->postChanges(); });
    }
    const RoundTrips summary = roundTrips(trips);
    // Only questions asked by this process are timed. If a restart finds all of them made already,
    // the total is 0.
    log(liveFormat("ROUND TRIPS %zu of %lld: median %.1f s, slowest %.1f s, under 60 s: %zu", summary.count,
                   n > made ? n - made : 0, summary.median, summary.slowest, summary.under60));
    const std::size_t questions = count("q-");
    const std::size_t replies = count("r-");
    const std::size_t items = engine->replica.view().items.size();
    log(liveFormat("A holds %zu questions and %zu replies; ", questions, replies) + tally());
    const auto wanted = static_cast<std::size_t>(n);
    check(liveFormat("synclive: every question got its reply, none lost (%zu of %lld)", replies, n),
          questions == wanted && replies == wanted);
    // Each question and each reply is one create, so 100 questions must give 200 items and 200
    // changes. A second create for the same id would leave the item count alone but raise the
    // change count.
    check("synclive: nothing doubled", items == 2 * wanted && engine->replica.seen.size() == items);
    check("synclive: B's card confirms every change of A's", engine->outbox.empty());
}

void SyncLive::answer(long long n) {
    auto answered = static_cast<long long>(count("r-"));
    while (beforeDeadline()) {
        quietly([&] { engine->readOthers(); });
        const std::set<std::string> replies = syncLiveIDs("r-", *engine);
        for (const std::string& question : syncLiveIDs("q-", *engine)) {
            // Dropping the two characters of "q-" leaves the number, so q-17 is answered by r-17.
            const std::string number = question.substr(2);
            if (replies.contains("r-" + number)) continue;
            make("r-" + number, {{"title", SyncValue::text("Reply " + number)}});
            ++answered;
        }
        quietly([&] { engine->postChanges(); });
        // Leaving right after the last reply would be too early: its changes stay in the outbox
        // until A's card confirms them, which the check below requires.
        if (answered >= n && engine->outbox.empty()) break;
        pause();
    }
    log(liveFormat("B answered %lld of %lld; ", answered, n) + tally());
    const auto wanted = static_cast<std::size_t>(n);
    // Counted from the replica instead of `answered`, so the check rests on what the library
    // really holds.
    check("synclive: B answered every question once", count("r-") == wanted && count("q-") == wanted);
    check("synclive: A's card confirms every change of B's", engine->outbox.empty());
}

} // namespace

void syncLive() {
    // Both processes must name the same cloud folder and run to meet in one mailbox. Each needs a
    // state folder of its own, because engine.json carries no role in its name.
    const auto cloud = Environment::value("ROZA_SYNC_CLOUD");
    const auto run = Environment::value("ROZA_SYNC_RUN");
    const auto state = Environment::value("ROZA_SYNC_STATE");
    const auto role = Environment::value("ROZA_SYNC_ROLE");
    if (!cloud || !run || !state || !role) {
        check("synclive: ROZA_SYNC_CLOUD, ROZA_SYNC_RUN, ROZA_SYNC_STATE and ROZA_SYNC_ROLE are set", false);
        return;
    }
    const long long n = liveCount("ROZA_SYNC_N", 100);
    const long long pad = liveCount("ROZA_SYNC_PAD", 0);
    // This setting and the next belong to the whole process, not to one engine, so they are put in
    // place before the engine is made.
    pieceWritePause = pieceWritePauseFromEnvironment();
    FolderSyncEngine::readsThroughCloud = !liveSwitch("ROZA_SYNC_LOCAL");
    // One line more than the run's own: no sync app here reports a file uploaded (see README), so a
    // run through the cloud would wait out its deadline without a word of why.
    if (FolderSyncEngine::readsThroughCloud)
        liveLog("synclive", *role,
                "reading the other side only once the cloud reports its files uploaded, which nothing on this "
                "computer ever reports: set ROZA_SYNC_LOCAL=1 for a plain folder");
    const std::optional<long long> dieAt = integerIn(Environment::value("ROZA_SYNC_DIE_AT"));
    SyncRuleBook rules;
    rules.deletedBoardSave = SyncRuleBook::DeletedBoardSave::noBoard;
    auto engine = std::make_unique<FolderSyncEngine>(SyncMailbox::init(*cloud, "Live", *run), *role, "Process " + *role,
                                                     fs::path(*state) / "engine.json", rules);
    SyncLive side(*role, std::move(engine),
                  monotonicSeconds() + numberIn(Environment::value("ROZA_SYNC_SECONDS")).value_or(3600));
    // Any role other than "A" takes the answering side.
    if (*role == "A")
        side.ask(n, pad, dieAt);
    else
        side.answer(n);
}

} // namespace roza::SelfTest
