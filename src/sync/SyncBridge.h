#pragma once

// The one object per synced library on this machine that joins the library folder with its sync
// engine: it reads this machine's journal and hands the new changes to the engine, moves original
// files through it, and writes what all machines agreed on back into library.json, the id catalogue
// and the files folder. Its progress is kept in "bridge.json" in a state folder of its own outside
// the library, so a restart resumes where it stopped.
//
// Its state lives on its serial queue ("roza.sync.bridge"): a command or a pass is one job there,
// so the queue's order is the first-come turn. Jobs may block on the engine; callers on the main
// thread hand a job and get its completion back on the main actor, never waiting.

#include "base/JSONParser.h"
#include "library/JournalTurn.h"
#include "library/LibraryItem.h"
#include "library/LibraryStore.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "records/SyncBridgeProblem.h"
#include "records/SyncChange.h"
#include "sync/BridgeEngine.h"
#include "sync/SyncApply.h"
#include "sync/SyncFacts.h"
#include "sync/SyncView.h"

#include "base/SerialQueue.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class SyncBridge {
public:
    using Path = std::filesystem::path;
    using Problem = SyncBridgeProblem;

    // One original file still to post.
    struct Pending {
        std::string path; // the whole path, inside the library's "files"
        std::string fingerprint;
        std::int64_t bytes = 0; // never negative
        bool operator==(const Pending&) const = default;
    };
    // The totals of a first upload or download.
    struct FirstUpload {
        std::int64_t total = 0;
        std::int64_t totalBytes = 0;
        bool operator==(const FirstUpload&) const = default;
    };
    // A marker line of the journal: "held" and why ("mass": one save moved very many items to Trash).
    struct Held {
        std::string held;
        // Only "held", a text, counts; every other key is ignored.
        static std::optional<Held> decode(const JSONElement& line);
    };
    // The saved state, "bridge.json".
    struct Kept {
        std::string cloud; // "icloud", or "drive:" and the Google Drive account
        std::string place; // the cloud folder holding the mailbox
        std::string name;
        bool paused = false;
        std::map<std::string, std::uint64_t> journal; // journal file (relative name) to the offset read
        std::vector<SyncChange> held;                 // this machine's changes held back for the person
        std::vector<Pending> toPost;
        std::optional<FirstUpload> firstUpload;
        bool filling = false;
        std::optional<FirstUpload> firstDownload;
        std::int64_t downloadLeft = 0;
        std::int64_t downloadLeftBytes = 0;
        std::set<std::string> coversTried;
        std::map<std::string, std::string> canvases; // board id to the digest of its synced canvas
        std::optional<bool> shared;

        bool isShared() const { return shared.value_or(false); }
        // One compact JSON object; "firstUpload", "firstDownload" and "shared" left out when none.
        std::string encode() const;
        // Every key but those three is required, each of its JSON type; nothing otherwise.
        static std::optional<Kept> decode(std::string_view bytes);
        bool operator==(const Kept&) const = default;
    };

    // Brings the library's board canvases in line with the view (by default the canvas files, as
    // SyncCanvases::write does): false when a board is left to try again.
    using CanvasWriter = std::function<bool(SyncBridge&, const SyncView&, const SyncEntities&)>;

    static constexpr std::size_t kOfferBatch = 20;
    static constexpr std::size_t kFetchLimit = 100;
    static constexpr std::chrono::seconds kStepBudget{10};
    static constexpr std::size_t kWishedNameLength = 80;

    // `stateFolder` is where every bridge keeps its folder ("sync" in the support folder).
    SyncBridge(Path root, SyncIdentity identity, SyncCloud cloud, Kept kept, std::unique_ptr<BridgeEngine> engine,
               Path stateFolder = SyncBridge::stateFolder());
    // Runs the jobs already handed over, then stops.
    ~SyncBridge();
    SyncBridge(const SyncBridge&) = delete;
    SyncBridge& operator=(const SyncBridge&) = delete;

    // "<support folder>/sync", worked out once per process, unless a check set another folder.
    static Path stateFolder();
    // Makes `folder` the state folder of the bridges made from now on (none: the support folder's
    // again); gives the one it replaces.
    static std::optional<Path> setStateFolder(std::optional<Path> folder);

    const Path& root() const { return root_; }
    const SyncIdentity& identity() const { return identity_; }
    const SyncCloud& cloud() const { return cloud_; }
    const Path& stateDir() const { return stateDir_; }
    // What only jobs on the bridge's queue touch.
    Kept& kept() { return kept_; }
    BridgeEngine& engine() { return *engine_; }
    std::int64_t applied() const { return applied_; }

    // --- the turn ------------------------------------------------------------------------------
    // Queues a job; jobs run one at a time, first come first served.
    void turn(std::function<void(SyncBridge&)> job);
    // The same, with the job's result handed to `completion` on the main actor.
    template <class Result> void turn(std::function<Result(SyncBridge&)> job, std::function<void(Result)> completion) {
        turn([job = std::move(job), completion = std::move(completion)](SyncBridge& bridge) mutable {
            auto result = std::make_shared<Result>(job(bridge));
            postToMain([completion = std::move(completion), result] { completion(std::move(*result)); });
        });
    }
    // Waits until the jobs handed over so far have run, at most `most`; whether they have.
    bool waitForTurns(std::chrono::milliseconds most);

    // Runs `body` with this thread's journal author set to `author`, putting back the one before on
    // every way out.
    template <class Body> static auto withJournalAuthor(std::string author, Body&& body) {
        Journal::AuthorScope scope(std::move(author));
        return std::forward<Body>(body)();
    }

    // --- saved state ---------------------------------------------------------------------------
    // Writes `kept` whole as "bridge.json", unless its last write had these very bytes and the file is
    // still there; false when it could not. A failure is said once, until a save holds again (each
    // pass writes the state, still in memory, again), as is one of the engine's state.
    bool save();
    bool saveEngine();
    static std::optional<Kept> readKept(const Path& stateDir);

    // --- this machine's journal ----------------------------------------------------------------
    Path journalFolder() const;
    // The journal files below the folder ("jsonl"), by relative name ascending.
    std::vector<std::pair<std::string, Path>> journalFiles() const;
    // Each file's size now (0 when it cannot be read).
    std::map<std::string, std::uint64_t> journalEnds() const;
    struct Read {
        std::vector<SyncChange> send;
        std::vector<SyncChange> hold;
    };
    // The change lines appended since the last read, split into those to send and those of mass
    // moves to Trash held back for the person (in an unshared library); advances `kept.journal`.
    Read readJournal();
    // The originals of the items to post (their file inside `library`'s "files").
    std::vector<Pending> files(const std::vector<LibraryItem>& items, const Path& library) const;
    // Queues the originals of the items that the changes gave a fingerprint.
    void queueNewFiles(const std::vector<SyncChange>& changes);

    // --- original files ------------------------------------------------------------------------
    // Offers the waiting originals in batches: true when some left the list and some remain.
    bool postFiles();
    // Fetches what the waiting items lack into "files" (at most kFetchLimit, within the budget);
    // each fetched file joins `files` under its fingerprint, on the disk with its thumbnails. The
    // number fetched.
    std::size_t fetchWaiting(const std::vector<SyncApply::Waiting>& waiting, TextMap& files);
    // The name an original is asked for under: the title cleaned for a file name.
    static std::string wishedName(std::string_view title);

    // --- incoming ------------------------------------------------------------------------------
    // Writes the merged state of all machines into the library under the journal author "sync":
    // true when it fetched originals and more still wait. While the replica, the held changes and
    // library.json are as the last apply that left nothing undone saw them, it returns at once.
    bool applyIncoming();

    // --- passes, the run loop and status ----------------------------------------------------------
    using Report = std::function<void(const SyncFacts&)>;
    static constexpr double kWakeFloor = 30.0;

    // One pass, inside the turn: this machine's new changes to the engine, originals posted, the
    // other machines' notes read, ours posted, a snapshot when due, what arrived applied. True when
    // there is more to do at once.
    bool pass();
    // Takes the turn for one pass and waits for it (not from the main thread).
    bool look();
    // Stores the listener (called on the bridge's queue after each pass; it must not block) and,
    // unless it already runs, starts the loop of passes on file events or every 30 seconds.
    void run(Report report);
    // Ends the loop after the pass under way; returns at once.
    void stop();
    bool running() const;
    // The status, inside the turn; makeFacts() within one.
    SyncFacts facts();
    SyncFacts makeFacts() const;

    // --- covers of links saved elsewhere ---------------------------------------------------------
    // (library folder, item id, link address) to the cover's name in "thumbs", or none.
    using CoverFetcher = std::function<std::optional<std::string>(const Path& library, const std::string& id,
                                                                  const std::string& address)>;
    static constexpr std::size_t kCoversPerPass = 10;
    // The process-wide fetcher (fetchLinkCover unless replaced); readable and replaceable from any
    // thread. setCoverFetcher gives the one it replaces.
    static CoverFetcher coverFetcher();
    static CoverFetcher setCoverFetcher(CoverFetcher fetcher);
    // The link's page through the network guard, then the first of its cover candidates that stores.
    static std::optional<std::string> fetchLinkCover(const Path& library, const std::string& id,
                                                     const std::string& address);
    // Gives the items without a cover the names fetched for them: whether library.json changed.
    // Throws the store's read error.
    static bool applyCovers(const LibraryStore& store, const std::map<std::string, std::string>& names);
    // Fetches the covers of up to kCoversPerPass links that arrived without one, each once.
    void fetchCovers();

    // --- commands ------------------------------------------------------------------------------
    // Turns sync on for the library: base changes seeded, a snapshot posted, every original queued.
    // Throws the engine's errors, or Problem noLibrary. Before the loop runs; takes no turn.
    void start();
    // A bridge for a joined library (fresh) or a shared library folder opened without saved state
    // (not fresh: this machine's journal changes from `since`, milliseconds since 1970, sent again).
    void begin(std::int64_t since, bool fresh);
    // Sets the transport up again after the sync folder was lost: false when it could not be, or
    // library.json could not be read.
    bool uploadAgain();
    // Lets the held changes go, and sends them.
    void sendHeld();
    void setPaused(bool paused);
    // Adds what another library folder on this computer has and the synced one lacks, as this
    // machine's own changes, its originals posted from that folder (only read): the number added.
    std::size_t addExisting(const Path& from);
    // The same, for a job already on the bridge's queue.
    std::size_t addExistingInTurn(const Path& from);
    // Stops waiting for another machine that was sold or wiped.
    void forget(const std::string& mac);
    // Ends sync here: the loop stops, the others learn of it, and the saved state goes.
    void leave();

    // --- making bridges (SyncBridgeOpen.cpp) ----------------------------------------------------
    // A synced library a scan of a cloud folder found.
    struct Found {
        std::string name;    // as shown: the mailbox's folder name without " · <library id>"
        std::string library; // the library id the mailbox's marker holds
        SyncCloud cloud;
        Path place;          // the cloud folder scanned
        std::string fromMac; // the machine that wrote to it last, or "another computer"
        bool operator==(const Found&) const = default;
    };
    using PlaceList = std::vector<std::pair<SyncCloud, Path>>;
    static constexpr const char* kAnotherMachine = "another computer";

    // "drive:<account>", "folder:<name>" or "icloud", and back: a text that begins with "drive:" is
    // Google Drive, one that begins with "folder:" a folder a sync app carries, any other iCloud (as an
    // earlier reader, which knows no folder, reads them all).
    static std::string cloudText(const SyncCloud& cloud);
    static SyncCloud cloudOfText(std::string_view text);
    // The place of a saved state: its cloud text, with the folder's path for a folder.
    static SyncCloud cloudOf(const Kept& kept);
    // The saved state of a bridge made now.
    static Kept freshKept(const SyncCloud& cloud, const Path& place, std::string name, std::optional<bool> shared);

    // The synced libraries in the places' "Roza" folders, in the order found. A mailbox whose marker
    // cannot be read, or holds no id that begins with "l" and can name a folder, is left out.
    static std::vector<Found> findSyncedLibraries(const PlaceList& places);
    // The bridge over a folder engine that every way below ends in; not started.
    static std::unique_ptr<SyncBridge> makeFolderBridge(Path root, SyncIdentity identity, SyncCloud cloud, Kept kept);
    // This computer's name as the other computers see it on its card: its name, trimmed, or "This
    // computer" when it has none.
    static std::string macName();
    // The saved state of that library and machine in the state folder; none when missing or bad.
    static std::optional<Kept> readKept(const std::string& libraryId, const std::string& macId);
    // Makes the folder of a joined library under `parent` ("files", "thumbs", ".roza-sync", its
    // identity written whole, an empty list) and gives its bridge, already filling. Throws the first
    // failure; what was made before it stays.
    static std::unique_ptr<SyncBridge> join(const Found& found, const Path& parent);
    // The first steps of a join, in `folder`: the folders, identity.json and the empty list.
    static void makeJoinedFolder(const Path& folder, const std::string& libraryId);
    // The started bridge of a library that begins syncing through `place`. Throws Problem or the
    // engine's errors.
    static std::unique_ptr<SyncBridge> turnOn(const Path& library, const SyncCloud& cloud, const Path& place,
                                              std::optional<std::string> name = std::nullopt);
    // The bridge of a library synced here before, from its saved state; not started. None when the
    // library has no identity or saved state, or that state is a shared folder's.
    static std::unique_ptr<SyncBridge> open(const Path& library);
    // The bridge of a library kept in a shared folder: from its saved state, else joined through
    // its "files" link, else begun from "shared.json"; none when it is not shared or cannot be.
    static std::unique_ptr<SyncBridge> openShared(const Path& library);
    // A shared library's bridge, started (the first machine) or already filling (a later one).
    static std::unique_ptr<SyncBridge> startShared(const Path& library, const Path& place);
    static std::unique_ptr<SyncBridge> joinShared(const Path& library, const Path& place);
    // Lets the library store join shared folders through these bridges.
    static void installSharedCopies();

    CanvasWriter writeCanvases;
    // The changes describing every board canvas, for a start (by default SyncCanvases::baseChanges).
    std::function<std::vector<SyncChange>(const Path& library, const NameIds::Catalogue&)> canvasBaseChanges;
    // What a write of the library asks of the window (by default the reload command, posted).
    std::function<void()> reloadLibrary;

