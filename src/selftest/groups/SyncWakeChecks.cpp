/*
 * Checks a folder watcher and a sync engine against real files in a temporary folder. The wake
 * half writes notes and cards into mailboxes and asks next() or woke() what the watcher made of
 * them, then tries planned moments and the floor on watchers that are not started. The card half
 * runs engines A and B over one mailbox, and later C on a clock the check moves, and compares card
 * files before and after a look. Its steps build on one another, so their order matters.
 * syncWake() gives both halves one folder and removes it at the end.
 */
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/FolderSyncEngine.h"
#include "sync/MacCard.h"
#include "sync/SyncBridge.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncWake.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// The card and note folders are made before a watcher starts, so what follows in a check is just
// the one file it writes.
SyncMailbox makeWakeMailbox(const std::string& label, const fs::path& group) {
    SyncMailbox mailbox = SyncMailbox::init(group / label, "Wake", "w1");
    std::error_code error;
    fs::create_directories(mailbox.root / "cards", error);
    fs::create_directories(mailbox.root / "notes" / "B", error);
    return mailbox;
}

void writeInPieces(std::string_view bytes, const fs::path& target) {
    quietly([&] { writeFileInPieces(bytes, target); });
}

// Without an ignored card the ignoring list stays empty. The floor is in seconds: the longest
// next() waits when no change comes and no plan falls due earlier.
std::unique_ptr<SyncWake> makeWake(const fs::path& folder, std::optional<fs::path> ignored, double floor) {
    std::vector<std::string> ignoring;
    if (ignored) ignoring.push_back(SyncWake::ignoringOfCard(folder, *ignored));
    return std::make_unique<SyncWake>(folder, std::vector<fs::path>{}, std::move(ignoring), SyncWake::Timing{}, floor);
}

