#pragma once

// The window-free rules of the sync settings: what the card shows for a bridge's report (its phase),
// the places sync may use, whether sync is offered at all, what turning it on would upload, the
// card's texts, its four menus as plain rows, and the named samples the window pictures are made
// from. The sync settings state applies them; nothing here reads a disk or the clock.

#include "base/JSONValue.h"
#include "model/plain/CloudBackupRules.h"
#include "model/plain/SyncStatusWords.h"
#include "platform/CloudBackup.h"
#include "sync/SyncBridge.h"
#include "sync/SyncFacts.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roza {

class ItemList;

// What the sync card shows: off, on (the words tell the rest), or this computer's whole upload or
// first download with its counts.
struct SyncPhase {
    enum class Kind { uploading, downloading, off, on };
    Kind kind = Kind::off;
    SyncFacts::Upload progress; // pictures and bytes done of total; zero while off or on

    static SyncPhase off() { return {Kind::off, {}}; }
    static SyncPhase on() { return {Kind::on, {}}; }
    static SyncPhase uploading(SyncFacts::Upload progress) { return {Kind::uploading, progress}; }
    static SyncPhase downloading(SyncFacts::Upload progress) { return {Kind::downloading, progress}; }
    bool operator==(const SyncPhase&) const = default;
};

// A synced library in one of this computer's cloud places that this library could join.
struct SyncJoinable {
    std::string name;
    std::string fromMac;
    SyncCloud cloud;
    // The finding it was made from; none only in samples, which cannot be joined.
    std::optional<SyncBridge::Found> found = std::nullopt;

    // One per finding of the places' scan.
    static SyncJoinable of(const SyncBridge::Found& found);
    // The place title, " · " and the name: "Nextcloud · Inspiration".
    std::string id() const;
    bool operator==(const SyncJoinable&) const = default;
};

// What turning sync on would upload: the items that have a stored file and the sum of their sizes.
struct SyncUploadSize {
    std::int64_t pictures = 0;
    std::int64_t bytes = 0;
    bool operator==(const SyncUploadSize&) const = default;
};

// One row of a sync menu, with what choosing it does; `index` points into the list the menu was made
// from (the places, the joinable libraries or the other libraries).
struct SyncMenuRow {
    enum class Kind { item, header, separator };
    enum class Choice { none, pickOff, pickCloud, chooseFolder, join, add, forget };
    Kind kind = Kind::item;
    std::string title;
    std::optional<std::string> value; // shown at the row's end
    bool ticked = false;
    bool enabled = true;
    bool destructive = false;
    Choice choice = Choice::none;
    std::size_t index = 0;
    bool operator==(const SyncMenuRow&) const = default;
};

using SyncPlace = std::pair<SyncCloud, std::filesystem::path>;

