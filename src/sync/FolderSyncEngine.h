#pragma once

// The sync engine of one library on this machine when the library syncs through a mailbox folder in a
// cloud drive: it keeps the merged replica, the changes still to deliver, what it read, and the other
// machines' cards; posts this machine's changes as sealed notes, its snapshots and card, offers and
// fetches original files, and reads what the others posted. Every file of the mailbox is written
// under a part name and moved into place, so nothing half-written is ever read. Driven by one owner,
// one operation at a time; every operation does its file work synchronously and holds no lock.

#include "records/HybridClock.h"
#include "records/SyncChange.h"
#include "sync/MacCard.h"
#include "sync/PreviewPacks.h"
#include "sync/SyncClaims.h"
#include "sync/SyncFacts.h"
#include "sync/SyncMailbox.h"
#include "sync/SyncReplica.h"
#include "sync/SyncSnapshot.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class FolderSyncEngine {
public:
    enum class Problem { folderGone, notSetUp };
    class ProblemError : public std::runtime_error {
    public:
        explicit ProblemError(Problem problem);
        Problem problem;
    };

    enum class OriginalProblem { notThere, wrongBytes };
    class OriginalError : public std::runtime_error {
    public:
        explicit OriginalError(OriginalProblem problem);
        OriginalProblem problem;
    };

    // An original file this machine offered.
    struct Original {
        std::string ext; // lower case, empty when the file has none
        std::string path;
        bool operator==(const Original&) const = default;
    };
    struct LastSnapshot {
        std::int64_t seen = 0; // change ids held at the post
        double at = 0;         // seconds since 1970
        bool operator==(const LastSnapshot&) const = default;
    };
    struct LastCard {
        MacCard card;
        std::int64_t written = 0; // milliseconds since 1970
    };
    struct Digest {
        std::size_t seen = 0;
        std::string value;
    };
    // A file as the folder holds it, as far as telling whether it is still the one read before: a
    // sync app that brings a file down again, cut or not, writes a new one.
    struct FileLook {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNanos = 0;
        bool operator==(const FileLook&) const = default;
    };
    // The file's look, or nothing when nothing can be looked at there.
    static std::optional<FileLook> lookAt(const std::filesystem::path& file);
    // The same of the file `name` in the folder open as `folder`.
    static std::optional<FileLook> lookAt(int folder, const char* name);
    // The clocks the engine reads: the wall time in milliseconds since 1970, and the raw monotonic
    // clock in milliseconds (by default the boot clock, which keeps counting while the machine sleeps).
    struct Clocks {
        std::function<std::int64_t()> wallMillis;
        std::function<std::int64_t()> monotonicMillis;
        // Each clock left empty reads the system's.
        void fillFromSystem();
    };
    using Preview = SyncPreview;
    // Whether the cloud drive can carry this machine's changes: `sending` (with the outbox's count)
    // and `idle` when nothing is wrong, `waiting` while the cloud cannot take them for now, `stopped`
    // until the person acts; the last two say why in `text`.
    struct Health {
        enum class Kind { sending, waiting, stopped, idle };
        Kind kind = Kind::idle;
        std::size_t count = 0;
        std::string text;
        bool operator==(const Health&) const = default;
    };
    static constexpr const char* kMirrorText =
        "Google Drive is set to Mirror files. Switch it to Stream files to sync.";
    static constexpr const char* kNotInstalledText =
        "Google Drive isn't on this computer. Install Google Drive for desktop and sign in.";
    static constexpr const char* kSignedOutText = "Google Drive is signed out. Sign in to it to carry on.";

    static constexpr std::size_t kFirstSnapshotAt = 5000;
    static constexpr std::size_t kSnapshotEvery = 5000;
    static constexpr double kSnapshotAge = 604800;
    static constexpr std::int64_t kCardAgain = 60000;
    static constexpr std::size_t kOffersPerPass = 500;
    // Notes and cards larger than this are not read, nor snapshots larger than kLargestSnapshot.
    static constexpr std::uint64_t kLargestNote = 64ull << 20;
    static constexpr std::uint64_t kLargestSnapshot = 1ull << 30;
    // A file changed less than this long ago (in milliseconds, the coarsest grain of a file system's
    // time stamps) may change again leaving its look as it was: its look is not kept.
    static constexpr std::int64_t kLookSettles = 2000;

    // While on (the live runs through a real cloud folder), another machine's note or snapshot is read
    // only once the drive reports it uploaded, and its copy here is freed first, so every read goes
    // through the cloud.
    static std::atomic<bool> readsThroughCloud;

    // A new engine: a random incarnation (or the one given), counter 0, an empty replica under `rules`;
    // then the saved state in `stateURL` ("engine.json"), "base.snapshot" and the journal beside it are
    // loaded.
    FolderSyncEngine(SyncMailbox mailbox, std::string mac, std::string name, std::filesystem::path stateURL,
                     SyncRuleBook rules = {}, std::optional<std::uint64_t> incarnation = std::nullopt,
                     Clocks clocks = {});

    // Makes the mailbox, its marker and this machine's notes folder and card, and saves.
    void setUp();
    // Takes changes into the replica; this machine's new ones join the outbox unless `fromOthers`.
    void addChanges(const std::vector<SyncChange>& changes, bool fromOthers);
    // Makes, takes in and queues one change of this machine; saves (a failure is ignored): the change is
    // on disk when this returns.
    SyncChange record(SyncTarget target, SyncOp op, std::int64_t wallMillis, std::int64_t monotonicMillis);
    // Takes one change into the replica; a new one is appended to `applied` and counted.
    bool applyChanges(const SyncChange& change);
    // Takes a run of changes in, faster than one at a time, each new one appended and counted as
    // above: the number taken in.
    std::size_t applyRun(std::span<const SyncChange> changes);
    // Reads the other machines' snapshots, notes and cards: the number of change ids gained.
    std::size_t readOthers();
    // Posts this machine's pending changes as notes, offers originals, writes the card and cleans
    // up: the number of changes written into new notes.
    std::size_t postChanges();
    bool snapshotDue(double nowSeconds) const;
    void postSnapshot(double nowSeconds);
    // Copies files (path here, fingerprint) into the mailbox once: the fingerprints now there.
    std::set<std::string> offerOriginals(const std::vector<std::pair<std::filesystem::path, std::string>>& files);
    // Copies an original out of the mailbox into `folder`, checked against its fingerprint, under
    // the name it had here before or a free one made from `nameHint`: where it is.
    std::filesystem::path fetchOriginal(std::string_view fingerprint, std::string_view ext,
                                        const std::filesystem::path& folder, std::string_view nameHint, bool save);
    // The same with the extension the mailbox holds the file under, never saving. The file is
    // flushed but not the folder's entry of it: the caller flushes the folder once for all it fetched.
    std::filesystem::path fetchStoredOriginal(std::string_view fingerprint, std::string_view ext,
                                              const std::filesystem::path& folder, std::string_view nameHint);
    std::optional<std::string> storedOriginalExtension(std::string_view fingerprint) const;
    // Writes the whole state, and lets go of the journal of changes taken since the last whole.
    void saveState();
    // The same when this engine's own operations changed anything the state holds since it was last
    // written whole; otherwise what is on disk already holds it all, and nothing is written.
    void saveStateIfChanged();
    // Marks another machine's card as left, so it holds nothing back any longer.
    void forgetMac(std::string_view other);
    // Writes this machine's card as left; failures are dropped.
    void leave();
    // Makes the mailbox again from this machine's state after it was lost.
    void uploadAgain();
    std::filesystem::path folderURL() const { return mailbox.root; }
    // Looks at the cloud drive and the mailbox afresh for `home`, the person's home folder; never throws.
    Health health(const std::filesystem::path& home) const;
    // This engine's facts, with the health of its folder as the problem; on, unpaused, nothing held
    // and no first upload or download (the bridge knows those).
    SyncFacts facts(const SyncCloud& cloud, const std::filesystem::path& home) const;
    std::filesystem::path ownCardURL() const { return mailbox.cardURL(mac); }

    // Preview packs: posted into "packs/<mac>/" (the number of packs), read from every machine's.
    std::size_t postPacks(const std::vector<Preview>& previews);
    std::map<std::string, std::string> readPacks() const;

    void loadState();
    // The guard of every mailbox operation: throws ProblemError while the folder is not there.
    void checkRoot();
    void writeCard(std::optional<bool> left);
    MacCard::ReadMap readMap() const;
    void trimOutbox();
    // This machine's notes that its older kept snapshot covers, that every machine still in sync has
    // read and that hold no waiting change: the notes clean-up removes.
    std::vector<std::string> notesNoMachineNeeds() const;
    std::size_t removeReadNotes();
    void mergeSnapshots();
    void writeBase(const std::string& data);
    void rebuildCounters();
    bool noteNeedsPostingAgain(const std::string& name,
                               const std::map<std::uint64_t, std::vector<std::uint64_t>>& outbox,
                               const std::filesystem::path& notesFolder);

    // Whether a text can stand for an extension (0 to 16 of "a"-"z" and "0"-"9") in a mailbox path; a
    // fingerprint there is the text of a SHA-256 (isSha256Hex).
    static bool isExtension(std::string_view text);
    // A name hint made one file name: "/" and NUL as "-", a leading "." as "-", empty as "Untitled".
    static std::string fileNameOfHint(std::string_view hint);
    // Whether a text is one plain file name: not empty, no "/" or NUL, not beginning with ".".
    static bool isPlainFileName(std::string_view name);

    SyncMailbox mailbox;
    std::string mac;
    std::string name;
    std::filesystem::path stateURL;
    SyncAuthor author;
    SyncReplica replica;
    std::vector<SyncChange> outbox;
    std::vector<SyncChange> applied;
    std::set<std::string> readNotes;
    // The ids of replica.seen by machine and incarnation, as runs of counters, for the card's read map.
    std::map<MacID, std::map<std::uint64_t, CounterRuns>> counters;
    std::map<std::string, MacCard> cards;
    std::map<std::string, std::string> localNames;
    std::map<std::string, Original> ownOriginals;
    bool rootSeen = false;
    // This machine's notes found whole, each with its look then: one the folder holds otherwise now
    // is read again.
    std::map<std::string, FileLook> wholeOwnNotes;
    // The other machines' card files, each with its look when it was last read, by file name in the
    // order the folder is listed: one the folder still holds the same is not read again.
    std::vector<std::pair<std::string, FileLook>> cardLooks;
    std::set<std::string> readSnapshots;
    std::optional<LastSnapshot> lastSnapshot;
    std::size_t notesOpened = 0;
    CounterTable snapshotCovers;
    std::size_t notesRemoved = 0;
    std::optional<LastCard> lastCard;
    std::optional<std::vector<std::string>> originalsOrder;
    std::size_t originalsAt = 0;
    std::optional<Digest> digest;
    // The ids held only because another machine's snapshot claimed them: their notes are still read.
    ClaimedOnly claimedOnly;
    // Other machines' notes and snapshots ("<mac>/<name>") whose bytes hold as sealed but do not read,
    // or could not be read in the memory there was: they read no better another time, so they are
    // passed over while the engine lives, said once.
    std::set<std::string> setAside;
    // Notes and snapshots (another machine's, or one planted in this computer's own folder) that hold
    // a change stamped more than a day ahead of this computer's clock, each with the wall time from which it is read
    // (HybridClock::readableAt): until then it is not opened again.
    struct ClockWaits {
        std::map<std::string, std::int64_t> from;
        std::set<std::string> said; // the machines whose changes were found waiting, said once each
        bool waits(const std::string& key, std::int64_t wall) const;
        // Leaves `key` unread until `readable`, saying so once for machine `other` of `where`.
        void wait(const std::string& key, std::int64_t readable, const std::string& other, std::string_view where);
    };
    // By "<mac>/<name>".
    ClockWaits waitingForClock;
    Clocks clocks;

    // Below this many bytes of journal, or the whole state's size when that is larger, changes taken in
    // are appended to the journal instead of the state being written whole.
    static constexpr std::size_t kJournalFloor = 256 << 10;

