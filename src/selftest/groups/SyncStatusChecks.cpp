/*
 * Checks what a person is told about sync and what joining a library adds to it. The card checks
 * make status words from hand-built facts at a fixed moment, then measure them in the card's
 * fonts. The folder checks let two engines exchange one change through a temporary mailbox and
 * read the words after each step, so the order of their calls is what they test. The join checks
 * work on replicas: a plan picks the local items that the synced view lacks, addPlanned() turns it
 * into changes, and the next view shows the result. The three groups share no state.
 */
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Text.h"
#include "intake/LinkKey.h"
#include "model/plain/CloudBackupRules.h"
#include "model/plain/SyncStatusWords.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncJoin.h"
#include "sync/SyncReplica.h"
#include "UI/Settings/plain/SyncSettingsRules.h"
#include "UI/Sidebar/BackupButton.h"

#include "kit/design/TextStyle.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

using Mark = SyncStatusWords::Mark;
using Problem = SyncProblem::Kind;
using Need = CloudBackupRules::Need;

// A fixed "now", so that wording such as "1 minute ago" doesn't depend on when the checks run.
constexpr double kNow = 2'000'000'000;
const char* const kAccount = "designer@example.com";

// Saw the last change 60 seconds before kNow, which the table below expects as "1 minute ago".
const SyncFacts::OtherMac kStandardOther{"MacBook Air", "", kNow - 60, kNow};

// By default sync is on, not paused and without a problem, and one other computer has joined. An
// explicit empty list for `others` means nobody has.
SyncFacts factsOf(SyncCloud cloud, std::int64_t waiting, std::optional<SyncProblem> problem = {}, bool paused = false,
                  std::vector<SyncFacts::OtherMac> others = {kStandardOther}) {
    SyncFacts facts;
    facts.cloud = std::move(cloud);
    facts.on = true;
    facts.paused = paused;
    facts.waiting = waiting;
    facts.problem = std::move(problem);
    facts.others = std::move(others);
    return facts;
}
SyncCloud drive() { return SyncCloud::googleDrive(kAccount); }
SyncProblem problem(Problem kind) { return {kind, {}}; }
SyncStatusWords wordsOf(const SyncFacts& facts) { return SyncStatusWords::make(facts, kNow); }

// Google Drive's words as an iCloud Drive folder's: the sync folder, named as no place of its own.
std::string replaced(std::string text) {
    // The longer phrase has to go first. "The sync folder is gone from Google Drive." becomes "The
    // sync folder is gone."; the general replacement alone would leave "gone from the sync
    // folder".
    text = replacingAll(text, " from Google Drive", "");
    return startingSentence(replacingAll(text, "Google Drive", "the sync folder"));
}

// Four changes wait in both cases, so the cloud is the only difference. Google's words are
// rewritten and compared with iCloud's. For the button only its presence and its action count,
// because its text may differ, as "Open Google Drive" and "Show Folder" do.
bool cloudsAgree(std::optional<SyncProblem> problem) {
    const SyncStatusWords google = wordsOf(factsOf(drive(), 4, problem));
    const SyncStatusWords iCloud = wordsOf(factsOf(SyncCloud::iCloud(), 4, problem));
    if (google.mark != iCloud.mark || google.action != iCloud.action) return false;
    if (replaced(google.title) != iCloud.title) return false;
    if (google.detail.has_value() != iCloud.detail.has_value()) return false;
    if (google.detail && replaced(*google.detail) != *iCloud.detail) return false;
    return google.actionTitle.has_value() == iCloud.actionTitle.has_value();
}

// The system face as the card draws it.
TextStyle systemFont(double size, TextStyle::Weight weight) {
    TextStyle style;
    style.size = size;
    style.weight = weight;
    return style;
}
double widthOf(const TextStyle& style, const std::string& text) { return style.width(QString::fromStdString(text)); }

