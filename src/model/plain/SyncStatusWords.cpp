/*
 * Picks the one status to show by testing the facts in order of urgency and returning at the first
 * match. The order of the tests is therefore the rule: moving one changes which state hides
 * another. Counts and times are worded on the way, and shortAgo() afterwards keeps the end of such
 * a line together when it wraps.
 */
#include "model/plain/SyncStatusWords.h"

#include "base/Text.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudPlace.h"

#include <vector>

namespace roza {

namespace {

using Mark = SyncStatusWords::Mark;
using Action = SyncStatusWords::Action;
using Problem = SyncProblem::Kind;

// The other computer named under "In sync": the latest to read everything, else the latest heard
// from; the first in order on equal times.
std::optional<std::string> lastSeenLine(const std::vector<SyncFacts::OtherMac>& others, double now) {
    // Takes a pointer to a member, so one search serves both times. Computers without that time
    // are passed over, and null comes back when none has it. The strict comparison is what keeps
    // the first on a tie.
    const auto latest = [&](auto time) -> const SyncFacts::OtherMac* {
        const SyncFacts::OtherMac* best = nullptr;
        for (const SyncFacts::OtherMac& other : others)
            if ((other.*time) && (!best || *(other.*time) > *(best->*time))) best = &other;
        return best;
    };
    // Any computer that has seen the last change wins over one merely heard from, even if the
    // latter's time is more recent.
    if (const SyncFacts::OtherMac* saw = latest(&SyncFacts::OtherMac::sawLatest))
        return saw->name + " saw your last change " + CloudBackupRules::agoText(*saw->sawLatest, now);
    if (const SyncFacts::OtherMac* heard = latest(&SyncFacts::OtherMac::lastHeard))
        return heard->name + " was last here " + CloudBackupRules::agoText(*heard->lastHeard, now);
    // With neither time known, the status shows its title without a detail line.
    return std::nullopt;
}

} // namespace

SyncStatusWords SyncStatusWords::make(const SyncFacts& facts, double now, const std::string& locale) {
    const std::string service = facts.cloud.serviceName();
    // A title may begin with the service: "the sync folder" then begins with a capital.
    const std::string startingService = startingSentence(service);
    // A folder's place opens in the file manager, an iCloud Drive folder's too.
    const std::string openTitle =
        facts.cloud.kind == SyncCloud::Kind::googleDrive ? "Open Google Drive" : "Show Folder";
    // A place is named by its service or app; the sync folder itself is not.
    const bool named = service != kICloudWord;
    // Grouping a count asks the locale, so the line is made only where it is shown.
    const auto waitingLine = [&] {
        return facts.waiting == 1 ? std::string("1 change is waiting on this computer.")
                                  : groupedWhole(facts.waiting, locale) + " changes are waiting on this computer.";
    };
    // Holds only the kind, so that is() is false for each kind when there is no problem.
    const std::optional<Problem> problem =
        facts.problem ? std::optional<Problem>(facts.problem->kind) : std::optional<Problem>();
    const auto is = [&](Problem kind) { return problem == kind; };

    // Comes before the problems, so a library with sync off never shows one.
    if (!facts.on) return {Mark::off, "Sync is off", "This library is only on this computer.", {}, {}};
    if (is(Problem::mirror))
        return {Mark::attention, "Google Drive is set to Mirror files", "Switch it to Stream files to sync.",
                Action::openCloud, openTitle};
    if (is(Problem::folderGone))
        return {Mark::attention, "Sync is paused",
                named ? "The sync folder is gone from " + service + "." : std::string("The sync folder is gone."),
                Action::chooseAfterFolderGone, "Choose what to do"};
    if (is(Problem::needsUpdate))
        return {Mark::attention, "Update Roza to keep syncing", "Another computer has a newer Roza.", Action::update,
                "Check for Updates"};
    // The waiting count replaces the advice when there is one: with 3 waiting, the detail is "3
    // changes are waiting on this computer."
    if (is(Problem::signedOut))
        return {Mark::attention, startingService + " is signed out",
                facts.waiting <= 0 ? std::string("Sign in to keep syncing.") : waitingLine(), Action::openCloud,
                openTitle};
    if (is(Problem::notInstalled))
        return {
            Mark::attention, "Google Drive isn't on this computer", "Install it and sign in to keep syncing.", {}, {}};
    // The problem's own text is the detail when nothing waits; reading it is sound here because
    // is() has just matched, so the problem is set.
    if (is(Problem::full))
        return {Mark::attention, startingService + " is full",
                facts.waiting <= 0 ? facts.problem->text : std::optional<std::string>(waitingLine()), Action::openCloud,
                openTitle};
    // Held deletes hide a pause, a closed or offline cloud and any transfer, but not the problems
    // above: 12 held while paused reads "Holding 12 deletes".
    if (facts.holding > 0)
        return {Mark::attention,
                "Holding " + groupedWhole(facts.holding, locale) + (facts.holding == 1 ? " delete" : " deletes"),
                "Made all at once on this computer.", Action::sendHeld, "Review"};
    // Tested before the closed and offline problems, so a paused library reads as paused even
    // while the cloud is offline.
    if (facts.paused)
        return {Mark::waiting, "Sync is paused",
                facts.waiting <= 0 ? std::string("Nothing is waiting.") : waitingLine(), Action::resume, "Resume Sync"};
    if (is(Problem::cloudClosed))
        return {Mark::waiting, startingService + " is closed", waitingLine(), Action::openCloud, openTitle};
    if (is(Problem::offline)) return {Mark::waiting, startingService + " is offline", waitingLine(), {}, {}};
    const auto progress = [&](const SyncFacts::Upload& upload) {
        return groupedWhole(upload.done, locale) + " of " + groupedWhole(upload.total, locale) + " pictures";
    };
    // When both transfers are under way, only the upload is shown.
    if (facts.upload) return {Mark::sending, "Uploading to " + service, progress(*facts.upload), {}, {}};
    if (facts.download) return {Mark::sending, "Downloading from " + service, progress(*facts.download), {}, {}};
    // Tested before the waiting count, so "Sending" appears only once another computer has joined.
    if (facts.others.empty())
        return {Mark::inSync, "In sync", "No other computer has joined this library yet.", {}, {}};
    if (facts.waiting >= 1)
        return {Mark::sending,
                facts.waiting == 1 ? "Sending 1 change" : "Sending " + groupedWhole(facts.waiting, locale) + " changes",
                {},
                {},
                {}};
    return {Mark::inSync, "In sync", lastSeenLine(facts.others, now), {}, {}};
}

// Splits the text at spaces and puts it together again with the last two spaces replaced. No text
// in gives no text out.
std::optional<std::string> shortAgo(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text->find(' ', start);
        // Two spaces in a row give an empty piece, which brings the second space back when the
        // pieces are joined.
        pieces.push_back(text->substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // More than three pieces also keeps the subtraction below from wrapping round and leaves at
    // least one ordinary space to break at.
    if (pieces.size() <= 3 || pieces.back() != "ago") return text;
    const std::string noBreak = "\u00a0";
    // "Ann saw your last change 2 hours ago" has 8 pieces, so 5 keep ordinary spaces and "2 hours
    // ago" is joined.
    const std::size_t kept = pieces.size() - 3;
    std::string joined;
    for (std::size_t i = 0; i < kept; ++i) joined += pieces[i] + " ";
    joined += pieces[kept] + noBreak + pieces[kept + 1] + noBreak + pieces[kept + 2];
    return joined;
}

} // namespace roza