private:
    struct Loop;
    template <class Work> auto inTurn(Work&& work) {
        decltype(work()) result{};
        queue_.sync([&] { result = work(); });
        return result;
    }
    void inTurnDo(const std::function<void()>& work) { queue_.sync(work); }
    void report() const;
    // Has the allocator return its free pages, on the utility pool: after a step that took in or sent
    // changes, whose whole lists and views were freed.
    static void giveBackFreedMemory();
    void replayAndPass(std::vector<SyncChange> replay, bool fresh);

    static void postToMain(std::function<void()> work);
    void sayOnce(bool& said, const std::string& text);

    Path root_;
    SyncIdentity identity_;
    SyncCloud cloud_;
    Kept kept_;
    std::unique_ptr<BridgeEngine> engine_;
    Path stateDir_;
    std::int64_t applied_ = -1;
    std::uint64_t appliedStamp_ = 0; // where the replica stood among its changes then
    struct Settled {
        std::size_t seen = 0;
        std::uint64_t stamp = 0;
        std::vector<SyncChange> held;
        std::string listStamp;
    };
    std::optional<Settled> settled_;
    // What the canvases were last all in line with: the replica at a stamp, the held changes, the
    // digest table and the boards of the view (their names and canvas orders).
    struct CanvasesInLine {
        const SyncReplica* replica = nullptr;
        std::uint64_t stamp = 0;
        std::vector<SyncChange> held;
        std::map<std::string, std::string> canvases;
        SyncView::FieldsByID boards;
    };
    std::optional<CanvasesInLine> canvasesInLine_;
    std::string coversSettledStamp_; // library.json's stamp when it last held no cover to try
    std::string savedKept_;          // the bytes this bridge last wrote as "bridge.json"
    mutable std::mutex reportLock_;
    Report report_;
    mutable std::mutex loopLock_;
    std::shared_ptr<Loop> loop_;
    bool saidSave_ = false;
    bool saidEngineSave_ = false;
    // Last, so that it goes first: its remaining jobs still find the bridge whole.
    SerialQueue queue_{"roza.sync.bridge"};
};

} // namespace roza
