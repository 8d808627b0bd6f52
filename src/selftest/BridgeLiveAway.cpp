// The away scenario of the bridgelive run: B joins A's library and goes away (its bridge stopped);
// meanwhile A adds 3,000 links in one save, posts a new snapshot, keeps the notes B has not read and
// forgets B; then B comes back from its saved state and both end the same.

#include "selftest/BridgeLive.h"

#include "base/Clock.h"
#include "base/Text.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/NameIds.h"
#include "model/plain/SyncStatusWords.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"
#include "sync/SyncBridge.h"

namespace fs = std::filesystem;

namespace roza::SelfTest {

// A's half of an exchange of marks. A writes "on", waits for "joined", writes "away", waits for
// "gone", then writes "back" and at the very end "done". awaySideB waits and writes in the
// mirrored order, so a step moved on one side has to move on the other too, or both sit waiting.
void BridgeLive::awaySideA() const {
    const fs::path a = work / "a" / "Bridge test";
    makeEmptyLibrary(a);
    quietly([&] {
        LibraryLine::Guard line(a);
        NameIds::refresh(a);
    });
    const auto one = savePicture(a, "One", std::nullopt);
    const auto two = one ? savePicture(a, "Two", std::nullopt) : std::nullopt;
    if (!two) {
        SelfTest::check("bridgelive away: A saves pictures", false);
        return;
    }
    const auto bridge = runQuietly(turnOnSync(a));
    if (!bridge) {
        SelfTest::check("bridgelive away: Turn on sync", false);
        return;
    }
    const std::string library = bridge->identity().library;
    const std::string mac = bridge->identity().mac;
    // The library's identity must stay the first line, since B takes only that one to find the
    // library in the cloud.
    writeMark("on", library + "\n" + a.string());

    // A side B that never comes would leave this side's run without a failed line: say so.
    const auto joined = waitForMark("b", "joined");
    if (!joined) {
        SelfTest::check("bridgelive away: B joins", false);
        return;
    }
    const fs::path b = *joined;
    check("B joins with both pictures",
          waitUntil([&] { return sameLibraries(a, b) && liveList(b).items.size() == 2; }));
    check("A lists B once B's card arrives", waitUntil([&] { return bridge->facts().others.size() == 1; }));
    writeMark("away", "");
    const auto gone = waitForMark("b", "gone");
    if (!gone) {
        SelfTest::check("bridgelive away: B goes away", false);
        return;
    }

    // Counted while B's bridge is already stopped and before the links are added, so the growth
    // checked below comes from A's own work during the absence.
    const std::size_t notesBefore = noteCount(mac, library);
    underLine(a, [&](const LibraryStore&) { addAwayLinks(a); });
    check("6,000 changes while B is away make a new snapshot",
          waitUntil([&] { return newestSnapshotCount(mac, library) > 6000; }));
    SyncFacts facts = bridge->facts();
    SyncStatusWords words = SyncStatusWords::make(facts, wallSeconds());
    // Two states pass: B is not listed at all, or it is listed without having seen the latest
    // change. The title is built from the same facts, so the words and the flag describe one
    // moment.
    SelfTest::check("bridgelive away: while B is away, A says it is sending (" + words.title + ")",
                    words.title.starts_with("Sending") && (facts.others.empty() || !facts.others[0].sawLatest));
    const std::size_t notesAfter = noteCount(mac, library);
    // Equal counts fail as well: 2 → 3 passes, 2 → 2 does not.
    SelfTest::check(liveFormat("bridgelive away: the notes B hasn't read stay (%zu → %zu)", notesBefore, notesAfter),
                    notesBefore < notesAfter);

    // The mark "gone" carries B's own mac, which is the key to forget. The facts are a copy, so
    // they have to be fetched again to show the shorter list.
    bridge->forget(*gone);
    facts = bridge->facts();
    words = SyncStatusWords::make(facts, wallSeconds());
    SelfTest::check("bridgelive away: Forget takes B off the list, and nothing waits for it (" + words.title + " · " +
                        words.detail.value_or("") + ")",
                    facts.others.empty() && facts.waiting == 0 &&
                        words.detail == "No other computer has joined this library yet.");
    // This stars the same picture that B renames while away. The two edits touch different fields,
    // so both must survive when B returns.
    underLine(a, [&](const LibraryStore& store) {
        store.updateItems({two->id}, livePatch("starred", JSONValue::boolean(true)));
    });
    writeMark("back", "");
    check("B comes back: it gets A's 6,000 changes, and A gets the one B made while away",
          waitUntil(
              [&] {
                  // The two pictures and the 3,000 links make 3,002 items. Until B has them all,
                  // the single items are not looked up.
                  if (liveList(b).items.size() != 3002) return false;
                  const auto onB = liveItem(b, two->id);
                  const auto onA = liveItem(a, two->id);
                  return onB && onB->starred && onA && onA->title == "Two, changed away";
              },
              600));
    // Forget emptied the list, so an entry here can only have come from B's return.
    check("B shows again on A, has seen A's last change, and nothing waits", waitUntil([&] {
              const SyncFacts now = bridge->facts();
              return !now.others.empty() && now.others[0].sawLatest && now.waiting == 0;
          }));
    check("both end the same", waitUntil([&] { return sameLibraries(a, b); }));
    // B keeps its bridge running until this mark, so it must follow the final comparison.
    writeMark("done", "");
    bridge->stop();
    log("the test's cloud folder, to delete when done: " + place.string());
}

// B's half of the exchange. The path b is copied out of the first bridge because that bridge is
// destroyed midway and the library is later opened again from the path alone.
void BridgeLive::awaySideB() const {
    // Every give-up prints a failed line, so a run whose other side never came does not pass quietly.
    const auto on = waitForMark("a", "on");
    if (!on) {
        SelfTest::check("bridgelive away: A turns sync on", false);
        return;
    }
    const auto lines = markLines(*on);
    const auto found = listedInCloud(lines.empty() ? "" : lines.front(), 240);
    auto bridge = joinInto(found);
    if (!bridge) {
        SelfTest::check("bridgelive away: Join", false);
        return;
    }
    const fs::path b = bridge->root();
    writeMark("joined", b.string());
    if (!waitForMark("a", "away")) {
        SelfTest::check("bridgelive away: A sends B away", false);
        return;
    }
    bridge->stop();
    // Read before the reset, as the identity is reached through the bridge.
    const std::string mac = bridge->identity().mac;
    bridge.reset();
    // Written only after the stop, so A cannot begin its changes while B is still syncing.
    writeMark("gone", mac);
    // B looks the picture up by title, so this has to come before the rename. If it were not
    // found, no line fails here, but A's wait for the new title would.
    if (const auto two = liveTitled(b, "Two"))
        underLine(b, [&](const LibraryStore& store) {
            store.updateItems({two->id}, livePatch("title", JSONValue::string("Two, changed away")));
        });
    if (!waitForMark("a", "back")) {
        SelfTest::check("bridgelive away: B opens its library again", false);
        return;
    }
    // Opens the folder joined earlier instead of joining anew, which is what makes B return with
    // its old state and its unsent rename.
    bridge = runQuietly(SyncBridge::open(b));
    if (!bridge) {
        SelfTest::check("bridgelive away: B opens its library again", false);
        return;
    }
    waitForMark("a", "done");
    bridge->stop();
    log("done");
}

} // namespace roza::SelfTest