void statusTable() {
    // One situation with the exact words it must give. An empty detail or button means that there
    // must be none, not that it goes unchecked.
    struct Case {
        const char* name;
        SyncFacts facts;
        Mark mark;
        const char* title;
        std::optional<std::string> detail;
        std::optional<std::string> button;
    };
    SyncFacts off = factsOf(drive(), 0);
    off.on = false;
    // The waiting counts include a 1, so both "1 change is" and the plural "changes are" are
    // covered.
    const std::vector<Case> cases = {
        {"off", off, Mark::off, "Sync is off", "This library is only on this computer.", {}},
        {"in sync", factsOf(drive(), 0), Mark::inSync, "In sync", "MacBook Air saw your last change 1 minute ago", {}},
        {"alone",
         factsOf(drive(), 0, {}, false, {}),
         Mark::inSync,
         "In sync",
         "No other computer has joined this library yet.",
         {}},
        {"sending", factsOf(drive(), 3), Mark::sending, "Sending 3 changes", {}, {}},
        {"closed", factsOf(drive(), 12, problem(Problem::cloudClosed)), Mark::waiting, "Google Drive is closed",
         "12 changes are waiting on this computer.", "Open Google Drive"},
        {"offline",
         factsOf(SyncCloud::iCloud(), 1, problem(Problem::offline)),
         Mark::waiting,
         "The sync folder is offline",
         "1 change is waiting on this computer.",
         {}},
        {"paused", factsOf(drive(), 2, {}, true), Mark::waiting, "Sync is paused",
         "2 changes are waiting on this computer.", "Resume Sync"},
        {"signed out", factsOf(drive(), 5, problem(Problem::signedOut)), Mark::attention, "Google Drive is signed out",
         "5 changes are waiting on this computer.", "Open Google Drive"},
        {"full", factsOf(SyncCloud::iCloud(), 5, SyncProblem::full(std::nullopt)), Mark::attention,
         "The sync folder is full", "5 changes are waiting on this computer.", "Show Folder"},
        {"mirror", factsOf(drive(), 0, problem(Problem::mirror)), Mark::attention,
         "Google Drive is set to Mirror files", "Switch it to Stream files to sync.", "Open Google Drive"},
        {"folder gone", factsOf(drive(), 0, problem(Problem::folderGone)), Mark::attention, "Sync is paused",
         "The sync folder is gone from Google Drive.", "Choose what to do"},
        {"newer Roza", factsOf(drive(), 0, problem(Problem::needsUpdate)), Mark::attention,
         "Update Roza to keep syncing", "Another computer has a newer Roza.", "Check for Updates"},
    };
    std::vector<SyncStatusWords> made;
    for (const Case& c : cases) made.push_back(wordsOf(c.facts));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const SyncStatusWords& words = made[i];
        // The label is made from the words that came out, not the expected ones, so a failing line
        // shows what the card would have said.
        std::string label = std::string("sync status ") + c.name + ": " + words.title;
        if (words.detail) label += " · " + *words.detail;
        if (words.actionTitle) label += " [" + *words.actionTitle + "]";
        check(label, words.mark == c.mark && words.title == c.title && words.detail == c.detail &&
                         words.actionTitle == c.button);
    }
}