private:
    // The journal beside the state ("engine.journal"): the changes taken in since the state was last
    // written whole, a line at a time after a first line naming that whole, so an edit writes its own
    // change and not the whole outbox again (the drift run's 10,000 changes through the folder engine:
    // 1.68-1.71 ms a change with the whole written at each, over its 1 ms aim; 0.045-0.048 ms with the
    // journal). The whole is written again once the journal outgrows it. The whole keeps the saved
    // state's keys in their order and names itself in a key of its own after them ("journal").
    enum class JournalState {
        unknown, // the file may hold anything: the next save writes the whole state
        none,    // no line since the whole: the next line starts the file afresh
        open,    // the file holds the header and `journalBytes` bytes of whole lines
    };
    std::filesystem::path basePath() const { return stateURL.parent_path() / "base.snapshot"; }
    // Appends a change the replica just took in to `applied` and counts it.
    void noteTaken(const SyncChange& change);
    // Takes the changes read from a note: those whose ids came in only with a claim again, the rest
    // as new. The number of ids gained.
    std::size_t takeRead(std::vector<SyncChange>& changes);
    std::filesystem::path journalPath() const;
    std::string stateText(std::string_view wholeId) const;
    // Saves changes just taken in (`queued` the indexes of those that joined the outbox): appended to
    // the journal, or the whole state when the journal would outgrow it or cannot be written.
    void saveTaken(const std::vector<SyncChange>& changes, const std::vector<std::size_t>& queued);
    // saveTaken without throwing: a save that fails is said once, until one lands again, and what it
    // held stays in memory, marked changed, for the next save.
    void saveTakenOrSay(const std::vector<SyncChange>& changes, const std::vector<std::size_t>& queued);
    bool appendJournal(const std::string& line);
    // Takes in the journal's changes that follow the whole read (with its `wholeId`), or every one
    // when no whole was read: the number of lines read.
    std::size_t readJournal(const std::optional<std::string>& wholeId);
    // Moves an engine.json that does not read aside, says so once, and takes the waiting changes kept from it.
    void setStateAside(std::vector<SyncChange> kept);
    // Passes a mailbox file over from now on, saying why once.
    void putAside(const std::string& key, const char* what, std::string_view why);
    // This machine's own folder under `under` ("notes", "snapshots", "packs") of the mailbox, made
    // where missing, it and the folder above it real folders: a symbolic link in the place of one is
    // refused (FileError, "... is a link, not a folder"), said once, and never followed.
    std::filesystem::path ownFolder(std::string_view under);
    void rotateOffer();
    void writeSealedCard(const MacCard& card, const std::filesystem::path& file);
    std::filesystem::path fetchInto(std::string_view fingerprint, std::string_view ext,
                                    const std::filesystem::path& folder, std::string_view nameHint, bool flushFolder);
    std::vector<const MacCard*> confirmingCards() const;

    std::string journalId;
    // Set by every change of what the whole state holds (outbox, applied, readNotes, localNames,
    // ownOriginals, rootSeen, readSnapshots, lastSnapshot, snapshotCovers, claimedOnly), cleared once
    // it is written whole: a pass that changed none of it writes nothing.
    bool stateChanged_ = true;
    // A save has failed and been said; cleared by the next save that holds.
    bool saveFailed_ = false;
    // The links found in the place of this machine's own folders (or the folders above them), said.
    std::set<std::string> saidLinks_;
    JournalState journal = JournalState::unknown;
    std::size_t wholeBytes = 0;
    std::size_t journalBytes = 0;
};

} // namespace roza