namespace SyncRules {

// "Google Drive · " and the account, or a folder's name ("Nextcloud"; "The sync folder" when it has
// none, or for an iCloud Drive folder).
std::string placeTitle(const SyncCloud& cloud);
// The phase a report of the attached bridge gives: its upload unless paused (even with a problem),
// else its download unless paused or in trouble, else on.
SyncPhase phaseFor(const SyncFacts& facts);
// The backup places sync may use, in their order, with their folders: the folders this computer's sync
// apps carry, named as the place is (and iCloud and each Google Drive account of a stand-in home).
std::vector<SyncPlace> placesOf(const std::vector<CloudBackup::Place>& places);
std::vector<SyncCloud> cloudsOf(const std::vector<CloudBackup::Place>& places);
// The places followed by the folders picked on this computer that none of them is (by standardized
// path), each named by its own folder name, in the order picked.
std::vector<SyncPlace> withPicked(std::vector<SyncPlace> places, const std::vector<std::filesystem::path>& picked);
// The place of a picked folder: the offered one that is that folder, else the folder by its own name.
SyncPlace placeOfPicked(const std::filesystem::path& folder, const std::vector<SyncPlace>& offered);
// The paths a kept list of picked folders holds, in order; anything but an absolute path is left out.
std::vector<std::filesystem::path> pickedFolders(const JSONValue& kept);
// The kept list with the folder added at its end (once, by standardized path).
JSONValue keepPicked(const JSONValue& kept, const std::filesystem::path& folder);
// The folder of a place: the same service and, for Google Drive, the same account.
std::optional<std::filesystem::path> folderOf(const std::vector<SyncPlace>& places, const SyncCloud& cloud);
// Sync is offered when ROZA_SYNC is exactly "1", else when the "syncPreview" preference is true.
bool offered(const std::optional<std::string>& environmentValue, const JSONValue& preference);
// The items that would upload and their sizes. The sum saturates: it never wraps or fails.
SyncUploadSize uploadSize(const ItemList& items);
std::int64_t addBytes(std::int64_t sum, std::uint64_t bytes);

// The facts the words are made from: the reported ones, else "off" facts for the picked place.
SyncFacts factsOrOff(const std::optional<SyncFacts>& facts, const std::optional<SyncCloud>& cloud);
// "1 picture", "0 pictures", "10,404 pictures".
std::string picturesText(std::int64_t pictures, const std::string& locale = "");
// The line under "Sync this library with" while sync is off; `sizeText` is the size's file-style text.
std::string offLine(const std::optional<SyncCloud>& cloud, const SyncUploadSize& size, const std::string& sizeText,
                    const std::string& locale = "");
// "Not heard from yet", or "Last here " and how long ago (`now` in seconds since 1970).
std::string macLine(const SyncFacts::OtherMac& other, double now);
// "Uploading to Nextcloud", "Downloading from Google Drive", "… the cloud" when no place is picked.
std::string progressTitle(SyncPhase::Kind kind, const std::optional<SyncCloud>& cloud);
// "2,140 of 10,404 pictures · 1.2 GB of 7.1 GB", from the byte sizes' texts.
std::string progressLine(const SyncFacts::Upload& progress, const std::string& bytesText,
                         const std::string& totalBytesText, const std::string& locale = "");
// How full the bar is: bytes of total, 0 without a total.
double progressFraction(const SyncFacts::Upload& progress);
// This computer's row: "Syncs with " and the reported place, or "the cloud" before any report.
std::string thisMacLine(const std::optional<SyncFacts>& facts);

// The backup button's look for a sync mark: in sync (or off) as backed up, sending as running,
// waiting as waiting, attention as failed.
CloudBackupRules::Need buttonNeed(SyncStatusWords::Mark mark);
// What the button shows while sync is on: the sync need, or the more urgent of it and the backup's.
CloudBackupRules::Need mergedNeed(const std::optional<CloudBackupRules::Need>& backup, SyncStatusWords::Mark mark);

// The questions asked before sync acts: forgetting another computer, leaving, sending held deletes
// and the sync folder gone.
struct SyncQuestion {
    std::string title;
    std::string message;
};
SyncQuestion forgetQuestion(const std::string& mac);
SyncQuestion leaveQuestion();
// "Send 1 delete to your other computers?", else the count grouped by `locale` (the user's when empty).
std::string heldTitle(std::int64_t count, const std::string& locale = "");
SyncQuestion heldQuestion(std::int64_t count, const std::string& locale = "");
// Names the place the folder was deleted from: "the cloud" without facts, else the place's service
// (iCloud, Google Drive, the folder's name); no place for a folder whose name is not known.
SyncQuestion folderGoneQuestion(const std::optional<SyncFacts>& facts);

// The notices of the flows: sync turned on in a place, a library added (the count grouped by
// `locale`), the library uploaded again.
std::string turnedOnNotice(const SyncCloud& cloud);
std::string addedNotice(std::size_t count, const std::string& name, const std::string& locale = "");
std::string uploadAgainNotice(const SyncCloud& cloud);
inline constexpr const char* kTurnOnFailed = "Couldn't turn on sync";
inline constexpr const char* kUploadAgainFailed = "Couldn't upload this library again";

// "Off", the places (a hint to pick a folder first when there is none), a separator and "Choose a
// folder…".
std::vector<SyncMenuRow> placesMenu(const std::vector<SyncCloud>& clouds, const std::optional<SyncCloud>& cloud);
// The joinable libraries under their places' headers (a disabled line when there is none), a
// separator and "Choose a folder…".
std::vector<SyncMenuRow> joinMenu(const std::vector<SyncJoinable>& joinable);
inline constexpr const char* kChooseFolder = "Choose a folder\u2026";
inline constexpr const char* kNoPlaceYet = "Pick a folder your sync app keeps first";
// The notice of a folder picked to join from that holds no synced library.
std::string nothingToJoinNotice(const SyncCloud& place);
std::vector<SyncMenuRow> addMenu(const std::vector<std::string>& others);
std::vector<SyncMenuRow> macMenu();

// A named sample for the window's pictures: the fixed clock, places, size, libraries and, by name,
// the place, the facts (when the sample sets them) and the phase. A sample on no problem syncs
// through the Nextcloud folder; a closed place and a gone folder are Syncthing's.
struct Sample {
    double now = 0;
    std::vector<SyncCloud> stillClouds;
    SyncUploadSize size;
    std::vector<SyncJoinable> joinable;
    std::vector<std::string> others;
    std::optional<SyncCloud> cloud;
    std::optional<SyncFacts> facts; // none: the facts stay as they were
    SyncPhase phase;
};
inline constexpr double kSampleNow = 1'792'800'000;
inline constexpr const char* kSampleAccount = "oskel@example.com";
// The places the samples offer, as a person here sees them: the folder of a Nextcloud client, a folder
// Syncthing keeps, and a folder picked by hand.
SyncCloud sampleNextcloud();
SyncCloud sampleSyncthing();
SyncCloud samplePicked();
// The names `sample` knows, in the order the pictures are listed.
const std::vector<std::string>& sampleNames();
Sample sample(const std::string& name);

} // namespace SyncRules

} // namespace roza