// Polls every 50 ms, at most 2400 times, until the condition holds.
void pollUntil(const std::function<bool()>& condition) {
    for (int poll = 0; poll < 2400 && !condition(); ++poll) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A missing file gives nullopt and an empty file an empty string, so the callers can tell a card
// that is gone from one with nothing in it.
std::optional<std::string> readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first probe is not started: wakes() is asked directly about made-up paths, so nothing under
// /m has to exist.
void wakeChecks(const fs::path& group) {
    auto probe = makeWake("/m", fs::path("/m/cards/A.card"), 30);
    check("sync wake: another Mac's note or card wakes it; its own card, a half-written note and a folder don't",
          probe->wakes("/m/notes/B/1-1-1-aa.note", false) && probe->wakes("/m/cards/B.card", false) &&
              !probe->wakes("/m/cards/A.card", false) && !probe->wakes("/m/notes/B/.roza-part-1-1-1-aa.note", false));

    // A floor of 600 s keeps the timed look far away, so an answer within seconds must come from
    // the file alert. Were no alert to come, the wait would end with floor and fail the check.
    const SyncMailbox landed = makeWakeMailbox("landed", group);
    auto landedWake = makeWake(landed.root, landed.cardURL("A"), 600);
    check("sync wake: macOS takes the file alerts", landedWake->start());
    const double started = monotonicSeconds();
    // next() blocks this thread, so the note is written from another, and after start() so that
    // the watcher is already listening. The root is captured by copy, and the join comes before
    // the time is taken.
    std::thread writer([root = landed.root] { writeInPieces("note", root / "notes" / "B" / "1-1-1-aa.note"); });
    const SyncWake::Why landedWhy = landedWake->next(std::nullopt);
    writer.join();
    char label[160];
    std::snprintf(label, sizeof label, "sync wake: another Mac's note wakes it (in %.2f s), not the timed look",
                  monotonicSeconds() - started);
    check(label, landedWhy == SyncWake::Why::changed);
    landedWake->stop();

    const SyncMailbox own = makeWakeMailbox("own", group);
    auto ownWake = makeWake(own.root, own.cardURL("A"), 30);
    // Recording is switched on before start(), so heard() can show that the card's alert did
    // arrive. Only the end of the path is compared, because macOS may report a temporary folder
    // under another leading path.
    ownWake->setRecording(true);
    ownWake->start();
    writeInPieces("card", own.cardURL("A"));
    const auto heardCard = [&] {
        for (const std::string& path : ownWake->heard())
            if (path.ends_with("/cards/A.card")) return true;
        return false;
    };
    // A count of 0 wakes proves nothing until the alert has arrived, so this waits for it, two
    // minutes at most. pollUntil doesn't say whether it ran out of time, hence the second call to
    // heardCard.
    pollUntil(heardCard);
    const bool found = heardCard();
    check(std::string("sync wake: this Mac's own card wakes nothing (macOS reported it: ") +
              (found ? "true" : "false") + ")",
          found && ownWake->woke() == 0);
    ownWake->stop();

    const SyncMailbox busy = makeWakeMailbox("busy", group);
    auto busyWake = makeWake(busy.root, busy.cardURL("A"), 30);
    busyWake->start();
    writeInPieces("note", busy.root / "notes" / "B" / "1-2-2-bb.note");
    // Waits until the change has been counted before anyone calls next(). The plan passed then is
    // already due, so the answer must be changed and not due: a change that is pending wins over a
    // plan.
    pollUntil([&] { return busyWake->woke() >= 1; });
    const int woke = busyWake->woke();
    const SyncWake::Why busyWhy = busyWake->next(wallSeconds());
    check("sync wake: a change seen while no one was waiting wakes the next look at once",
          busyWhy == SyncWake::Why::changed && woke > 0);
    busyWake->stop();

    auto planned = makeWake(group / "planned", std::nullopt, 30);
    check("sync wake: a planned moment wakes it", planned->next(wallSeconds() + 0.3) == SyncWake::Why::due);
    auto quiet = makeWake(group / "quiet", std::nullopt, 0.4);
    check("sync wake: with no alert at all, the floor still looks", quiet->next(std::nullopt) == SyncWake::Why::floor);
    // The bridge's own wake, on a clock of the check's: with nothing heard it looks after 30 s, and a
    // plan further off than that does not hold it back.
    std::vector<double> asked;
    SyncWake::Timing timing{wallSeconds, [&asked](double seconds, std::function<void()> work) {
                                asked.push_back(seconds);
                                work();
                            }};
    SyncWake appWake(group / "app", {}, {}, timing, SyncBridge::kWakeFloor);
    const SyncWake::Why idle = appWake.next(std::nullopt);
    const SyncWake::Why later = appWake.next(wallSeconds() + 45);
    check("sync wake: the app's floor is 30 s",
          idle == SyncWake::Why::floor && later == SyncWake::Why::floor && asked == std::vector<double>{30, 30});
}

// B never calls setUp(): its first readOthers() alone has to make the folder and card. Each engine
// keeps its own state file, while the mailbox is shared.
void cardChecks(const fs::path& group) {
    const SyncMailbox mailbox = SyncMailbox::init(group, "Join", "j1");
    const auto exists = [](const fs::path& path) {
        std::error_code error;
        return fs::exists(path, error);
    };
    FolderSyncEngine a(mailbox, "A", "Mac A", group / "state" / "a" / "engine.json");
    quietly([&] { a.loadState(); });
    quietly([&] { a.setUp(); });
    check("sync wake: turning sync on makes this Mac's folder and card before its first change",
          exists(mailbox.notesFolder("A")) && exists(mailbox.cardURL("A")));

    FolderSyncEngine b(mailbox, "B", "Mac B", group / "state" / "b" / "engine.json");
    quietly([&] { b.loadState(); });
    quietly([&] { b.readOthers(); });
    check("sync wake: joining makes the Mac's folder and card before its first change",
          exists(mailbox.notesFolder("B")) && exists(mailbox.cardURL("B")));

    const std::optional<std::string> before = readWhole(mailbox.cardURL("B"));
    for (int look = 0; look < 5; ++look) {
        quietly([&] { b.readOthers(); });
        quietly([&] { b.postChanges(); });
    }
    const std::optional<std::string> after = readWhole(mailbox.cardURL("B"));
    check("sync wake: 5 looks with nothing new leave the card as it was", before && after && *before == *after);

    // The change is applied, queued in the outbox and saved before it is posted. B's card must
    // then hold 1 under A and this change's incarnation, as it is the first change A made.
    const SyncChange change = a.author.make(SyncTarget{SyncTarget::Kind::item, "i1"},
                                            SyncOp{SyncOp::Create{SyncFields{{"title", SyncValue::text("One")}}}},
                                            wallMillis(), bootMillis());
    a.applyChanges(change);
    a.outbox.push_back(change);
    quietly([&] { a.saveState(); });
    quietly([&] { a.postChanges(); });
    quietly([&] { b.readOthers(); });
    // The card must say it holds A's change, not only carry a newer time.
    const std::optional<std::string> again = readWhole(mailbox.cardURL("B"));
    bool readsChange = false;
    if (again && again != before)
        if (const std::optional<MacCard> card = MacCard::unseal(*again)) {
            const auto byMac = card->read.find("A");
            if (byMac != card->read.end()) {
                const auto held = byMac->second.find(std::to_string(change.id.incarnation));
                readsChange = held != byMac->second.end() && held->second == 1;
            }
        }
    check("sync wake: reading a change writes the card again (its \"read up to here\")", readsChange);

    // A drops the change from its outbox after reading B's new card, so this depends on the
    // rewrite checked just above.
    quietly([&] { a.readOthers(); });
    check("sync wake: …so the other Mac lets the change go", a.outbox.empty());

    std::error_code error;
    fs::remove(mailbox.cardURL("B"), error);
    quietly([&] { b.readOthers(); });
    check("sync wake: a card that went is written again at the next look", readWhole(mailbox.cardURL("B")).has_value());

    // A machine of its own on a clock the check moves: with nothing new, a look 59 s on leaves its card
    // alone, one a minute on writes it again, saying when.
    auto clock = std::make_shared<std::int64_t>(wallMillis());
    // The engine's clock function shares ownership of the number, so moving *clock here moves its
    // time too. The steps add up to 59 s and then 61 s, one on either side of the minute.
    FolderSyncEngine::Clocks moved{[clock] { return *clock; }, {}};
    FolderSyncEngine c(mailbox, "C", "Mac C", group / "state" / "c" / "engine.json", {}, std::nullopt, moved);
    quietly([&] { c.readOthers(); });
    const std::optional<std::string> first = readWhole(mailbox.cardURL("C"));
    *clock += 59'000;
    quietly([&] { c.readOthers(); });
    quietly([&] { c.postChanges(); });
    const std::optional<std::string> early = readWhole(mailbox.cardURL("C"));
    *clock += 2'000;
    quietly([&] { c.readOthers(); });
    quietly([&] { c.postChanges(); });
    const std::optional<std::string> minute = readWhole(mailbox.cardURL("C"));
    const std::optional<MacCard> rewritten = minute ? MacCard::unseal(*minute) : std::nullopt;
    check("sync wake: with nothing new, the card is still written once a minute",
          first && early == first && minute && minute != first && rewritten && rewritten->at == *clock);
}

} // namespace

void syncWake() {
    const fs::path group = Places::temporary() / ("roza-syncwake-" + uuidString());
    wakeChecks(group);
    cardChecks(group);
    removeQuietly(group);
}

} // namespace roza::SelfTest