void statusCardChecks() {
    statusTable();

    // Each case holds several states at once, so only their ranking decides. Signed out, paused
    // and 3 waiting must ask for attention; closed and paused must say paused; closed with 3
    // waiting must say waiting, not sending.
    bool ranked = wordsOf(factsOf(drive(), 3, problem(Problem::signedOut), true)).mark == Mark::attention;
    ranked = ranked && wordsOf(factsOf(drive(), 3, problem(Problem::cloudClosed), true)).title == "Sync is paused";
    ranked = ranked && wordsOf(factsOf(drive(), 3, problem(Problem::cloudClosed))).mark == Mark::waiting;
    check("sync status: a problem only the person can fix outranks a pause, which outranks waiting, which outranks "
          "sending",
          ranked);

    // The computer that saw the change 120 seconds ago stands second in the list, behind one from
    // an hour ago, so simply taking the first would give the wrong name.
    const SyncFacts two =
        factsOf(drive(), 0, {}, false, {{"MacBook Air", "", kNow - 3600, kNow}, {"Mac Studio", "", kNow - 120, kNow}});
    check("sync status: in sync names the Mac that most recently saw the last change",
          wordsOf(two).detail == "Mac Studio saw your last change 2 minutes ago");

    // The empty entry is the case without any problem. Mirror and notInstalled are not compared
    // between the clouds; they join the list further down, where widths are measured.
    const std::vector<std::optional<SyncProblem>> problems = {std::nullopt,
                                                              problem(Problem::cloudClosed),
                                                              problem(Problem::offline),
                                                              problem(Problem::signedOut),
                                                              SyncProblem::full(std::nullopt),
                                                              problem(Problem::folderGone),
                                                              problem(Problem::needsUpdate)};
    // Once one problem differs, the rest are skipped, so a later match can't hide it.
    bool agree = true;
    for (const std::optional<SyncProblem>& p : problems)
        if (agree) agree = cloudsAgree(p);
    check("sync status: both clouds say the same, but for the cloud's name and its button", agree);

    // The card's one line is what its status rows give their words at the card's widest, which it
    // grows to (244 points: the 300 of the card less its margins, the row's sides and its glyph).
    // "10,404 changes are waiting on this computer." takes 236.6 of them in the program's face, so the
    // limits are 244 and twice it, 488, not a Mac card's 236 and 472: this computer's words are longer,
    // and the card is measured as it is drawn here.
    const double line = BackupButton::statusWordsWidth();
    // Drops the fraction for the label only. The comparisons use the full widths, so a failing
    // line can show the same whole number twice.
    const auto whole = [](double width) { return std::to_string(static_cast<long long>(width)); };
    const TextStyle titleFont = systemFont(13, TextStyle::Weight::medium);
    const TextStyle lineFont = systemFont(11, TextStyle::Weight::regular);
    // A long computer name, last seen 432,000 seconds ago, which is five days.
    const SyncFacts::OtherMac oskel{"Oskel's MacBook Pro", "", kNow - 432000, kNow};
    std::vector<std::optional<SyncProblem>> all = problems;
    all.push_back(problem(Problem::mirror));
    all.push_back(problem(Problem::notInstalled));
    double widest = 0;
    std::string widestText;
    const auto measure = [&](const TextStyle& font, const std::string& text) {
        // Remembers the text along with its width, so the check can name the line that comes
        // closest to the limit or passes it.
        if (const double width = widthOf(font, text); width > widest) widest = width, widestText = text;
    };
    // Nine entries, two clouds and three states make 54 cards. In each of them something is
    // waiting, so the longer "saw your last change" sentence doesn't come up here; it may take two
    // lines and is measured separately below.
    for (const std::optional<SyncProblem>& p : all)
        for (const SyncCloud& cloud : {drive(), SyncCloud::iCloud()})
            for (const auto& [waiting, paused] :
                 std::vector<std::pair<int, bool>>{{10404, false}, {10404, true}, {1, false}}) {
                // The title and the grey line are set in different fonts, so each is measured in
                // its own. A missing detail counts as empty text.
                const SyncStatusWords words = wordsOf(factsOf(cloud, waiting, p, paused, {oskel}));
                measure(titleFont, words.title);
                measure(lineFont, words.detail.value_or(""));
            }
    check("sync status: every title and grey line fits the card's one line (widest " +
              std::to_string(static_cast<long long>(widest)) + " of " + whole(line) + ": \"" + widestText + "\")",
          widest <= line);

    const std::string detail = wordsOf(factsOf(drive(), 0, {}, false, {oskel})).detail.value_or("");
    const double twoLines = widthOf(lineFont, detail);
    check("sync status: \"" + detail + "\" fits two lines of the card (" +
              std::to_string(static_cast<long long>(twoLines)) + " of " + whole(2 * line) + ")",
          twoLines <= 2 * line);

    // The sidebar button shows the more pressing of sync's need and backup's.
    struct Pair {
        Mark mark;
        std::optional<Need> backup;
        Need shown;
    };
    // Sync's mark is weighed as a backup need: attention as failed, sending as running, waiting as
    // waiting. Of the two the more pressing is shown, in the order failed, running, waiting,
    // backed up. So sync waiting beside a running backup shows running, and sync needing attention
    // shows failed even while a backup runs.
    const std::vector<Pair> pairs = {
        {Mark::inSync, std::nullopt, Need::backedUp},   {Mark::inSync, Need::off, Need::backedUp},
        {Mark::inSync, Need::backedUp, Need::backedUp}, {Mark::inSync, Need::waiting, Need::waiting},
        {Mark::inSync, Need::running, Need::running},   {Mark::inSync, Need::failed, Need::failed},
        {Mark::sending, Need::backedUp, Need::running}, {Mark::waiting, Need::running, Need::running},
        {Mark::waiting, Need::backedUp, Need::waiting}, {Mark::attention, Need::running, Need::failed},
        {Mark::attention, Need::backedUp, Need::failed}};
    int wrong = 0;
    // Counts the mismatches instead of stopping at the first, so the label can say how many there
    // are.
    for (const Pair& pair : pairs) wrong += SyncRules::mergedNeed(pair.backup, pair.mark) != pair.shown ? 1 : 0;
    check("sync button: it shows the more pressing of sync and backup, in all " + std::to_string(pairs.size()) +
              " pairs (" + std::to_string(wrong) + " wrong)",
          wrong == 0);

    // The no-break space, which a line can't be broken at.
    const std::string nb = "\u00a0";
    const std::string kept = shortAgo(std::string("MacBook Air saw your last change 2 minutes ago")).value_or("");
    // Only the spaces inside "2 minutes ago" may change. The start of the sentence must keep its
    // ordinary spaces, or the card would have nowhere to wrap.
    bool oneLine = kept.ends_with("2" + nb + "minutes" + nb + "ago") && kept.starts_with("MacBook Air saw");
    if (oneLine) {
        const std::string alone = "No other computer has joined this library yet.";
        // A sentence that ends in no time must come back unchanged.
        oneLine = shortAgo(alone) == alone;
    }
    check("sync button: \"2 minutes ago\" stays on one line when the card wraps", oneLine);

    const std::string footnote = "Sync isn't a backup. Deletes sync too.";
    const double footWidth = widthOf(lineFont, footnote);
    check("sync button: the card's \"" + footnote + "\" fits one line (" +
              std::to_string(static_cast<long long>(footWidth)) + " of " + whole(line) + ")",
          footWidth <= line);
}

