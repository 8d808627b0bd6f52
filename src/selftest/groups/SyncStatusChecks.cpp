#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Text.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/FolderSyncEngine.h"
#include "UI/Model/plain/CloudBackupRules.h"
#include "UI/Model/plain/SyncStatusWords.h"

#include "design/TextStyle.h"

#include <QString>

#include <cmath>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

using Mark = SyncStatusWords::Mark;
using Problem = SyncProblem::Kind;
using Need = CloudBackupRules::Need;

constexpr double kNow = 2'000'000'000;
const char* const kAccount = "designer@example.com";

const SyncFacts::OtherMac kStandardOther{"MacBook Air", "", kNow - 60, kNow};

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

std::string replaced(std::string text) {
    text = replacingAll(text, "Google Drive", "iCloud");
    return replacingAll(text, "Open iCloud", "Open iCloud Settings");
}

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
         "iCloud is offline",
         "1 change is waiting on this computer.",
         {}},
        {"paused", factsOf(drive(), 2, {}, true), Mark::waiting, "Sync is paused",
         "2 changes are waiting on this computer.", "Resume Sync"},
        {"signed out", factsOf(drive(), 5, problem(Problem::signedOut)), Mark::attention, "Google Drive is signed out",
         "5 changes are waiting on this computer.", "Open Google Drive"},
        {"full", factsOf(SyncCloud::iCloud(), 5, SyncProblem::full(std::nullopt)), Mark::attention, "iCloud is full",
         "5 changes are waiting on this computer.", "Open iCloud Settings"},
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
        std::string label = std::string("sync status ") + c.name + ": " + words.title;
        if (words.detail) label += " · " + *words.detail;
        if (words.actionTitle) label += " [" + *words.actionTitle + "]";
        check(label, words.mark == c.mark && words.title == c.title && words.detail == c.detail &&
                         words.actionTitle == c.button);
    }
}

void statusCardChecks() {
    statusTable();

    bool ranked = wordsOf(factsOf(drive(), 3, problem(Problem::signedOut), true)).mark == Mark::attention;
    ranked = ranked && wordsOf(factsOf(drive(), 3, problem(Problem::cloudClosed), true)).title == "Sync is paused";
    ranked = ranked && wordsOf(factsOf(drive(), 3, problem(Problem::cloudClosed))).mark == Mark::waiting;
    check("sync status: a problem only the person can fix outranks a pause, which outranks waiting, which outranks "
          "sending",
          ranked);

    const SyncFacts two =
        factsOf(drive(), 0, {}, false, {{"MacBook Air", "", kNow - 3600, kNow}, {"Mac Studio", "", kNow - 120, kNow}});
    check("sync status: in sync names the Mac that most recently saw the last change",
          wordsOf(two).detail == "Mac Studio saw your last change 2 minutes ago");

    const std::vector<std::optional<SyncProblem>> problems = {std::nullopt,
                                                              problem(Problem::cloudClosed),
                                                              problem(Problem::offline),
                                                              problem(Problem::signedOut),
                                                              SyncProblem::full(std::nullopt),
                                                              problem(Problem::folderGone),
                                                              problem(Problem::needsUpdate)};
    bool agree = true;
    for (const std::optional<SyncProblem>& p : problems)
        if (agree) agree = cloudsAgree(p);
    check("sync status: both clouds say the same, but for the cloud's name and its button", agree);

    const TextStyle titleFont = systemFont(13, TextStyle::Weight::medium);
    const TextStyle lineFont = systemFont(11, TextStyle::Weight::regular);
    const SyncFacts::OtherMac oskel{"Oskel's MacBook Pro", "", kNow - 432000, kNow};
    std::vector<std::optional<SyncProblem>> all = problems;
    all.push_back(problem(Problem::mirror));
    all.push_back(problem(Problem::notInstalled));
    double widest = 0;
    std::string widestText;
    const auto measure = [&](const TextStyle& font, const std::string& text) {
        if (const double width = widthOf(font, text); width > widest) widest = width, widestText = text;
    };
    for (const std::optional<SyncProblem>& p : all)
        for (const SyncCloud& cloud : {drive(), SyncCloud::iCloud()})
            for (const auto& [waiting, paused] :
                 std::vector<std::pair<int, bool>>{{10404, false}, {10404, true}, {1, false}}) {
                const SyncStatusWords words = wordsOf(factsOf(cloud, waiting, p, paused, {oskel}));
                measure(titleFont, words.title);
                measure(lineFont, words.detail.value_or(""));
            }
    check("sync status: every title and grey line fits the card's one line (widest " +
              std::to_string(static_cast<long long>(widest)) + " of 236: \"" + widestText + "\")",
          widest <= 236);

    const std::string detail = wordsOf(factsOf(drive(), 0, {}, false, {oskel})).detail.value_or("");
    const double twoLines = widthOf(lineFont, detail);
    check("sync status: \"" + detail + "\" fits two lines of the card (" +
              std::to_string(static_cast<long long>(twoLines)) + " of 472)",
          twoLines <= 472);

    // The sidebar button shows the more pressing of sync's need and backup's.
    const auto syncNeed = [](Mark mark) {
        switch (mark) {
        case Mark::sending:
            return Need::running;
        case Mark::waiting:
            return Need::waiting;
        case Mark::attention:
            return Need::failed;
        case Mark::inSync:
        case Mark::off:
            break;
        }
        return Need::backedUp;
    };
    const auto shown = [&](Mark mark, std::optional<Need> backup) {
        const Need sync = syncNeed(mark);
        return backup ? std::max(sync, *backup) : sync;
    };
    struct Pair {
        Mark mark;
        std::optional<Need> backup;
        Need shown;
    };
    const std::vector<Pair> pairs = {
        {Mark::inSync, std::nullopt, Need::backedUp},   {Mark::inSync, Need::off, Need::backedUp},
        {Mark::inSync, Need::backedUp, Need::backedUp}, {Mark::inSync, Need::waiting, Need::waiting},
        {Mark::inSync, Need::running, Need::running},   {Mark::inSync, Need::failed, Need::failed},
        {Mark::sending, Need::backedUp, Need::running}, {Mark::waiting, Need::running, Need::running},
        {Mark::waiting, Need::backedUp, Need::waiting}, {Mark::attention, Need::running, Need::failed},
        {Mark::attention, Need::backedUp, Need::failed}};
    int wrong = 0;
    for (const Pair& pair : pairs) wrong += shown(pair.mark, pair.backup) != pair.shown ? 1 : 0;
    check("sync button: it shows the more pressing of sync and backup, in all " + std::to_string(pairs.size()) +
              " pairs (" + std::to_string(wrong) + " wrong)",
          wrong == 0);

    const std::string nb = "\u00a0";
    const std::string kept = shortAgo(std::string("MacBook Air saw your last change 2 minutes ago")).value_or("");
    bool oneLine = kept.ends_with("2" + nb + "minutes" + nb + "ago") && kept.starts_with("MacBook Air saw");
    if (oneLine) {
        const std::string alone = "No other computer has joined this library yet.";
        oneLine = shortAgo(alone) == alone;
    }
    check("sync button: \"2 minutes ago\" stays on one line when the card wraps", oneLine);

    const std::string footnote = "Sync isn't a backup. Deletes sync too.";
    const double footWidth = widthOf(lineFont, footnote);
    check("sync button: the card's \"" + footnote + "\" fits one line (" +
              std::to_string(static_cast<long long>(footWidth)) + " of 236)",
          footWidth <= 236);
}

