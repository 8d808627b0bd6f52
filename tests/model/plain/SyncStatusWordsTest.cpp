/*
 * Checks the words and the mark that tell the user how sync is doing. Plain facts about the cloud,
 * problems, waiting changes and other computers go in with a moment and a locale, and one complete
 * set of words comes out: mark, title, detail, action and button label. Several facts can hold at
 * once, so much of the table is about which one wins. Each row starts from a healthy state and
 * changes only what it needs.
 */
#include "model/plain/SyncStatusWords.h"

#include <gtest/gtest.h>

using namespace roza;
using Mark = SyncStatusWords::Mark;
using Action = SyncStatusWords::Action;
using Problem = SyncProblem::Kind;

namespace {

// A fixed moment handed to each call, so phrases such as "5 minutes ago" do not depend on when the
// tests run.
constexpr double kNow = 1'800'000'000;

// The healthy start: sync on, no problem set, and one other computer that saw the last change 300
// seconds ago. Left unchanged it reads "In sync" with "5 minutes ago", which the last row of the
// table checks.
SyncFacts onWith(SyncCloud cloud = SyncCloud::googleDrive("ann@example.com")) {
    SyncFacts facts;
    facts.cloud = std::move(cloud);
    facts.on = true;
    facts.others = {{"Studio", "m2", kNow - 300, kNow - 300}};
    return facts;
}

// Takes the facts by value and returns the changed copy, so a row can be written as one expression
// without touching another row's facts.
SyncFacts with(SyncFacts facts, auto change) {
    change(facts);
    return facts;
}

struct Case {
    const char* what;
    SyncFacts facts;
    // Compared as a whole, so a wrong button label fails a row just as a wrong title does.
    SyncStatusWords words;
};

} // namespace