std::string wordsLine(const SyncStatusWords& words) { return words.title + " · " + words.detail.value_or(""); }

void folderStatusChecks() {
    // The random part of the name gives each run a folder of its own, so leftovers of an earlier
    // run can't affect this one.
    const fs::path root = Places::temporary() / ("roza-selftest-syncstatus-" + uuidString());
    SyncMailbox mailbox;
    // The mailbox lies under "cloud" and each engine's state file in a folder beside it, so the
    // mailbox can be deleted later without touching either engine's state.
    mailbox.root = root / "cloud" / "Roza" / "Lib · 1";
    FolderSyncEngine a(mailbox, "A", "MacBook Air", root / "A" / "engine.json");
    FolderSyncEngine b(mailbox, "B", "Mac Studio", root / "B" / "engine.json");
    quietly([&] { a.loadState(); });
    quietly([&] { b.loadState(); });
    // Only A sets the mailbox up; B uses the same one as it finds it.
    quietly([&] { a.setUp(); });
    // Takes the steps of recording a change one by one: author it, apply it to A's own replica,
    // queue it in the outbox, save the state and only then post. Saving before posting means the
    // change is already on disk if the post fails.
    const SyncChange change = a.author.make(SyncTarget{SyncTarget::Kind::item, "i"},
                                            SyncOp{SyncOp::Create{SyncFields{{"title", SyncValue::text("Poster")}}}},
                                            wallMillis(), bootMillis());
    a.applyChanges(change);
    a.outbox.push_back(change);
    quietly([&] { a.saveState(); });
    quietly([&] { a.postChanges(); });
    // Reads A's facts and the clock afresh on each call, so each use below describes the state at
    // that moment.
    const auto words = [&] {
        return SyncStatusWords::make(a.facts(SyncCloud::iCloud(), Places::home()), wallSeconds());
    };

    // A's change is posted by now, but nobody else has joined who could confirm it, so the words
    // must be "In sync" and not "Sending".
    SyncStatusWords now = words();
    check("sync status from the folder engine: before another Mac joins, " + wordsLine(now),
          now.mark == Mark::inSync && now.detail == "No other computer has joined this library yet.");
    // B posts without having read anything. A then learns that B exists but not that B has its
    // change, so one change still counts as on its way.
    quietly([&] { b.postChanges(); });
    quietly([&] { a.readOthers(); });
    now = words();
    check("sync status from the folder engine: a Mac that hasn't read it yet: " + now.title,
          now.title == "Sending 1 change");
    // The order matters: B has to read the change before A reads B's side. The other way round, A
    // would find no confirmation and still say "Sending 1 change".
    quietly([&] { b.readOthers(); });
    quietly([&] { a.readOthers(); });
    now = words();
    check("sync status from the folder engine: once it has: " + wordsLine(now),
          now.mark == Mark::inSync && now.detail == "Mac Studio saw your last change just now");
    // Only the mailbox goes. A does no reading or posting afterwards, so facts() has to notice the
    // missing folder by itself.
    removeQuietly(mailbox.root);
    now = words();
    check("sync status from the folder engine: the sync folder deleted: " + wordsLine(now),
          now.mark == Mark::attention && now.title == "Sync is paused");
    removeQuietly(root);
}

