/*
 * Turns sync reports, backup places and kept preferences into plain values: phases, sentences and
 * menu rows. placesOf converts the backup places, withPicked appends the folders chosen by hand,
 * and folderOf leads from a chosen cloud back to its folder. Menu rows carry a position in the
 * list they were built from, so that list must stay unchanged until the choice is handled. Time,
 * locale and byte texts come in as arguments, which keeps the results repeatable. The named
 * samples at the end fill the same types with fixed values.
 */
#include "UI/Settings/plain/SyncSettingsRules.h"

#include "base/Text.h"
#include "library/ItemList.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudPlace.h"

#include <algorithm>
#include <limits>

namespace roza::SyncRules {

namespace {

// Written by placeTitle and stripped again by placesOf, so both must use the same bytes. If the
// backup places' titles stop starting with it, the whole title would be taken for the account.
constexpr std::string_view kGoogleTitle = "Google Drive \u00B7 ";

// The samples' computers are known by their names alone, as on the card.
SyncFacts::OtherMac sampleAir() { return {"MacBook Air", "", kSampleNow - 120, kSampleNow - 120}; }

// 432'000 seconds are five days, counted back from the samples' fixed clock, so the times shown do
// not drift with the real date.
SyncFacts::OtherMac samplePro() { return {"Oskel\u2019s MacBook Pro", "", std::nullopt, kSampleNow - 432'000}; }

// Begins with sync on and two other computers. Samples that need a pause, held deletes or no other
// computers change the returned facts afterwards.
SyncFacts sampleFacts(SyncCloud cloud, std::int64_t waiting, std::optional<SyncProblem> problem = std::nullopt) {
    SyncFacts facts;
    facts.cloud = std::move(cloud);
    facts.on = true;
    facts.waiting = waiting;
    facts.problem = std::move(problem);
    facts.others = {sampleAir(), samplePro()};
    return facts;
}

SyncMenuRow item(std::string title, SyncMenuRow::Choice choice, std::size_t index = 0) {
    SyncMenuRow row;
    row.title = std::move(title);
    row.choice = choice;
    row.index = index;
    return row;
}

// A separator, then "Choose a folder…": the end of the places and join menus.
void addChooseFolder(std::vector<SyncMenuRow>& rows) {
    SyncMenuRow line;
    line.kind = SyncMenuRow::Kind::separator;
    rows.push_back(line);
    rows.push_back(item(kChooseFolder, SyncMenuRow::Choice::chooseFolder));
}

// The choice is none as well as the row being greyed, so a handler that ignores `enabled` still
// finds nothing to do.
SyncMenuRow disabled(std::string title) {
    SyncMenuRow row = item(std::move(title), SyncMenuRow::Choice::none);
    row.enabled = false;
    return row;
}

} // namespace

std::string placeTitle(const SyncCloud& cloud) {
    switch (cloud.kind) {
    case SyncCloud::Kind::iCloud:
        return startingSentence(kICloudWord);
    case SyncCloud::Kind::googleDrive:
        return std::string(kGoogleTitle) + cloud.account;
    case SyncCloud::Kind::folder:
        break;
    }
    return cloud.name.empty() ? "The sync folder" : cloud.name;
}

// The upload is tested first, so a report that carries both transfers shows the upload. A paused
// report gives on(), as does a download with a problem; the status words have to tell those apart.
SyncPhase phaseFor(const SyncFacts& facts) {
    if (facts.upload && !facts.paused) return SyncPhase::uploading(*facts.upload);
    if (facts.download && !facts.paused && !facts.problem) return SyncPhase::downloading(*facts.download);
    return SyncPhase::on();
}

std::vector<SyncPlace> placesOf(const std::vector<CloudBackup::Place>& places) {
    std::vector<SyncPlace> found;
    for (const CloudBackup::Place& place : places) {
        if (place.kind == CloudBackup::Place::Kind::icloud) {
            found.emplace_back(SyncCloud::iCloud(), place.url);
        } else if (place.kind == CloudBackup::Place::Kind::google) {
            // The account is what the title holds after "Google Drive · ".
            const std::string account =
                place.title.rfind(kGoogleTitle, 0) == 0 ? place.title.substr(kGoogleTitle.size()) : place.title;
            // "Google Drive · kim" gives the account "kim". A title without the prefix is kept
            // whole instead of being cut at the wrong place.
            found.emplace_back(SyncCloud::googleDrive(account), place.url);
        } else {
            // The cloud itself carries the path too, so a folder place can be told from the fixed
            // services without the pair's second half.
            found.emplace_back(SyncCloud::inFolder(place.title, place.url.string()), place.url);
        }
    }
    return found;
}

// Each folder is resolved against the list as grown so far, not the one passed in. A folder picked
// twice therefore yields the place added the first time, and the search below skips it.
std::vector<SyncPlace> withPicked(std::vector<SyncPlace> places, const std::vector<std::filesystem::path>& picked) {
    for (const std::filesystem::path& folder : picked) {
        SyncPlace place = placeOfPicked(folder, places);
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(std::move(place));
    }
    return places;
}

SyncPlace placeOfPicked(const std::filesystem::path& folder, const std::vector<SyncPlace>& offered) {
    // Both sides are standardized before they are compared. The match returns the offered place
    // untouched, so a picked Google Drive folder keeps its service and account instead of becoming
    // a plain folder.
    const std::filesystem::path standard = CloudBackup::standardized(folder);
    for (const SyncPlace& place : offered)
        if (CloudBackup::standardized(place.second) == standard) return place;
    // A path such as "/" has no last component; the whole path then serves as the name, which
    // would otherwise be empty.
    const std::string name = standard.has_filename() ? standard.filename().string() : standard.string();
    return {SyncCloud::inFolder(name, standard.string()), standard};
}

// A value that is not an array, such as an absent preference, gives an empty list, so the first
// pick needs no special case.
std::vector<std::filesystem::path> pickedFolders(const JSONValue& kept) {
    std::vector<std::filesystem::path> folders;
    if (const JSONValue::Array* list = kept.arrayValue())
        for (const JSONValue& entry : *list)
            if (const std::string* path = entry.stringValue(); path && path->starts_with('/'))
                folders.emplace_back(*path);
    return folders;
}

// The list is rebuilt from what pickedFolders accepts, so entries it leaves out disappear with the
// next save. Older entries keep their spelling and their order; only the new one is stored
// standardized.
JSONValue keepPicked(const JSONValue& kept, const std::filesystem::path& folder) {
    const std::string standard = CloudBackup::standardized(folder).string();
    JSONValue::Array list;
    bool there = false;
    for (const std::filesystem::path& path : pickedFolders(kept)) {
        there = there || CloudBackup::standardized(path).string() == standard;
        list.push_back(JSONValue::string(path.string()));
    }
    if (!there) list.push_back(JSONValue::string(standard));
    return JSONValue::array(std::move(list));
}

std::vector<SyncCloud> cloudsOf(const std::vector<CloudBackup::Place>& places) {
    std::vector<SyncCloud> clouds;
    // The loop keeps the temporary list alive, so its clouds can be moved out. The order is that
    // of placesOf, so an index into one list fits the other.
    for (SyncPlace& place : placesOf(places)) clouds.push_back(std::move(place.first));
    return clouds;
}

// The first equal place wins. Nothing is returned when the cloud is no longer among the places, so
// callers must handle a chosen place that has gone.
std::optional<std::filesystem::path> folderOf(const std::vector<SyncPlace>& places, const SyncCloud& cloud) {
    for (const SyncPlace& place : places)
        if (place.first == cloud) return place.second;
    return std::nullopt;
}

bool offered(const std::optional<std::string>& environmentValue, const JSONValue& preference) {
    // The variable can only switch sync on: "0" or any other text falls through to the preference,
    // where a value that is not a boolean counts as false.
    if (environmentValue == std::optional<std::string>("1")) return true;
    return preference.boolValue().value_or(false);
}

std::int64_t addBytes(std::int64_t sum, std::uint64_t bytes) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // A negative sum would make `most - sum` overflow in the next line, so it is raised to 0
    // first.
    if (sum < 0) sum = 0;
    // Compared unsigned, so a size beyond the signed range saturates instead of turning negative
    // in the cast. With sum at most - 10, adding 9 gives most - 1, and adding 10 or more gives
    // most.
    if (bytes >= std::uint64_t(most - sum)) return most;
    return sum + std::int64_t(bytes);
}

SyncUploadSize uploadSize(const ItemList& items) {
    SyncUploadSize size;
    for (const LibraryItem& item : items) {
        // An item without a stored file has nothing to send, so it adds neither to the count nor
        // to the bytes.
        if (item.file.empty()) continue;
        ++size.pictures;
        size.bytes = addBytes(size.bytes, item.bytes);
    }
    return size;
}

SyncFacts factsOrOff(const std::optional<SyncFacts>& facts, const std::optional<SyncCloud>& cloud) {
    if (facts) return *facts;
    SyncFacts off;
    // With no report and no picked place the cloud is iCloud. Read it as a filler, not as the
    // user's choice; `cloud` tells whether a place was picked.
    off.cloud = cloud.value_or(SyncCloud::iCloud());
    return off;
}

std::string picturesText(std::int64_t pictures, const std::string& locale) {
    if (pictures == 1) return "1 picture";
    return groupedWhole(pictures, locale) + " pictures";
}

std::string offLine(const std::optional<SyncCloud>& cloud, const SyncUploadSize& size, const std::string& sizeText,
                    const std::string& locale) {
    // No system version gates sync here, so no line asks for a newer one and no menu is greyed for it.
    if (!cloud) return "Off. This library is only on this computer.";
    // For the sample size and place this reads "Uploads 10,404 pictures, 7.1 GB, to Nextcloud."
    // when the locale groups with commas. Without a place the size is not used.
    return "Uploads " + picturesText(size.pictures, locale) + ", " + sizeText + ", to " + cloud->serviceName() + ".";
}

std::string macLine(const SyncFacts::OtherMac& other, double now) {
    if (!other.lastHeard) return "Not heard from yet";
    return "Last here " + CloudBackupRules::agoText(*other.lastHeard, now);
}

// Every kind but downloading reads as an upload, off and on included, so ask for this title only
// during one of the two transfers.
std::string progressTitle(SyncPhase::Kind kind, const std::optional<SyncCloud>& cloud) {
    const std::string start = kind == SyncPhase::Kind::downloading ? "Downloading from " : "Uploading to ";
    return start + (cloud ? cloud->serviceName() : std::string("the cloud"));
}

std::string progressLine(const SyncFacts::Upload& progress, const std::string& bytesText,
                         const std::string& totalBytesText, const std::string& locale) {
    return groupedWhole(progress.done, locale) + " of " + groupedWhole(progress.total, locale) + " pictures \u00B7 " +
           bytesText + " of " + totalBytesText;
}

double progressFraction(const SyncFacts::Upload& progress) {
    // Guards the division: a total of zero has no fraction. The result is then held within 0 … 1,
    // so a count of bytes past the total cannot overfill the bar. The samples' 1.2 of 7.1 billion
    // bytes give about 0.17.
    if (progress.totalBytes < 1) return 0;
    const double fraction = double(progress.bytes) / double(progress.totalBytes);
    return fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
}

std::string thisMacLine(const std::optional<SyncFacts>& facts) {
    return "Syncs with " + (facts ? placeTitle(facts->cloud) : std::string("the cloud"));
}

SyncQuestion forgetQuestion(const std::string& mac) {
    return {
        "Forget " + mac + "?",
        "For a computer that was sold or wiped. What it sent stays. If it syncs again, it joins as a new computer."};
}

SyncQuestion leaveQuestion() {
    return {"Leave sync on this computer?",
            "This computer stops syncing this library. It stays here as it is, and your other computers keep theirs."};
}

std::string turnedOnNotice(const SyncCloud& cloud) {
    switch (cloud.kind) {
    case SyncCloud::Kind::googleDrive:
        return "Sync is on";
    case SyncCloud::Kind::iCloud:
    case SyncCloud::Kind::folder:
        break;
    }
    return "Sync is on. Your library is in " + cloud.serviceName() + ".";
}

std::string nothingToJoinNotice(const SyncCloud& place) {
    return "There's no synced library in " + place.serviceName() + " yet";
}

std::string addedNotice(std::size_t count, const std::string& name, const std::string& locale) {
    if (count == 0) return name + " has nothing this library lacks";
    return "Added " + picturesText(static_cast<std::int64_t>(count), locale) + " from " + name;
}

std::string uploadAgainNotice(const SyncCloud& cloud) {
    return "Uploading this library to " + cloud.serviceName() + " again";
}

std::string heldTitle(std::int64_t count, const std::string& locale) {
    if (count == 1) return "Send 1 delete to your other computers?";
    return "Send " + groupedWhole(count, locale) + " deletes to your other computers?";
}

SyncQuestion heldQuestion(std::int64_t count, const std::string& locale) {
    return {heldTitle(count, locale), "They were made all at once on this computer, so sync held them. Put back from "
                                      "Trash anything you meant to keep first."};
}

SyncQuestion folderGoneQuestion(const std::optional<SyncFacts>& facts) {
    const bool unnamed = facts && facts->cloud.kind == SyncCloud::Kind::folder && facts->cloud.name.empty();
    // The space before "from" belongs to this piece, so leaving the place out gives "It was
    // deleted, so…" with no gap before the comma.
    const std::string from = unnamed ? "" : " from " + (facts ? facts->cloud.serviceName() : std::string("the cloud"));
    return {"The sync folder is gone",
            "It was deleted" + from + ", so this computer stopped syncing. This library is still here, as it is."};
}

// The switch names each mark and has no default, so a compiler that warns about unhandled
// enumerators can point here when a mark is added. Until then a new mark would look backed up.
CloudBackupRules::Need buttonNeed(SyncStatusWords::Mark mark) {
    using Need = CloudBackupRules::Need;
    using Mark = SyncStatusWords::Mark;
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
}

CloudBackupRules::Need mergedNeed(const std::optional<CloudBackupRules::Need>& backup, SyncStatusWords::Mark mark) {
    const CloudBackupRules::Need sync = buttonNeed(mark);
    // std::max goes by the order in which Need's values are declared, so they must run from least
    // to most urgent. Reordering them would change which state the button shows.
    return backup ? std::max(*backup, sync) : sync;
}

std::vector<SyncMenuRow> placesMenu(const std::vector<SyncCloud>& clouds, const std::optional<SyncCloud>& cloud) {
    std::vector<SyncMenuRow> rows;
    SyncMenuRow off = item("Off", SyncMenuRow::Choice::pickOff);
    // Off is ticked only when no place is chosen. A chosen place that is missing from `clouds`
    // leaves no row ticked.
    off.ticked = !cloud;
    rows.push_back(off);
    if (clouds.empty()) rows.push_back(disabled(kNoPlaceYet));
    for (std::size_t at = 0; at < clouds.size(); ++at) {
        // `at` counts the places, not the rows: Off stands before them, so the first place is row
        // 1 but has index 0.
        SyncMenuRow place = item(placeTitle(clouds[at]), SyncMenuRow::Choice::pickCloud, at);
        place.ticked = cloud == clouds[at];
        rows.push_back(place);
    }
    addChooseFolder(rows);
    return rows;
}

std::vector<SyncMenuRow> joinMenu(const std::vector<SyncJoinable>& joinable) {
    std::vector<SyncMenuRow> rows;
    if (joinable.empty()) {
        rows.push_back(disabled("No synced library found yet"));
        addChooseFolder(rows);
        return rows;
    }
    // The distinct places, in the order they first appear, become the headers. Libraries in places
    // A, B, A give header A with indexes 0 and 2, then header B with index 1.
    std::vector<SyncCloud> places;
    for (const SyncJoinable& library : joinable)
        if (std::find(places.begin(), places.end(), library.cloud) == places.end()) places.push_back(library.cloud);
    for (const SyncCloud& place : places) {
        SyncMenuRow header;
        header.kind = SyncMenuRow::Kind::header;
        header.title = placeTitle(place);
        rows.push_back(header);
        for (std::size_t at = 0; at < joinable.size(); ++at) {
            if (!(joinable[at].cloud == place)) continue;
            // The index stays the position in `joinable` although grouping reorders the rows, so
            // the handler must look the library up by it and not by the row's place in the menu.
            SyncMenuRow library = item(joinable[at].name, SyncMenuRow::Choice::join, at);
            library.value = joinable[at].fromMac;
            rows.push_back(library);
        }
    }
    addChooseFolder(rows);
    return rows;
}

std::vector<SyncMenuRow> addMenu(const std::vector<std::string>& others) {
    // Unlike the places and join menus, this one has no folder row at its end, so the greyed line
    // is all there is when the list is empty.
    if (others.empty()) return {disabled("No other library on this computer")};
    std::vector<SyncMenuRow> rows;
    for (std::size_t at = 0; at < others.size(); ++at) rows.push_back(item(others[at], SyncMenuRow::Choice::add, at));
    return rows;
}

std::vector<SyncMenuRow> macMenu() {
    SyncMenuRow forget = item("Forget this computer", SyncMenuRow::Choice::forget);
    forget.destructive = true;
    return {forget};
}

// Built once on the first call and kept, so the returned reference stays valid. A new name needs a
// branch in `sample` as well, or its picture shows the fallback without a place.
const std::vector<std::string>& sampleNames() {
    static const std::vector<std::string> names = {"chosen", "uploading", "downloading", "alone",   "synced", "sending",
                                                   "closed", "full",      "paused",      "holding", "gone",   "newer"};
    return names;
}

SyncCloud sampleNextcloud() { return SyncCloud::inFolder("Nextcloud", "/home/oskel/Nextcloud"); }

SyncCloud sampleSyncthing() { return SyncCloud::inFolder("Syncthing \u00B7 Studio", "/home/oskel/Sync/Studio"); }

SyncCloud samplePicked() { return SyncCloud::inFolder("Shared refs", "/media/oskel/Archive/Shared refs"); }

Sample sample(const std::string& name) {
    const SyncCloud nextcloud = sampleNextcloud();
    const SyncCloud syncthing = sampleSyncthing();
    Sample made;
    made.now = kSampleNow;
    made.stillClouds = {nextcloud, syncthing, samplePicked()};
    made.size = {10'404, 7'100'000'000};
    made.joinable = {{"Inspiration", "Oskel\u2019s MacBook Pro", syncthing},
                     {"Studio refs", "Oskel\u2019s MacBook Pro", syncthing}};
    made.others = {"Type specimens", "Old library"};
    made.cloud = nextcloud;
    // The default for the samples that set facts; the first three names replace the phase instead
    // and leave the facts empty.
    made.phase = SyncPhase::on();
    const SyncFacts::Upload progress{2'140, 10'404, 1'200'000'000, 7'100'000'000};
    if (name == "chosen") {
        made.phase = SyncPhase::off();
    } else if (name == "uploading") {
        made.phase = SyncPhase::uploading(progress);
    } else if (name == "downloading") {
        made.phase = SyncPhase::downloading(progress);
    } else if (name == "alone") {
        made.facts = sampleFacts(nextcloud, 0);
        // sampleFacts put in two other computers, which this sample has to take out again.
        made.facts->others.clear();
    } else if (name == "synced") {
        made.facts = sampleFacts(nextcloud, 0);
    } else if (name == "sending") {
        made.facts = sampleFacts(nextcloud, 3);
    } else if (name == "closed") {
        // The picked cloud and the one in the facts are set together, so texts made from either
        // name the same place.
        made.cloud = syncthing;
        made.facts = sampleFacts(syncthing, 12, SyncProblem{SyncProblem::Kind::cloudClosed, std::nullopt});
    } else if (name == "full") {
        made.facts = sampleFacts(nextcloud, 12, SyncProblem::full(std::nullopt));
    } else if (name == "paused") {
        made.facts = sampleFacts(nextcloud, 4);
        made.facts->paused = true;
    } else if (name == "holding") {
        made.facts = sampleFacts(nextcloud, 0);
        // Enough for the plural title: "Send 60 deletes to your other computers?"
        made.facts->holding = 60;
    } else if (name == "gone") {
        made.cloud = syncthing;
        made.facts = sampleFacts(syncthing, 0, SyncProblem{SyncProblem::Kind::folderGone, std::nullopt});
    } else if (name == "newer") {
        made.facts = sampleFacts(nextcloud, 0, SyncProblem{SyncProblem::Kind::needsUpdate, std::nullopt});
    } else {
        // Any other name ends here: no place and sync off, while the clock, places, size and
        // libraries set above remain.
        made.cloud = std::nullopt;
        made.phase = SyncPhase::off();
    }
    return made;
}

} // namespace roza::SyncRules

namespace roza {

SyncJoinable SyncJoinable::of(const SyncBridge::Found& found) {
    // The whole finding is kept next to the fields copied for display, because joining needs it; a
    // library without one can only be shown.
    return {found.name, found.fromMac, found.cloud, found};
}

std::string SyncJoinable::id() const { return SyncRules::placeTitle(cloud) + " \u00B7 " + name; }

} // namespace roza