// The order the rows settle: off beats a problem; Mirror beats held deletes and a pause; held
// deletes beat a pause; a pause beats a closed drive. After these come transfers, then being
// alone, then changes being sent, and last being in sync. Being alone wins over waiting changes,
// so 5 of them still read "In sync". Counts choose singular or plural and are grouped: 1 gives "1
// delete", 1234 gives "1,234 deletes".
TEST(SyncStatusWordsTest, eachRuleInItsPlace) {
    // Used by the first two rows: the same problem is hidden when sync is off and shown when it is
    // on.
    const SyncProblem mirror{Problem::mirror, {}};
    const std::optional<std::string> none;
    const std::vector<Case> cases = {
        {"off outranks every problem",
         with(onWith(), [&](SyncFacts& f) { f.on = false, f.problem = mirror; }),
         {Mark::off, "Sync is off", "This library is only on this computer.", {}, {}}},
        {"Mirror outranks a pause and held deletes",
         with(onWith(), [&](SyncFacts& f) { f.problem = mirror, f.paused = true, f.holding = 4; }),
         {Mark::attention, "Google Drive is set to Mirror files", "Switch it to Stream files to sync.",
          Action::openCloud, "Open Google Drive"}},
        {"folder gone",
         with(onWith(SyncCloud::iCloud()),
              [](SyncFacts& f) {
                  // For iCloud the sentence ends without a name, while a folder with a known name,
                  // in the next row, adds "from" and that name.
                  f.problem = {Problem::folderGone, {}};
              }),
         {Mark::attention, "Sync is paused", "The sync folder is gone.", Action::chooseAfterFolderGone,
          "Choose what to do"}},
        {"folder gone from a folder a sync app carries",
         with(onWith(SyncCloud::inFolder("Nextcloud", "/home/ana/Nextcloud")),
              [](SyncFacts& f) {
                  f.problem = {Problem::folderGone, {}};
              }),
         {Mark::attention, "Sync is paused", "The sync folder is gone from Nextcloud.", Action::chooseAfterFolderGone,
          "Choose what to do"}},
        {"folder gone from a folder of no known name",
         with(onWith(SyncCloud::inFolder("", "/srv/x")),
              [](SyncFacts& f) {
                  // With an empty name the path is not shown in its place; the sentence simply
                  // leaves the name out.
                  f.problem = {Problem::folderGone, {}};
              }),
         {Mark::attention, "Sync is paused", "The sync folder is gone.", Action::chooseAfterFolderGone,
          "Choose what to do"}},
        {"needs an update",
         with(onWith(),
              [](SyncFacts& f) {
                  // The title and detail speak of the app and not of the cloud, and the button
                  // leads to the update.
                  f.problem = {Problem::needsUpdate, {}};
              }),
         {Mark::attention, "Update Roza to keep syncing", "Another computer has a newer Roza.", Action::update,
          "Check for Updates"}},
        {"signed out, nothing waiting",
         with(onWith(),
              [](SyncFacts& f) {
                  // With nothing waiting, the detail says what to do. Once changes wait, as in the
                  // next row, their count takes its place.
                  f.problem = {Problem::signedOut, {}};
              }),
         {Mark::attention, "Google Drive is signed out", "Sign in to keep syncing.", Action::openCloud,
          "Open Google Drive"}},
        {"iCloud signed out with one change waiting",
         with(onWith(SyncCloud::iCloud()),
              [](SyncFacts& f) {
                  // One change takes the singular, "1 change is". For iCloud the title speaks of
                  // the sync folder and the button offers to show it, although the action is the
                  // same as for Google Drive.
                  f.problem = {Problem::signedOut, {}}, f.waiting = 1;
              }),
         {Mark::attention, "The sync folder is signed out", "1 change is waiting on this computer.", Action::openCloud,
          "Show Folder"}},
        {"not installed",
         with(onWith(),
              [](SyncFacts& f) {
                  // The pause is set as well, to show that this problem outranks it. There is no
                  // action and so no button label.
                  f.problem = {Problem::notInstalled, {}}, f.paused = true;
              }),
         {Mark::attention, "Google Drive isn't on this computer", "Install it and sign in to keep syncing.", {}, {}}},
        {"full without a text",
         with(onWith(), [](SyncFacts& f) { f.problem = SyncProblem::full(std::nullopt); }),
         {Mark::attention, "Google Drive is full", none, Action::openCloud, "Open Google Drive"}},
        {"full with a text",
         with(onWith(), [](SyncFacts& f) { f.problem = SyncProblem::full("No room."); }),
         {Mark::attention, "Google Drive is full", "No room.", Action::openCloud, "Open Google Drive"}},
        {"full while changes wait",
         with(onWith(), [](SyncFacts& f) { f.problem = SyncProblem::full("No room."), f.waiting = 2; }),
         {Mark::attention, "Google Drive is full", "2 changes are waiting on this computer.", Action::openCloud,
          "Open Google Drive"}},
        {"a folder full, its title beginning with a capital, its folder shown",
         with(onWith(SyncCloud::inFolder("", "/srv/x")),
              [](SyncFacts& f) { f.problem = SyncProblem::full("No room."); }),
         {Mark::attention, "The sync folder is full", "No room.", Action::openCloud, "Show Folder"}},
        {"one held delete outranks a pause",
         with(onWith(), [](SyncFacts& f) { f.holding = 1, f.paused = true; }),
         {Mark::attention, "Holding 1 delete", "Made all at once on this computer.", Action::sendHeld, "Review"}},
        {"held deletes, grouped",
         with(onWith(), [](SyncFacts& f) { f.holding = 1234; }),
         {Mark::attention, "Holding 1,234 deletes", "Made all at once on this computer.", Action::sendHeld, "Review"}},
        {"paused, nothing waiting",
         with(onWith(), [](SyncFacts& f) { f.paused = true; }),
         {Mark::waiting, "Sync is paused", "Nothing is waiting.", Action::resume, "Resume Sync"}},
        {"paused outranks the closed drive",
         with(onWith(),
              [](SyncFacts& f) {
                  // A closed drive ranks below a pause, unlike a missing installation above. The
                  // waiting count is still told, now under the paused title.
                  f.paused = true, f.waiting = 3, f.problem = {Problem::cloudClosed, {}};
              }),
         {Mark::waiting, "Sync is paused", "3 changes are waiting on this computer.", Action::resume, "Resume Sync"}},
        {"closed, nothing waiting says 0 in the plural",
         with(onWith(),
              [](SyncFacts& f) {
                  // This detail gives the count even when it is 0, whereas the signed-out words
                  // change to advice.
                  f.problem = {Problem::cloudClosed, {}};
              }),
         {Mark::waiting, "Google Drive is closed", "0 changes are waiting on this computer.", Action::openCloud,
          "Open Google Drive"}},
        {"offline",
         with(onWith(),
              [](SyncFacts& f) {
                  // The mark is waiting and not attention, and no action is offered. The count is
                  // grouped for en_US, so 10404 reads 10,404.
                  f.problem = {Problem::offline, {}}, f.waiting = 10404;
              }),
         {Mark::waiting, "Google Drive is offline", "10,404 changes are waiting on this computer.", {}, {}}},
        {"an upload and a download show the upload",
         with(onWith(),
              [](SyncFacts& f) {
                  // The first two numbers become "1,200 of 10,404"; the other two do not appear in
                  // the words. The download is set too and must stay hidden.
                  f.upload = SyncFacts::Upload{1200, 10404, 1, 2}, f.download = SyncFacts::Upload{1, 2, 3, 4};
              }),
         {Mark::sending, "Uploading to Google Drive", "1,200 of 10,404 pictures", {}, {}}},
        {"a download",
         with(onWith(SyncCloud::iCloud()),
              [](SyncFacts& f) {
                  // The noun stays in the plural here even for "1 of 1", unlike the counts of
                  // changes and deletes.
                  f.download = SyncFacts::Upload{1, 1, 3, 4};
              }),
         {Mark::sending, "Downloading from the sync folder", "1 of 1 pictures", {}, {}}},
        {"an upload into a folder names it",
         with(onWith(SyncCloud::inFolder("Syncthing \u00B7 Photos", "/home/ana/Photos")),
              [](SyncFacts& f) {
                  // The folder's name stands where a cloud's name would, without its path, and a
                  // non-ASCII character in it passes through unchanged.
                  f.upload = SyncFacts::Upload{1, 2, 3, 4};
              }),
         {Mark::sending, "Uploading to Syncthing \u00B7 Photos", "1 of 2 pictures", {}, {}}},
        {"alone with changes waiting is in sync",
         with(onWith(), [](SyncFacts& f) { f.others.clear(), f.waiting = 5; }),
         {Mark::inSync, "In sync", "No other computer has joined this library yet.", {}, {}}},
        {"sending one",
         with(onWith(), [](SyncFacts& f) { f.waiting = 1; }),
         {Mark::sending, "Sending 1 change", none, {}, {}}},
        {"sending many, grouped",
         with(onWith(), [](SyncFacts& f) { f.waiting = 1234; }),
         {Mark::sending, "Sending 1,234 changes", none, {}, {}}},
        {"in sync names who saw the last change",
         onWith(),
         {Mark::inSync, "In sync", "Studio saw your last change 5 minutes ago", {}, {}}},
    };
    // The locale is given outright, so grouping and time phrases do not depend on the machine's
    // settings.
    for (const Case& c : cases) EXPECT_EQ(SyncStatusWords::make(c.facts, kNow, "en_US"), c.words) << c.what;
}