// The first library's n-th item: every fifth a link on a board of links, the others pictures, on
// Posters when even, tagged red when divisible by 3.
SyncJoin::LocalItem joinItem(int n) {
    SyncJoin::LocalItem item;
    const std::string number = std::to_string(n);
    // Tested first, so multiples of five are links whatever else divides them: 10 is not on
    // Posters and 15 is not tagged red. 0 is a link too, which makes 4 links and 16 pictures among
    // the first 20.
    if (n % 5 == 0) {
        item.id = "link-" + number;
        item.title = "Site " + number;
        // Stored in normalised form, as joinLink() does, so that two spellings of one address can
        // match.
        item.address = normalisedLinkKey("https://site" + number + ".example.com/page");
        item.board = "Links";
    } else {
        item.id = "pic-" + number;
        item.title = "Picture " + number;
        item.fingerprint = "fp" + number;
        if (n % 2 == 0) item.board = "Posters";
        if (n % 3 == 0) item.tags = {"red"};
    }
    return item;
}

// An item with no fingerprint is a note, since nothing here sets an address either.
SyncJoin::LocalItem joinPicture(std::string id, std::string title, std::optional<std::string> fingerprint,
                                std::optional<std::string> board = {}, std::vector<std::string> tags = {}) {
    SyncJoin::LocalItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.fingerprint = std::move(fingerprint);
    item.board = std::move(board);
    item.tags = std::move(tags);
    return item;
}

SyncJoin::LocalItem joinLink(std::string id, std::string title, std::string address) {
    SyncJoin::LocalItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.address = normalisedLinkKey(address);
    return item;
}

// A join's author: incarnation 1, counter 0, an empty clock.
SyncAuthor joinAuthor(const std::string& mac) { return SyncAuthor(mac, 1); }

void applyAll(SyncReplica& replica, const std::vector<SyncChange>& changes) {
    for (const SyncChange& change : changes) replica.apply(change);
}

// The items of `plan` added by `mac` to `replica` over its current view, at `at` milliseconds.
void addPlanned(SyncReplica& replica, const SyncJoin::Plan& plan, const std::string& mac, std::int64_t at,
                const SyncJoin::KnownIDs& known = {}) {
    // The view is taken once, before any change is applied, so the whole plan is laid over the
    // library as it stood.
    const SyncView view = replica.view();
    // Each call starts a fresh author at counter 0. A second call on the same replica therefore
    // needs another machine name, or its change ids would repeat ones the replica has already
    // seen.
    SyncAuthor author = joinAuthor(mac);
    applyAll(replica, SyncJoin::plannedChanges(plan, view.items, view.boards, view.tags, known, author, at, at));
}

// A reason that left nothing out has no entry in the map, and counts as 0.
std::int64_t countOf(const SyncJoin::Plan& plan, std::string_view reason) {
    const auto found = plan.leftOut.find(std::string(reason));
    return found == plan.leftOut.end() ? 0 : found->second;
}

// Keeps the plan's order, so the comparison below also fixes the order in which items are added.
std::string joinedIDs(const std::vector<std::reference_wrapper<const SyncJoin::LocalItem>>& items) {
    std::string out;
    for (const SyncJoin::LocalItem& item : items) out += (out.empty() ? "" : ", ") + item.id;
    return out;
}