std::string wordsLine(const SyncStatusWords& words) { return words.title + " · " + words.detail.value_or(""); }

template <class Call> void attempt(Call&& call) {
    try {
        call();
    } catch (const std::exception&) {
    }
}

void folderStatusChecks() {
    const fs::path root = fs::temp_directory_path() / ("roza-selftest-syncstatus-" + uuidString());
    SyncMailbox mailbox;
    mailbox.root = root / "cloud" / "Roza" / "Lib · 1";
    FolderSyncEngine a(mailbox, "A", "MacBook Air", root / "A" / "engine.json");
    FolderSyncEngine b(mailbox, "B", "Mac Studio", root / "B" / "engine.json");
    attempt([&] { a.loadState(); });
    attempt([&] { b.loadState(); });
    attempt([&] { a.setUp(); });
    const SyncChange change = a.author.make(SyncTarget{SyncTarget::Kind::item, "i"},
                                            SyncOp{SyncOp::Create{SyncFields{{"title", SyncValue::text("Poster")}}}},
                                            wallMillis(), bootMillis());
    a.applyChanges(change);
    a.outbox.push_back(change);
    attempt([&] { a.saveState(); });
    attempt([&] { a.postChanges(); });
    const auto words = [&] {
        return SyncStatusWords::make(a.facts(SyncCloud::iCloud(), Places::home()), wallSeconds());
    };

    SyncStatusWords now = words();
    check("sync status from the folder engine: before another Mac joins, " + wordsLine(now),
          now.mark == Mark::inSync && now.detail == "No other computer has joined this library yet.");
    attempt([&] { b.postChanges(); });
    attempt([&] { a.readOthers(); });
    now = words();
    check("sync status from the folder engine: a Mac that hasn't read it yet: " + now.title,
          now.title == "Sending 1 change");
    attempt([&] { b.readOthers(); });
    attempt([&] { a.readOthers(); });
    now = words();
    check("sync status from the folder engine: once it has: " + wordsLine(now),
          now.mark == Mark::inSync && now.detail == "Mac Studio saw your last change just now");
    removeQuietly(mailbox.root);
    now = words();
    check("sync status from the folder engine: the sync folder deleted: " + wordsLine(now),
          now.mark == Mark::attention && now.title == "Sync is paused");
    removeQuietly(root);
}

} // namespace

void syncStatus() {
    statusCardChecks();
    folderStatusChecks();
}

} // namespace roza::SelfTest