TEST(SyncStatusWordsTest, theLastSeenLine) {
    using Other = SyncFacts::OtherMac;
    // Swaps only the list of other computers. With no problem, pause, transfer or waiting change,
    // the words reach the in-sync case, whose detail is the line under test. In each entry the
    // third value is when that computer saw the last change and the fourth when it was last heard
    // from.
    const auto detail = [](std::vector<Other> others) {
        SyncFacts facts = onWith();
        facts.others = std::move(others);
        return SyncStatusWords::make(facts, kNow, "en_US").detail;
    };
    // The latest to see the last change wins; on equal times the first of the list.
    EXPECT_EQ(detail({{"Attic", "a", kNow - 3600, kNow}, {"Studio", "s", kNow - 60, kNow - 60}}),
              "Studio saw your last change 1 minute ago");
    // Both saw it 120 seconds ago, so the place in the list decides. In the case before, Attic was
    // heard from later but Studio saw the change later, and seeing it is what counts.
    EXPECT_EQ(detail({{"Attic", "a", kNow - 120, kNow}, {"Studio", "s", kNow - 120, kNow}}),
              "Attic saw your last change 2 minutes ago");
    // Without anyone seeing it, the latest heard from; without either, no line.
    EXPECT_EQ(detail({{"Attic", "a", {}, kNow - 7200}, {"Studio", "s", {}, kNow - 90000}}),
              "Attic was last here 2 hours ago");
    // A computer has joined but neither time is known, so there is no detail at all, not the
    // sentence about no other computer having joined.
    EXPECT_EQ(detail({{"Attic", "a", {}, {}}}), std::nullopt);
}

// Only a closing phrase of number, unit and "ago" is joined, and only when words stand before it.
// "5 minutes ago" by itself is left as it is, and so is "Sending 3 changes now", which has a
// number but no "ago". No text stays no text, and empty text stays empty.
TEST(SyncStatusWordsTest, shortAgoKeepsTheAgoPhraseTogether) {
    // The non-breaking space, at which a line may not wrap. It replaces the two spaces inside the
    // phrase; the one before the number stays ordinary, so the line can still break there.
    const std::string nb = "\u00a0";
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt},
        {"Last here 5 minutes ago", "Last here 5" + nb + "minutes" + nb + "ago"},
        {"Studio saw your last change 2 hours ago", "Studio saw your last change 2" + nb + "hours" + nb + "ago"},
        {"5 minutes ago", "5 minutes ago"},
        {"Last backup yesterday", "Last backup yesterday"},
        {"Sending 3 changes now", "Sending 3 changes now"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(shortAgo(text), expected) << text.value_or("(none)");
}