void syncJoinChecks() {
    const fs::path root = Places::temporary() / ("roza-selftest-syncjoin-" + uuidString());
    {
        std::error_code error;
        // "Inspiration" has to exist on disk so that newFolder() must step aside to "Inspiration
        // 2". "Moodboards" is free and keeps its name.
        fs::create_directories(root / "Inspiration", error);
    }
    bool freeFolders = SyncJoin::newFolder("Inspiration", root).filename() == "Inspiration 2";
    freeFolders = freeFolders && SyncJoin::newFolder("Moodboards", root).filename() == "Moodboards";
    check("sync join: joining makes a new library, never one that is there", freeFolders);

    std::vector<SyncJoin::LocalItem> first;
    for (int n = 0; n < 20; ++n) first.push_back(joinItem(n));
    SyncReplica r1;
    addPlanned(r1, SyncJoin::plan(first, {}), "mA0000", 1000);
    const SyncView v1 = r1.view();
    // The 20 items name two boards between them, Links and Posters.
    check("sync join: the first Mac's library becomes the synced one, whole (" + std::to_string(v1.items.size()) +
              " items, " + std::to_string(v1.boards.size()) + " boards)",
          v1.items.size() == 20 && v1.boards.size() == 2);

    const SyncJoin::Plan again = SyncJoin::plan(first, v1.items);
    const std::int64_t alreadySynced = countOf(again, SyncJoin::kAlreadySynced);
    check("sync join: adding the same library on the other Mac adds 0 (" + std::to_string(alreadySynced) +
              " already synced)",
          again.add.empty() && alreadySynced == 20);

    // The same 20 items and six more, each a case of its own. 26 go in: 3 are added, 21 are
    // already synced, 1 is a copy and 1 is in the trash.
    std::vector<SyncJoin::LocalItem> second = first;
    // "posters" and "Red" differ from the synced names only in case, so they must join the
    // existing board and tag. "blue" is new.
    second.push_back(joinPicture("pic-new", "New picture", "fp-new", "posters", {"Red", "blue"}));
    // Shares its fingerprint with the picture just above, which is not in the synced library yet.
    // The plan must therefore also compare its own additions with each other.
    second.push_back(joinPicture("pic-new-copy", "New picture copy", "fp-new"));
    second.push_back(joinLink("link-new", "New site", "https://new.example.com/page"));
    // Capitals in the host and the "#top" at the end must not matter: this is link-0's page again,
    // and brings the already synced count from 20 to 21.
    second.push_back(joinLink("link-again", "Site 0 again", "https://SITE0.EXAMPLE.COM/page#top"));
    SyncJoin::LocalItem gone = joinPicture("pic-trash", "Gone", "fp-trash");
    gone.inTrash = true;
    second.push_back(gone);
    // Uses the id of a synced picture but has another fingerprint, so it is a different picture:
    // it must be added, and can't keep that id.
    second.push_back(joinPicture("pic-1", "Not the same picture", "fp-other"));
    const SyncJoin::Plan lacking = SyncJoin::plan(second, v1.items);
    const std::map<std::string, std::int64_t> expectedCounts{{std::string(SyncJoin::kAlreadySynced), 21},
                                                             {std::string(SyncJoin::kCopyOfOneAdded), 1},
                                                             {std::string(SyncJoin::kInTrash), 1}};
    check("sync join: only what the synced library lacks is added (" + joinedIDs(lacking.add) + ")",
          joinedIDs(lacking.add) == "pic-new, link-new, pic-1" && lacking.leftOut == expectedCounts);

    // Works on a copy, so r1 and its view v1 remain as the state before the join.
    SyncReplica r2 = r1;
    addPlanned(r2, lacking, "mB0000", 2000);
    const SyncView v2 = r2.view();
    std::map<std::string, int> fingerprints;
    // Links have no fingerprint and are passed over here; the total of 23, 20 and 3 new, would
    // give away a doubled one.
    for (const auto& [id, item] : v2.items)
        if (auto fingerprint = item.fingerprint()) ++fingerprints[*fingerprint];
    bool eachOnce = true;
    for (const auto& [fingerprint, count] : fingerprints) eachOnce = eachOnce && count == 1;
    check("sync join: 0 duplicates after adding: every picture once, every link once",
          v2.items.size() == 23 && eachOnce && SyncView::fingerprintGroups(v2.items).empty());

    bool unchanged = true;
    // Compares whole items, not just ids, so a changed title, board or tag on a synced item fails
    // as well.
    for (const auto& [id, item] : v1.items) {
        const auto found = v2.items.find(id);
        unchanged = unchanged && found != v2.items.end() && found->second == item;
    }
    check("sync join: adding only adds: every synced item is as it was", unchanged);

    const auto newPicture = v2.items.find("pic-new");
    check("sync join: boards and tags are matched by name, any case (no second Posters, no second red)",
          v2.boards.size() == 2 && v2.tags.size() == 2 && newPicture != v2.items.end() &&
              newPicture->second.tags == std::set<std::string, CanonicalLess>{"red", "blue"});

    // The new id is the old one with the joining machine's name behind it. The picture that had
    // the id first keeps it, along with its fingerprint fp1.
    const auto renamed = v2.items.find("pic-1-mB0000");
    const auto kept = v2.items.find("pic-1");
    check("sync join: an item whose id the synced library already uses gets an id of its own",
          renamed != v2.items.end() && renamed->second.fingerprint() == "fp-other" && kept != v2.items.end() &&
              kept->second.fingerprint() == "fp1");

    // With neither fingerprint nor address there is only the id to go by, so planning the same two
    // notes again must add nothing.
    const std::vector<SyncJoin::LocalItem> notes{joinPicture("note-1", "A note", std::nullopt),
                                                 joinPicture("note-2", "Another", std::nullopt)};
    SyncReplica noted;
    addPlanned(noted, SyncJoin::plan(notes, {}), "mN0000", 1);
    const std::size_t notesAdded = SyncJoin::plan(notes, noted.view().items).add.size();
    check("sync join: a note restored from a backup, with no picture or link, is known by its id (" +
              std::to_string(notesAdded) + " added)",
          notesAdded == 0);

    SyncReplica restored = r1;
    // mA0000 already made the first library's changes, with counters from 1 up. 999 lies beyond
    // them, so this is a new change and not a repeat of one the replica holds.
    restored.apply(SyncChange{ChangeID{"mA0000", 1, 999}, Stamp{5000, 0, "mA0000"},
                              SyncTarget{SyncTarget::Kind::item, "pic-2"}, SyncOp{SyncOp::Forget{}}});
    const SyncJoin::Plan comeBack = SyncJoin::plan({joinItem(2)}, restored.view().items);
    addPlanned(restored, comeBack, "mR0000", 6000, SyncJoin::knownIDs(restored.entities));
    const SyncView afterRestore = restored.view();
    const auto back = afterRestore.items.find("pic-2-mR0000");
    check("sync join: a picture deleted forever comes back from a backup under a new id, never lost to its old one",
          comeBack.add.size() == 1 && !afterRestore.items.count("pic-2") && back != afterRestore.items.end() &&
              back->second.fingerprint() == "fp2");

    std::vector<SyncJoin::LocalItem> many;
    many.reserve(10404);
    // Titles are empty and fingerprints all differ, so each item has to be matched by its own
    // fingerprint.
    for (int j = 0; j < 10404; ++j) many.push_back(joinPicture("i" + std::to_string(j), "", "f" + std::to_string(j)));
    SyncReplica big;
    addPlanned(big, SyncJoin::plan(many, {}), "mC0000", 1);
    const SyncView bigView = big.view();
    // The clock starts only after the library is built and its view is made, so the 5-second limit
    // covers the second plan alone.
    const OwnTime took;
    const SyncJoin::Plan same = SyncJoin::plan(many, bigView.items);
    const double seconds = took.seconds();
    char label[128];
    std::snprintf(label, sizeof label,
                  "sync join: the same 10,404-item library on both Macs adds 0, worked out in %.2f s", seconds);
    check(label, seconds < 5 && same.add.empty());

    removeQuietly(root);
}

} // namespace

void syncStatus() {
    statusCardChecks();
    folderStatusChecks();
    syncJoinChecks();
}

} // namespace roza::SelfTest
