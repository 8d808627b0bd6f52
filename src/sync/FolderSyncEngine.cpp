/*
 * Keeps one machine's replica in step with others through files in a shared folder: changes travel
 * as notes, whole states as snapshots, and how far each machine has read as a card. A change taken
 * in lands in the replica, `applied` and `counters`, an edit made here also in the outbox, and
 * goes to the local journal or state file at once. postChanges then writes notes for own changes
 * that no note in the folder holds, while readOthers takes cards, snapshots and notes in that
 * order and trims the outbox by what the cards confirm. Posting or merging a snapshot rewrites the
 * local base and empties `applied`, so loadState rebuilds the replica from base, `applied` and
 * journal, in that order. checkRoot guards the passes and throws while the folder is not there.
 */
#include "sync/FolderSyncEngine.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "library/Descriptor.h"
#include "library/SyncIdentity.h"
#include "platform/ExclusiveRename.h"
#include "records/SyncCoding.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncNotes.h"
#include "sync/SyncSnapshot.h"
#include "sync/SyncStateCoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace roza {

// While set, a snapshot or note is opened once evictIfUploaded lets it through; one held back gets
// no mark as read, so a later pass tries it again. Cards and preview packs are read without
// asking.
std::atomic<bool> FolderSyncEngine::readsThroughCloud{false};

namespace {

const char* problemText(FolderSyncEngine::Problem problem) {
    return problem == FolderSyncEngine::Problem::folderGone ? "the sync folder is gone"
                                                            : "the sync folder has not been set up";
}

const char* originalProblemText(FolderSyncEngine::OriginalProblem problem) {
    return problem == FolderSyncEngine::OriginalProblem::notThere ? "the original is not in the sync folder"
                                                                  : "the original's bytes don't match its fingerprint";
}

bool endsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// The visible names of a folder; a folder that cannot be listed counts as empty.
std::vector<std::string> listed(const fs::path& folder) {
    return namesInFolder(folder).value_or(std::vector<std::string>{});
}

// The names keep their order, which readOthers counts on: it stores the card looks in this order
// and searches them by bisection.
std::vector<std::string> endingIn(std::vector<std::string> names, std::string_view ending) {
    std::erase_if(names, [&](const std::string& name) { return !endsWith(name, ending); });
    return names;
}

// Whether the ranges of a machine's notes (SyncMailbox::noteRanges) hold the id's counter.
bool inNotes(const std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>& ranges,
             const ChangeID& id) {
    // The id's `mac` is not compared, so the caller must pass ranges and ids of the same machine.
    // Both ends of a range count: {5, 9} holds 5 and 9 but not 10.
    auto found = ranges.find(id.incarnation);
    if (found == ranges.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const auto& range) { return range.first <= id.counter && id.counter <= range.second; });
}

} // namespace

// A clock the caller passed in is kept; just the empty ones get the system's.
void FolderSyncEngine::Clocks::fillFromSystem() {
    if (!wallMillis) wallMillis = [] { return roza::wallMillis(); };
    if (!monotonicMillis) monotonicMillis = [] { return bootMillis(); };
}

FolderSyncEngine::ProblemError::ProblemError(Problem problem)
    : std::runtime_error(problemText(problem)), problem(problem) {}

FolderSyncEngine::OriginalError::OriginalError(OriginalProblem problem)
    : std::runtime_error(originalProblemText(problem)), problem(problem) {}

// `mac` is copied rather than moved because the author is built from the same parameter. The saved
// state is loaded from local files here; the shared folder is first asked for by checkRoot.
FolderSyncEngine::FolderSyncEngine(SyncMailbox mailbox, std::string mac, std::string name, fs::path stateURL,
                                   SyncRuleBook rules, std::optional<std::uint64_t> incarnation, Clocks clocks)
    : mailbox(std::move(mailbox)), mac(mac), name(std::move(name)), stateURL(std::move(stateURL)),
      author(incarnation ? SyncAuthor(mac, *incarnation) : SyncAuthor(mac)), replica(rules), clocks(std::move(clocks)) {
    this->clocks.fillFromSystem();
    loadState();
}

// MARK: - the model and saved state

bool FolderSyncEngine::applyChanges(const SyncChange& change) {
    // A change the replica does not take is not noted either, so `applied` and `counters` do not
    // gain it a second time.
    if (!replica.apply(change)) return false;
    noteTaken(change);
    return true;
}

// Does for a run of changes what applyChanges does for one: the replica calls back for a change it
// takes, and noteTaken records it.
std::size_t FolderSyncEngine::applyRun(std::span<const SyncChange> changes) {
    return replica.apply(changes, [this](const SyncChange& change) { noteTaken(change); });
}

// Ids that came in merely as a snapshot's claim are dealt with first. The replica already counts
// them as seen, so applyRun alone would pass over the changes and their effect would be missing.
std::size_t FolderSyncEngine::takeRead(std::vector<SyncChange>& changes) {
    claimedOnly.retakeInto(replica, changes, [this](const SyncChange& change) { noteTaken(change); });
    return applyRun(changes);
}

// These three go together: `applied` brings the change back at the next start until a base holds
// it, `stateChanged_` gets it saved, and `counters` feeds the read map on the card that lets its
// writer trim the outbox.
void FolderSyncEngine::noteTaken(const SyncChange& change) {
    applied.push_back(change);
    stateChanged_ = true;
    counters[change.id.mac][change.id.incarnation].insert(change.id.counter);
}

// Needed after the replica was replaced or merged as a whole, since noteTaken does not run for
// what comes in that way. Empty runs are left out, so a machine of which nothing was seen gets no
// entry.
void FolderSyncEngine::rebuildCounters() {
    counters.clear();
    replica.seen.forEachGroup([&](const std::string& other, std::uint64_t incarnation, const CounterRuns& runs) {
        if (!runs.empty()) counters[MacID(other)][incarnation].insert(runs);
    });
}

// Takes a batch in and saves it with one journal line. Changes of this machine are queued for
// posting unless `fromOthers` says they came from outside.
void FolderSyncEngine::addChanges(const std::vector<SyncChange>& changes, bool fromOthers) {
    std::vector<SyncChange> taken;
    std::vector<std::size_t> queued;
    for (const auto& change : changes) {
        // Asked anew at each step, after the changes before it were applied, so an id that stands
        // twice in the list is taken once.
        if (replica.seen.contains(change.id)) continue;
        applyChanges(change);
        if (!fromOthers && change.id.mac == mac) {
            outbox.push_back(change);
            stateChanged_ = true;
            // Indexes point into `taken`, not `changes`, because `taken` is what the journal line
            // will hold. With changes [A already seen, B made here, C of another machine], `taken`
            // becomes [B, C] and `queued` [0].
            queued.push_back(taken.size());
        }
        taken.push_back(change);
    }
    // A batch with nothing new costs no write.
    if (taken.empty()) return;
    saveTakenOrSay(taken, queued);
}

// The author gives the edit its id and stamp; the edit is then in the replica, the outbox and, if
// the disk allows, the saved state before the caller gets it back. A failed save does not undo the
// edit or throw.
SyncChange FolderSyncEngine::record(SyncTarget target, SyncOp op, std::int64_t wallMillis,
                                    std::int64_t monotonicMillis) {
    SyncChange change = author.make(std::move(target), std::move(op), wallMillis, monotonicMillis);
    applyChanges(change);
    outbox.push_back(change);
    stateChanged_ = true;
    // The journal line holds this one change, and index 0 marks it as queued, so readJournal puts
    // it back into the outbox too.
    saveTakenOrSay({change}, {0});
    return change;
}

void FolderSyncEngine::saveTakenOrSay(const std::vector<SyncChange>& changes, const std::vector<std::size_t>& queued) {
    try {
        saveTaken(changes, queued);
        saveFailed_ = false;
    } catch (const std::exception& error) {
        // The changes stay in the replica and the outbox, and the state stays changed: the pass's own
        // save writes them, or says why it cannot.
        stateChanged_ = true;
        // Said once for a row of failures; the next save that works clears the flag, and a later
        // failure is reported again.
        if (!saveFailed_)
            std::fprintf(stderr, "✗ [sync] %s could not be saved (%s); the changes made here wait to be saved\n",
                         stateURL.c_str(), error.what());
        saveFailed_ = true;
    }
}

// The journal lies beside the state under the same stem: "engine.json" gives "engine.journal".
fs::path FolderSyncEngine::journalPath() const {
    fs::path journalFile = stateURL;
    journalFile.replace_extension(".journal");
    return journalFile;
}

// The keys here are the ones loadState looks for. It treats outbox, applied, readNotes,
// localNames, ownOriginals and rootSeen as required, so leaving one out or renaming it would make
// the next start set the file aside as unreadable.
std::string FolderSyncEngine::stateText(std::string_view wholeId) const {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& state) {
        writeChanges(state.key("outbox"), outbox);
        writeChanges(state.key("applied"), applied);
        writeTexts(state.key("readNotes"), readNotes);
        writeTextMap(state.key("localNames"), localNames);
        writeOriginals(state.key("ownOriginals"), ownOriginals);
        state.key("rootSeen").writeBool(rootSeen);
        writeTexts(state.key("readSnapshots"), readSnapshots);
        writeLastSnapshot(state, lastSnapshot);
        writeCounterTable(state.key("snapshotCovers"), snapshotCovers);
        if (!claimedOnly.empty()) claimedOnly.write(state.key("claimedOnly"));
        // Past the saved state's own keys: the id that the journal of changes taken in since this
        // whole names in its first line.
        state.key("journal").writeString(wholeId);
    });
    return writer.takeBytes();
}

// Writes everything under a fresh id and starts a new journal. The order matters: the file is
// replaced first, and if that throws, the id, the sizes and `stateChanged_` still describe the
// whole before, whose journal stays usable. The old journal is unlinked last, when the new whole
// already holds its changes.
void FolderSyncEngine::saveState() {
    std::string wholeId = hexLower(randomBytes(8));
    std::string text = stateText(wholeId);
    makeFolders(stateURL.parent_path());
    writeReplacing(stateURL, text);
    // A journal left behind (the program stopping here) names the whole before and is not read again.
    journalId = std::move(wholeId);
    // The size of the whole sets how far its journal may grow; saveTaken compares the two.
    wholeBytes = text.size();
    journalBytes = 0;
    journal = JournalState::none;
    stateChanged_ = false;
    saveFailed_ = false;
    ::unlink(journalPath().c_str());
}

// A journal line does not clear `stateChanged_`, so at the end of a pass that took changes in,
// this folds the journal into a new whole even when each line was saved.
void FolderSyncEngine::saveStateIfChanged() {
    // A state file taken away is written again, though nothing in it changed.
    if (stateChanged_ || !somethingAt(stateURL)) saveState();
}

// Saves changes just taken in the cheaper way that works: one line at the end of the journal, or
// the whole state when the journal has grown too long, is in an unknown state or cannot be
// written.
void FolderSyncEngine::saveTaken(const std::vector<SyncChange>& changes, const std::vector<std::size_t>& queued) {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& taken) {
        writeChanges(taken.key("changes"), changes);
        taken.key("queued").writeArray([&](ArrayWriter& list) {
            for (std::size_t at : queued) list.element().writeUnsigned(at);
        });
    });
    std::string line = writer.takeBytes();
    // The newline marks the line as complete; readJournal drops a last line that lacks one.
    line += '\n';
    // The journal may grow to the size of the whole, or to kJournalFloor if that is more. With a
    // whole of 3 MB above the floor and 2.9 MB of journal, a line of 50 KB is still appended,
    // while one of 200 KB makes the whole be written and the journal start over.
    const bool fits = journalBytes + line.size() <= std::max(kJournalFloor, wholeBytes);
    if (journal != JournalState::unknown && fits && appendJournal(line)) return;
    saveState();
}

// Adds one line, and when it is the first since the whole was saved, writes it together with a
// header naming that whole. That header lets readJournal tell this journal from one left over from
// an earlier whole. False tells saveTaken to write the whole instead.
bool FolderSyncEngine::appendJournal(const std::string& line) {
    std::string header;
    if (journal == JournalState::none) {
        JSONWriter writer(false);
        writer.writeObject([&](ObjectWriter& of) { of.key("journalOf").writeString(journalId); });
        header = writer.takeBytes() + '\n';
    }
    try {
        if (header.empty())
            appendToFile(journalPath(), line);
        else
            writeFresh(journalPath(), header + line);
    } catch (const std::exception&) {
        // A part of the line may stay, cut: nothing is appended to it, the whole is written instead.
        journal = JournalState::unknown;
        return false;
    }
    journal = JournalState::open;
    // The header counts too, so the size matches what readJournal would find in the file after a
    // restart.
    journalBytes += header.size() + line.size();
    return true;
}

// Replays the journal onto the replica and the outbox and returns how many lines were taken. With
// a `wholeId` the header must name that whole; without one, when the state file is missing or
// unreadable, a journal of whichever whole is taken.
std::size_t FolderSyncEngine::readJournal(const std::optional<std::string>& wholeId) {
    // Stays like this on each early return below but the one for a missing journal, so the next
    // saveTaken writes a whole rather than append to a file that was not fully understood.
    journal = JournalState::unknown;
    journalBytes = 0;
    const std::optional<std::string> bytes = readFile(journalPath());
    if (!bytes) {
        // No journal file, but a whole with an id: the next line may start one. A state without an
        // id has nothing for a header to name, so the journal stays unknown until a whole is
        // saved.
        if (wholeId && !wholeId->empty()) {
            journalId = *wholeId;
            journal = JournalState::none;
        }
        return 0;
    }
    const std::string_view text = *bytes;
    const std::size_t headerEnd = text.find('\n');
    if (headerEnd == std::string_view::npos) return 0;
    JSONParser parser;
    std::optional<std::string> headerId;
    if (auto header = parser.parse(text.substr(0, headerEnd)); header && header->isObject())
        if (auto of = header->member("journalOf"))
            if (auto id = of->string()) headerId = std::string(*id);
    // A journal of another whole (one written before the whole read, or a whole put back from a
    // backup) holds nothing the whole lacks.
    if (!headerId || (wholeId && *wholeId != *headerId)) return 0;

    // Keeps a change from being queued twice when the outbox already holds it, as can happen after
    // setStateAside saved the waiting changes of a state whose journal repeats them.
    std::unordered_set<ChangeID, ChangeIDHash> waiting;
    for (const auto& change : outbox) waiting.insert(change.id);
    std::size_t lines = 0;
    std::size_t at = headerEnd + 1;
    bool whole = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // The program stopped while writing the last line: what it held was not saved yet.
        if (end == std::string_view::npos) {
            whole = false;
            break;
        }
        std::optional<std::vector<SyncChange>> changes;
        std::vector<std::size_t> queued;
        bool read = false;
        if (auto entry = parser.parse(text.substr(at, end - at)); entry && entry->isObject()) {
            auto changesElement = entry->member("changes"), queuedElement = entry->member("queued");
            if (changesElement && queuedElement && queuedElement->isArray()) {
                changes = readChanges(*changesElement);
                read = changes.has_value();
                for (JSONElement index : queuedElement->elements()) {
                    auto value = index.unsignedInteger();
                    // An index past the end of the changes makes the whole line count as
                    // unreadable, since it can no longer be told which changes were waiting to be
                    // posted.
                    if (!value || !changes || *value >= changes->size())
                        read = false;
                    else
                        queued.push_back(std::size_t(*value));
                }
            }
        }
        if (!read) {
            std::fprintf(stderr, "✗ [sync] %s could not be read past line %zu; the lines after it were left out\n",
                         journalPath().c_str(), lines + 2);
            whole = false;
            break;
        }
        std::vector<bool> isQueued(changes->size(), false);
        for (std::size_t index : queued) isQueued[index] = true;
        for (std::size_t i = 0; i < changes->size(); ++i) {
            SyncChange& change = (*changes)[i];
            // The result is not asked for: a change the replica already has may still be missing
            // from the outbox, and the test below settles that on its own.
            applyChanges(change);
            if (isQueued[i] && change.id.mac == mac && waiting.insert(change.id).second) {
                outbox.push_back(std::move(change));
                stateChanged_ = true;
            }
        }
        ++lines;
        at = end + 1;
    }
    // Appending may go on when the journal was read to its end and belongs to the whole just
    // loaded. After a cut or bad line it may not: a line added behind that point would not be
    // reached at the next start.
    if (whole && wholeId) {
        journalId = *headerId;
        journalBytes = text.size();
        journal = JournalState::open;
    }
    return lines;
}

// Restores the engine from the state file, the base and the journal. The state is decoded into
// `saved` first, and the engine's own fields are filled when all of it has read, so a
// half-readable file does not leave a mixture. Then come the base replica, the changes in
// `applied` on top of it, the journal's changes after those, and last the clock, which must see
// the outcome of them all.
void FolderSyncEngine::loadState() {
    // Whatever it reads, the next save writes the whole again.
    stateChanged_ = true;
    std::optional<std::string> bytes = readFile(stateURL, JSONParser::padding());
    if (!bytes) {
        // Missing, the engine starts empty (but for a journal's changes); there but unreadable, it goes
        // aside rather than be lost to the next save.
        if (somethingAt(stateURL)) {
            setStateAside({});
        } else if (readJournal(std::nullopt) > 0) {
            resumeClock(author, replica, outbox);
        }
        return;
    }
    const std::size_t savedBytes = bytes->size();

    struct Saved {
        std::vector<SyncChange> outbox, applied;
        std::set<std::string> readNotes, readSnapshots;
        std::map<std::string, std::string> localNames;
        std::map<std::string, Original> ownOriginals;
        bool rootSeen = false;
        std::optional<LastSnapshot> lastSnapshot;
        CounterTable snapshotCovers;
        std::string journalId; // empty in a state saved before there was a journal
        ClaimedOnly claimedOnly;
    };
    JSONParser parser;
    std::optional<JSONElement> root = parser.parse(*bytes);
    // Gives nothing as soon as a required key is missing or one that is there has the wrong form.
    // snapshotCovers, journal and claimedOnly may be absent or null and then keep their empty
    // defaults.
    const auto decode = [&]() -> std::optional<Saved> {
        if (!root || !root->isObject()) return std::nullopt;
        Saved saved;
        auto outboxElement = root->member("outbox"), appliedElement = root->member("applied"),
             readNotesElement = root->member("readNotes"), localNamesElement = root->member("localNames"),
             originalsElement = root->member("ownOriginals"), rootSeenElement = root->member("rootSeen");
        if (!outboxElement || !appliedElement || !readNotesElement || !localNamesElement || !originalsElement ||
            !rootSeenElement)
            return std::nullopt;
        auto outboxChanges = readChanges(*outboxElement), appliedChanges = readChanges(*appliedElement);
        auto notes = readTexts(*readNotesElement);
        auto seenFlag = rootSeenElement->boolean();
        if (!outboxChanges || !appliedChanges || !notes || !seenFlag || !localNamesElement->isObject() ||
            !originalsElement->isObject())
            return std::nullopt;
        saved.outbox = std::move(*outboxChanges);
        saved.applied = std::move(*appliedChanges);
        saved.readNotes = std::move(*notes);
        saved.rootSeen = *seenFlag;
        auto names = readTextMap(*localNamesElement);
        if (!names) return std::nullopt;
        saved.localNames = std::move(*names);
        auto originals = readOriginals(*originalsElement);
        if (!originals) return std::nullopt;
        saved.ownOriginals = std::move(*originals);
        if (!readSnapshotKeys(*root, saved.readSnapshots, saved.lastSnapshot)) return std::nullopt;
        if (auto covers = root->member("snapshotCovers"); covers && !covers->isNull()) {
            auto table = readCounterTable(*covers);
            if (!table) return std::nullopt;
            saved.snapshotCovers = std::move(*table);
        }
        if (auto journalOf = root->member("journal"); journalOf && !journalOf->isNull()) {
            auto id = journalOf->string();
            if (!id) return std::nullopt;
            saved.journalId = std::string(*id);
        }
        if (auto claimed = root->member("claimedOnly"); claimed && !claimed->isNull()) {
            auto read = ClaimedOnly::read(*claimed);
            if (!read) return std::nullopt;
            saved.claimedOnly = std::move(*read);
        }
        return saved;
    };

    std::optional<Saved> saved = decode();
    if (!saved) {
        // Rewriting it would lose every change it still holds: it goes aside, and the waiting changes
        // that still read are kept.
        std::vector<SyncChange> kept;
        if (root && root->isObject())
            if (auto waiting = root->member("outbox"); waiting && waiting->isArray())
                for (JSONElement each : waiting->elements()) {
                    auto decoded = readSyncChange(each);
                    if (auto* change = std::get_if<SyncChange>(&decoded)) kept.push_back(std::move(*change));
                }
        setStateAside(std::move(kept));
        return;
    }

    outbox = std::move(saved->outbox);
    readNotes = std::move(saved->readNotes);
    localNames = std::move(saved->localNames);
    ownOriginals = std::move(saved->ownOriginals);
    rootSeen = saved->rootSeen;
    readSnapshots = std::move(saved->readSnapshots);
    snapshotCovers = std::move(saved->snapshotCovers);
    lastSnapshot = saved->lastSnapshot;
    claimedOnly = std::move(saved->claimedOnly);

    // The base is the replica as it stood at the last snapshot posted or merged; without it the
    // replica starts empty.
    const fs::path base = basePath();
    std::optional<SyncReplica> baseReplica;
    // Kept apart from whether the base decodes: one that is there but unreadable, or gone though
    // snapshots were posted or read, means that notes and snapshots marked as read must be read
    // again.
    const bool baseThere = somethingAt(base);
    NewestStamp newestInBase{author.clock().mac()};
    // This is the engine's own file, so it is decoded with kAnyIDs and without a bound on its
    // claims, unlike the snapshots that mergeSnapshots reads from the folder.
    if (baseThere)
        if (auto baseBytes = readFile(base))
            baseReplica =
                SyncSnapshot::decode(*baseBytes, replica.rules, &newestInBase, nullptr, SyncSnapshot::kAnyIDs);
    std::optional<std::uint64_t> baseState;
    if (baseReplica) {
        replica = std::move(*baseReplica);
        // Remembered to tell, once `applied` and the journal are in, whether either moved the
        // replica's newest stamp.
        baseState = replica.stamps().now();
        // Must come before the changes of `applied` are noted, as it clears `counters` and would
        // wipe what noteTaken adds.
        rebuildCounters();
    } else if (baseThere || lastSnapshot || !readSnapshots.empty()) {
        // A base that was written and does not read: `applied` holds only what came after it, so what
        // was read before must be read again, or the replica would stay short of it for good.
        readNotes.clear();
        readSnapshots.clear();
        wholeOwnNotes.clear();
    }
    // Taken again whatever the base's seen set holds: a change read after a claim on its id came in
    // holds its effect only here.
    for (const auto& change : saved->applied) {
        replica.retake(change);
        // Fills `applied` again as well as the counters: the list in `saved` is walked, the
        // engine's own starts empty, and the next whole needs it complete until a new base is
        // written.
        noteTaken(change);
    }
    wholeBytes = savedBytes;
    // Comes after `applied`, since the journal holds what was taken in after that whole was saved.
    readJournal(saved->journalId);
    // The base's own newest stamp stands while no change came into the replica after it.
    const bool baseAlone = baseState && replica.stamps().now() == *baseState;
    resumeClock(author, replica, outbox, baseAlone ? &newestInBase : nullptr);
}

// Moves an unreadable state file out of the way and goes on with the waiting changes that could
// still be decoded. The other fields keep their empty starting values, so the notes and snapshots
// in the folder count as unread and are read again.
void FolderSyncEngine::setStateAside(std::vector<SyncChange> kept) {
    const fs::path folder = stateURL.parent_path();
    const fs::path aside = folder / freeFileName("engine-unreadable", "json", folder);
    // The exclusive rename does not replace a file that already has the name, so an earlier state
    // set aside is kept. If it fails the file stays where it is, and the message says so.
    const bool moved = renameExclusive(stateURL, aside) == 0;
    std::fprintf(stderr, "✗ [sync] %s could not be read; %s, and %zu waiting changes were kept\n", stateURL.c_str(),
                 moved ? ("it was moved aside to " + aside.filename().string()).c_str() : "it stays", kept.size());
    // A change of another machine still goes into the replica, but just this machine's own return
    // to the outbox.
    for (auto& change : kept)
        if (applyChanges(change) && change.id.mac == mac) {
            outbox.push_back(std::move(change));
            stateChanged_ = true;
        }
    // Whichever whole the journal followed, its changes are the person's own edits.
    readJournal(std::nullopt);
    resumeClock(author, replica, outbox);
}

// Makes "<under>/<mac>" below the mailbox root and returns its path, for example "notes/<mac>". An
// error is passed on, so the calling pass stops before it writes anything there.
fs::path FolderSyncEngine::ownFolder(std::string_view under) {
    const std::string relative = std::string(under) + "/" + mac;
    try {
        makeFoldersBelow(mailbox.root, relative);
    } catch (const FileError& error) {
        // ELOOP means a link stands where a folder should be. It is reported once for each path,
        // though each pass that meets it fails again.
        if (error.code() == ELOOP && saidLinks_.insert(error.path().string()).second)
            std::fprintf(stderr, "✗ [sync] %s; nothing of this computer's is written or removed there\n", error.what());
        throw;
    }
    return mailbox.root / relative;
}

// Run at the start of a pass. The first time the root is found, it makes this machine's notes
// folder, writes its card and saves that the root was seen; later calls return early. It does not
// make a missing root, since an empty folder in its place would look like one that others had
// cleared.
void FolderSyncEngine::checkRoot() {
    if (mailbox.unconfirmed && !mailbox.confirm()) throw ProblemError(Problem::notSetUp);
    if (somethingAt(mailbox.root)) {
        if (rootSeen) return;
        rootSeen = true;
        stateChanged_ = true;
        ownFolder("notes");
        writeCard(std::nullopt);
        saveState();
        return;
    }
    // `rootSeen` is saved with the state, so a folder that was there in an earlier run is reported
    // as gone rather than as not set up.
    throw ProblemError(rootSeen ? Problem::folderGone : Problem::notSetUp);
}

// Unlike checkRoot this makes the root itself, so it is the step for a first set-up or for a
// folder that has gone missing.
void FolderSyncEngine::setUp() {
    if (mailbox.unconfirmed && !mailbox.confirm()) throw ProblemError(Problem::notSetUp);
    mailbox.makeRoot();
    rootSeen = true;
    stateChanged_ = true;
    ownFolder("notes");
    writeCard(std::nullopt);
    saveState();
}

// Fills the folder again from what this machine holds. The snapshot goes first because it carries
// the full replica, including changes whose notes were removed long ago. Posting it empties
// `applied`, so postChanges afterwards draws its notes from the outbox.
void FolderSyncEngine::uploadAgain() {
    setUp();
    // The slash belongs to the prefix, so an id that merely begins with this one does not match.
    const std::string own = mac + "/";
    std::erase_if(readNotes, [&](const std::string& key) { return key.starts_with(own); });
    stateChanged_ = true;
    // Without a remembered card, writeCard writes the file even if nothing on it has changed.
    lastCard.reset();
    postSnapshot(double(clocks.wallMillis()) / 1000.0);
    postChanges();
}

// MARK: - posting

std::optional<FolderSyncEngine::FileLook> FolderSyncEngine::lookAt(const fs::path& file) {
    return lookAt(AT_FDCWD, file.c_str());
}

// Describes a file by device, inode, size and time of change, so a replaced or edited file can be
// told from the one seen before without reading it. Links are followed, and a file that cannot be
// looked at gives nothing.
std::optional<FolderSyncEngine::FileLook> FolderSyncEngine::lookAt(int folder, const char* name) {
    struct stat status {};
    if (::fstatat(folder, name, &status, 0) != 0) return std::nullopt;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2,000,000,005.
    return FileLook{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::uint64_t(status.st_size),
                    std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// True makes postChanges leave the note out of the existing ones, so its waiting changes count as
// unposted and go into a new note. A note is opened just when its name covers something still in
// the outbox; the others are left alone. `outboxCounters` must be sorted, as it is searched by
// bisection.
bool FolderSyncEngine::noteNeedsPostingAgain(const std::string& noteName,
                                             const std::map<std::uint64_t, std::vector<std::uint64_t>>& outboxCounters,
                                             const fs::path& notesFolder) {
    auto ranges = SyncMailbox::noteRanges({noteName});
    if (ranges.empty()) return false;
    const auto& [incarnation, pairs] = *ranges.begin();
    auto waiting = outboxCounters.find(incarnation);
    if (waiting == outboxCounters.end()) return false;
    const auto& sorted = waiting->second;
    bool holdsWaiting = false;
    for (const auto& [first, last] : pairs) {
        // Finds the first waiting counter not below the range and checks that it lies inside. With
        // [3, 8] waiting, the range 4 to 7 finds 8 and holds nothing, while 5 to 9 finds 8 and
        // does.
        auto at = std::lower_bound(sorted.begin(), sorted.end(), first);
        if (at != sorted.end() && *at <= last) holdsWaiting = true;
    }
    if (!holdsWaiting) return false;
    // A note found whole is trusted while the folder holds that same file; one cut or changed since,
    // or brought down again by the sync app, is read again.
    const fs::path file = notesFolder / noteName;
    const std::optional<FileLook> look = lookAt(file);
    if (auto whole = wholeOwnNotes.find(noteName); whole != wholeOwnNotes.end()) {
        if (look == whole->second) return false;
        wholeOwnNotes.erase(whole);
    }
    auto bytes = readCloudFile(file, kLargestNote);
    if (!bytes) return true;
    if (!SyncNotes::read(*bytes)) return true;
    // The look was taken before the bytes were read, so if the file changed in between, the next
    // look differs and the note is read again.
    if (look) wholeOwnNotes.emplace(noteName, *look);
    return false;
}

// Posts this machine's changes that no usable note in the folder holds, then offers originals,
// renews the card and clears out notes nobody needs. Returns the number of changes written.
// Calling it again with nothing new writes no note, as the names in the folder show what is
// already posted.
std::size_t FolderSyncEngine::postChanges() {
    checkRoot();
    const fs::path notesFolder = ownFolder("notes");
    ownFolder("snapshots");
    std::vector<std::string> existing = listed(notesFolder);

    std::map<std::uint64_t, std::vector<std::uint64_t>> outboxCounters;
    for (const auto& change : outbox)
        if (change.id.mac == mac) outboxCounters[change.id.incarnation].push_back(change.id.counter);
    // noteNeedsPostingAgain searches these lists by bisection, and the order of the outbox does
    // not promise ascending counters.
    for (auto& [incarnation, values] : outboxCounters) std::sort(values.begin(), values.end());
    std::erase_if(existing,
                  [&](const std::string& note) { return noteNeedsPostingAgain(note, outboxCounters, notesFolder); });
    // What a write killed half way left, under names no later write takes again.
    removeStalePartFiles(mailbox.root, "notes/" + mac);
    removeStalePartFiles(mailbox.root, "snapshots/" + mac);

    // A snapshot was posted once but none of this machine's is left in the folder, so a new one is
    // made. That empties `applied`; the changes it held are in the new snapshot.
    if (lastSnapshot && endingIn(listed(mailbox.snapshotsFolder(mac)), ".snap").empty())
        postSnapshot(double(clocks.wallMillis()) / 1000.0);

    // Built after the damaged notes were struck from `existing`, so their changes show up as not
    // posted.
    const auto ranges = SyncMailbox::noteRanges(existing);
    const auto posted = [&](const ChangeID& id) { return inNotes(ranges, id); };
    std::vector<SyncChange> pending;
    std::unordered_set<ChangeID, ChangeIDHash> taken;
    // `applied` is searched too: a change already trimmed from the outbox is posted again if its
    // note has vanished from the folder. A change made here usually stands in both lists, and
    // `taken` lets it through once.
    for (const auto* list : {&outbox, &applied})
        for (const auto& change : *list)
            if (change.id.mac == mac && taken.insert(change.id).second && !posted(change.id)) pending.push_back(change);

    std::size_t count = 0;
    for (auto& [incarnation, run] : SyncNotes::runs(std::move(pending))) {
        // A run is split into pieces by kNoteLimit. A piece is either a single change with a file
        // or note bytes; the latter are read back to learn which counters the name must state.
        for (const auto& piece : SyncNotes::make(run, SyncNotes::kNoteLimit)) {
            std::vector<SyncChange> changes;
            if (auto* file = std::get_if<SyncNotes::Piece::File>(&piece.value)) {
                changes.push_back(file->change);
            } else if (auto read = SyncNotes::read(piece.bytes())) {
                changes = std::move(*read);
            }
            // Without a change there is no first or last counter to build a name from, so such a
            // piece is not written.
            if (changes.empty()) continue;
            // The name states what the note holds: incarnation 7 with counters 12 to 15 gives
            // "7-12-15-<random>.note". noteRanges reads this back, so whether a change is posted
            // can be decided without opening files.
            const std::string noteName =
                std::to_string(incarnation) + "-" + std::to_string(changes.front().id.counter) + "-" +
                std::to_string(changes.back().id.counter) + "-" + SyncMailbox::randomPart() + ".note";
            writeFileInPieces(piece.bytes(), notesFolder / noteName);
            // Marked as read after the write has worked, so readOthers does not take this
            // machine's own note in again, and a failed write leaves the change to be posted by
            // the next pass.
            readNotes.insert(mac + "/" + noteName);
            stateChanged_ = true;
            count += changes.size();
        }
    }
    rotateOffer();
    writeCard(std::nullopt);
    saveStateIfChanged();
    // Last on purpose: a save that throws leaves the old notes in the folder.
    removeReadNotes();
    return count;
}

// MARK: - reading

std::size_t FolderSyncEngine::readOthers() {
    checkRoot();
    // The cards first: they bound what the snapshots read next may claim for their machines. A card is
    // read again only once its file is another (the look is taken before the bytes are read, so a
    // change in between is read at the next pass), whether it read or not the time before.
    const fs::path cardsFolder = mailbox.cardsFolder();
    // A card changed less than kLookSettles ago is read but its look is not remembered, since a
    // second write so soon could leave the same size and time. Milliseconds times 1,000,000 give
    // the nanoseconds of FileLook. The system's clock is asked because the value is compared with
    // file times.
    const std::int64_t settledBefore = (roza::wallMillis() - kLookSettles) * 1'000'000;
    const Descriptor cardsOpen(::open(cardsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The names come in the order of the pass before, but for a few: each look is found where the
    // last one left off.
    std::size_t cursor = 0;
    // Finds the look of the pass before, or null for a new card. With looks for a, b, d and the
    // names a, b, c, d, the cursor hits a and b, c misses and is searched for in vain, and the
    // cursor still stands at d for the next name.
    const auto lookBefore = [&](const std::string& file) -> const FileLook* {
        if (cursor < cardLooks.size() && cardLooks[cursor].first == file) return &cardLooks[cursor++].second;
        const auto at =
            std::lower_bound(cardLooks.begin(), cardLooks.end(), file,
                             [](const auto& entry, const auto& name) { return canonicalOrder(entry.first, name) < 0; });
        if (at == cardLooks.end() || at->first != file) return nullptr;
        cursor = std::size_t(at - cardLooks.begin()) + 1;
        return &at->second;
    };
    std::vector<std::pair<std::string, FileLook>> looks;
    looks.reserve(cardLooks.size());
    for (std::string& file : endingIn(listed(cardsFolder), ".card")) {
        // Takes off the five characters of ".card"; what remains is the id of the machine the card
        // speaks for.
        const std::string_view other = std::string_view(file).substr(0, file.size() - 5);
        if (other == mac || !SyncIdentity::isPathSafe(other)) continue;
        const std::optional<FileLook> look = cardsOpen.fd >= 0 ? lookAt(cardsOpen.fd, file.c_str()) : std::nullopt;
        if (!look) continue;
        if (const FileLook* before = lookBefore(file); before && *before == *look) {
            looks.emplace_back(std::move(file), *look);
            continue;
        }
        auto bytes = readCloudFile(cardsFolder / file, kLargestNote);
        if (!bytes) continue;
        auto card = MacCard::unseal(*bytes);
        // A card speaks only for the machine whose file it is.
        if (card && card->mac == other) cards[std::string(other)] = std::move(*card);
        if (look->modifiedNanos < settledBefore) looks.emplace_back(std::move(file), *look);
    }
    // Replaced as a whole, so looks of files no longer there drop out. The cards already read stay
    // in `cards`.
    cardLooks = std::move(looks);
    const std::size_t before = replica.seen.size();
    mergeSnapshots();
    // What snapshots bring is counted by how much the seen set grew; the notes below add the
    // counts from takeRead.
    std::size_t count = replica.seen.size() - before;

    const fs::path notesRoot = mailbox.root / "notes";
    for (const std::string& folder : listed(notesRoot)) {
        if (!SyncIdentity::isPathSafe(folder)) continue;
        // This machine's own folder is read too, which brings its changes back after its local
        // state was lost.
        const bool own = folder == mac;
        if (own) {
            // Nothing of this computer's is read through a link in the place of its folder.
            const int opened = openFolderBelow(mailbox.root, "notes/" + mac);
            if (opened < 0) continue;
            ::close(opened);
        }
        for (const std::string& noteName : endingIn(listed(notesRoot / folder), ".note")) {
            std::string key = folder + "/" + noteName;
            if (readNotes.contains(key) || waitingForClock.waits(key, clocks.wallMillis())) continue;
            // A note is passed over unopened when the replica holds its changes, not when some
            // snapshot of another machine only claims them.
            if (SyncNotes::allSeen(replica.seen, noteName, folder) && !claimedOnly.holdsAnyOf(noteName, folder)) {
                readNotes.insert(std::move(key));
                stateChanged_ = true;
                continue;
            }
            // Asked after the test above, so a note put aside can still be marked as read once its
            // changes have arrived another way.
            if (setAside.contains(key)) continue;
            const fs::path file = notesRoot / folder / noteName;
            if (readsThroughCloud && !evictIfUploaded(file)) continue;
            std::optional<std::vector<SyncChange>> changes;
            try {
                auto bytes = readCloudFile(file, kLargestNote);
                if (!bytes) continue;
                std::string refusal;
                changes = SyncNotes::read(*bytes, &refusal);
                // One cut or changed on its way may yet arrive whole; a sealed one reads as it is.
                if (!changes && !refusal.empty()) putAside(key, "note", refusal);
            } catch (const std::bad_alloc&) {
                putAside(key, "note", "it could not be read in the memory there was");
                continue;
            }
            if (!changes) continue;
            ++notesOpened;
            // Only the changes of the machine whose note it is count: a note carries no others.
            std::erase_if(*changes, [&](const SyncChange& change) { return change.id.mac != folder; });
            // A change stamped more than a day ahead waits for the clock; the rest are taken now. In
            // this computer's own folder too: one it wrote is read already, so such a one was planted.
            const std::optional<std::int64_t> readableFrom = HybridClock::takeOutAhead(*changes, clocks.wallMillis());
            if (!own) {
                const std::int64_t now = clocks.monotonicMillis();
                // Moves this machine's clock past the stamps read, so that an edit made here
                // afterwards counts as later than what it was based on.
                for (const auto& change : *changes) author.clock().observe(change.stamp, now);
            }
            count += takeRead(*changes);
            // The note is not marked as read, as some of its changes were held back. When the
            // clock has come far enough it is opened again; those taken now are seen by then and
            // are not taken twice.
            if (readableFrom) {
                waitingForClock.wait(key, *readableFrom, folder, mailbox.root.native());
                continue;
            }
            waitingForClock.from.erase(key);
            readNotes.insert(std::move(key));
            stateChanged_ = true;
        }
    }
    // Done after the cards and notes are in, so this pass's confirmations already count, and
    // before the save that records the shorter outbox.
    trimOutbox();
    writeCard(std::nullopt);
    saveStateIfChanged();
    return count;
}

// MARK: - snapshots

bool FolderSyncEngine::snapshotDue(double nowSeconds) const {
    // The first snapshot waits for kFirstSnapshotAt ids. After that one is due when kSnapshotEvery
    // ids have come in since the last, or when there is at least one new id and the last is
    // kSnapshotAge old. With 100 ids then and 101 now, age decides; with 100 and 100, age alone
    // does not make one due.
    const auto held = std::int64_t(replica.seen.size());
    if (!lastSnapshot) return held >= std::int64_t(kFirstSnapshotAt);
    if (held - lastSnapshot->seen >= std::int64_t(kSnapshotEvery)) return true;
    return lastSnapshot->seen < held && nowSeconds - lastSnapshot->at >= kSnapshotAge;
}

// Posts the whole replica as one file and keeps the same bytes as the local base. The file in the
// folder is written first, and `applied` is emptied when the base is in place, so an error on the
// way leaves the changes in the saved state.
void FolderSyncEngine::postSnapshot(double nowSeconds) {
    checkRoot();
    const std::string bytes = SyncSnapshot::encode(replica.entities, replica.seen, mac);
    // 1200 seen ids and incarnation 7 give "1200-7-<random>.snap"; orderSnapshots ranks the files
    // by name alone.
    const std::string snapshotName = std::to_string(replica.seen.size()) + "-" + std::to_string(author.incarnation()) +
                                     "-" + SyncMailbox::randomPart() + ".snap";
    const fs::path folder = ownFolder("snapshots");
    writeFileInPieces(bytes, folder / snapshotName);
    readSnapshots.insert(mac + "/" + snapshotName);
    stateChanged_ = true;
    std::map<std::string, std::uint64_t> covers;
    for (const auto& [incarnation, counter] : SyncSnapshot::covered(replica.seen, mac))
        covers[incarnation] = std::uint64_t(counter);
    // Remembers how far this snapshot reaches into this machine's own counters.
    // notesNoMachineNeeds asks for it before a note may go.
    snapshotCovers[snapshotName] = std::move(covers);

    std::vector<std::string> names = endingIn(listed(folder), ".snap");
    SyncMailbox::orderSnapshots(names);
    // The two foremost in the order stay. The second is the fallback for a machine that cannot
    // read the first, and it is also the one whose coverage decides which notes can be removed.
    for (std::size_t i = 2; i < names.size(); ++i) removeBelow(mailbox.root, "snapshots/" + mac + "/" + names[i]);
    names.resize(std::min<std::size_t>(names.size(), 2));
    std::erase_if(snapshotCovers,
                  [&](const auto& entry) { return std::find(names.begin(), names.end(), entry.first) == names.end(); });
    writeBase(bytes);
    lastSnapshot = LastSnapshot{std::int64_t(replica.seen.size()), nowSeconds};
    saveState();
}

// Keeps a file from being opened again while the program runs and reports it once. The list is not
// part of the saved state, so the file is tried again after a restart.
void FolderSyncEngine::putAside(const std::string& key, const char* what, std::string_view why) {
    if (!setAside.insert(key).second) return;
    std::fprintf(stderr, "✗ [sync] the %s %s in %s is passed over: %.*s\n", what, key.c_str(), mailbox.root.c_str(),
                 int(why.size()), why.data());
}

bool FolderSyncEngine::ClockWaits::waits(const std::string& key, std::int64_t wall) const {
    auto waiting = from.find(key);
    // At the very moment `readable` is reached the file no longer waits.
    return waiting != from.end() && wall < waiting->second;
}

void FolderSyncEngine::ClockWaits::wait(const std::string& key, std::int64_t readable, const std::string& other,
                                        std::string_view where) {
    // The time is renewed at each call, while the message below comes once for each machine,
    // however many of its files wait.
    from[key] = readable;
    if (!said.insert(other).second) return;
    std::fprintf(stderr,
                 "✗ [sync] changes of %s in %.*s are stamped more than a day ahead of this computer's clock; they "
                 "wait until the clock is within a day of them\n",
                 other.c_str(), int(where.size()), where.data());
}

void FolderSyncEngine::writeBase(const std::string& data) {
    makeFolders(stateURL.parent_path());
    writeReplacing(basePath(), data);
    // Cleared after the base is written, since the base now holds these changes. If the program
    // stops before the state is saved, loadState takes the older state's `applied` again on top of
    // the new base.
    applied.clear();
    stateChanged_ = true;
}

// Merges at most one snapshot of each machine in a pass. The newest is tried first, and an older
// one has its turn when that one cannot be read, is put aside or must wait for the clock. When a
// merge changed the replica, a new base is written at the end.
void FolderSyncEngine::mergeSnapshots() {
    std::vector<std::string> merged;
    const fs::path snapshotsRoot = mailbox.root / "snapshots";
    // How far each machine's notes in the folder reach, listed the first time a snapshot's claims ask.
    const fs::path notesRoot = mailbox.root / "notes";
    std::optional<std::set<std::string, std::less<>>> noteFolders;
    std::map<std::string, std::map<std::uint64_t, std::uint64_t>, std::less<>> reached;
    // Gives the highest counter that the notes in the folder reach for a machine and incarnation,
    // or 0 if there are none. Folders are listed on the first question and kept, so many claims
    // about one machine cost one listing.
    const auto notesReach = [&](std::string_view other, std::uint64_t incarnation) -> std::uint64_t {
        auto known = reached.find(other);
        if (known == reached.end()) {
            if (!noteFolders) {
                const std::vector<std::string> folders = listed(notesRoot);
                noteFolders.emplace(folders.begin(), folders.end());
            }
            const bool there = noteFolders->contains(other) && SyncIdentity::isPathSafe(other);
            known = reached
                        .emplace(std::string(other), there ? reachOfNotes(endingIn(listed(notesRoot / other), ".note"))
                                                           : std::map<std::uint64_t, std::uint64_t>{})
                        .first;
        }
        const auto reach = known->second.find(incarnation);
        return reach == known->second.end() ? 0 : reach->second;
    };
    for (const std::string& folder : listed(snapshotsRoot)) {
        if (!SyncIdentity::isPathSafe(folder)) continue;
        std::vector<std::string> names = endingIn(listed(snapshotsRoot / folder), ".snap");
        SyncMailbox::orderSnapshots(names);
        for (const std::string& snapshotName : names) {
            std::string key = folder + "/" + snapshotName;
            // The names run from newest to oldest, so what follows a snapshot already read is
            // older still and is not looked at.
            if (readSnapshots.contains(key)) break;
            if (setAside.contains(key) || waitingForClock.waits(key, clocks.wallMillis())) continue;
            const fs::path file = snapshotsRoot / folder / snapshotName;
            if (readsThroughCloud && !evictIfUploaded(file)) continue;
            std::optional<SyncReplica> snapshot;
            try {
                auto bytes = readCloudFile(file, kLargestSnapshot);
                if (!bytes) continue;
                SyncSnapshot::Refusal refusal = SyncSnapshot::Refusal::unsealed;
                // Limits which seen ids the snapshot may claim, judged by the cards read just
                // before, the reach of the notes in the folder and this machine's own author. This
                // is why readOthers reads the cards first.
                const SyncSnapshot::ClaimBound believed = claimBoundOf(folder, cards, notesReach, mac, author);
                snapshot = SyncSnapshot::decode(*bytes, replica.rules, nullptr, &refusal, SyncSnapshot::kMostSeenIDs,
                                                &believed);
                // One cut or changed on its way may yet arrive whole; a sealed one reads as it is.
                if (!snapshot && refusal != SyncSnapshot::Refusal::unsealed)
                    putAside(key, "snapshot", SyncSnapshot::refusalText(refusal));
            } catch (const std::bad_alloc&) {
                putAside(key, "snapshot", "it could not be read in the memory there was");
            }
            if (!snapshot) continue;
            // Stamped more than a day ahead of this computer's clock, it waits whole, and an older one
            // of the machine is tried. A stamp naming this computer counts too: it wrote none such.
            const std::optional<std::int64_t> latest = SyncReplica::latestWall(snapshot->entities);
            if (latest && clocks.wallMillis() < HybridClock::readableAt(*latest)) {
                waitingForClock.wait(key, HybridClock::readableAt(*latest), folder, mailbox.root.native());
                continue;
            }
            const std::optional<Stamp> newest = SyncReplica::newestOtherStamp(mac, snapshot->entities);
            waitingForClock.from.erase(key);
            // However the claims are spread over files, the replica holds no more ids of a machine than
            // one snapshot may name, and no machine's claims take room from another's.
            if (!SyncSnapshot::mergeFits(replica.seen, snapshot->seen)) {
                putAside(key, "snapshot", SyncSnapshot::refusalText(SyncSnapshot::Refusal::tooManyHeld));
                continue;
            }
            // Merged whatever its claims say, as a claim alone vouches for nothing: one that brings
            // nothing new leaves the replica and its base as they were.
            claimedOnly.merging(snapshot->seen, folder, replica.seen);
            bool changed = false;
            try {
                changed = replica.merge(snapshot->entities, snapshot->seen);
            } catch (const std::bad_alloc&) {
                // Merging it again, at the next start, changes nothing of what was merged.
                putAside(key, "snapshot", "it could not be merged in the memory there was");
                continue;
            }
            if (changed) {
                // Moves the clock past what was merged, leaving out stamps that name this machine
                // itself.
                if (newest) author.clock().observe(*newest, clocks.monotonicMillis());
                merged.push_back(key);
            }
            readSnapshots.insert(std::move(key));
            stateChanged_ = true;
            break;
        }
    }
    if (merged.empty()) return;
    // Without a base that holds them, the snapshots merged are read again at the next start.
    const auto readAgain = [&] {
        for (const std::string& key : merged) readSnapshots.erase(key);
    };
    try {
        // A merge does not pass through noteTaken, so neither `counters` nor `applied` knows what
        // it brought. The counters are drawn anew from the seen set, and the base written next is
        // what keeps the merged content for the next start.
        rebuildCounters();
        writeBase(SyncSnapshot::encode(replica.entities, replica.seen, mac));
    } catch (const std::bad_alloc&) {
        readAgain();
        for (const std::string& key : merged) putAside(key, "snapshot", "it could not be kept in the memory there was");
    } catch (...) {
        readAgain();
        throw;
    }
}

// MARK: - cards, confirmation and clean-up

MacCard::ReadMap FolderSyncEngine::readMap() const { return readMapOf(counters, mac, claimedOnly); }

void FolderSyncEngine::writeSealedCard(const MacCard& card, const fs::path& file) {
    writeFileInPieces(card.sealed(), file);
}

// Tells the others how far this machine has read, with a digest of its view. An unchanged card is
// not written again until kCardAgain has passed or the file is missing; after that it is renewed
// with a new time even if nothing else changed.
void FolderSyncEngine::writeCard(std::optional<bool> left) {
    // The digest runs over the whole view, so it is kept until the number of seen ids changes.
    if (!digest || digest->seen != replica.seen.size()) digest = Digest{replica.seen.size(), replica.view().digest()};
    const std::int64_t now = clocks.wallMillis();
    MacCard card{mac, name, author.incarnation(), author.counter(), readMap(), now, digest->value, left};
    const fs::path file = ownCardURL();
    if (lastCard && now - lastCard->written < kCardAgain && somethingAt(file)) {
        // The time is made equal before comparing, as it differs at nearly each call and would
        // make the card look changed.
        MacCard same = card;
        same.at = lastCard->card.at;
        if (same == lastCard->card) return;
    }
    lastCard = LastCard{card, now};
    writeSealedCard(card, file);
}

// The machines whose word counts before something is trimmed or removed: all known ones but this
// one and those marked as left. A card that does not say whether its machine left counts as still
// there. The pointers lead into `cards` and are good while their entries stay.
std::vector<const MacCard*> FolderSyncEngine::confirmingCards() const {
    std::vector<const MacCard*> confirming;
    for (const auto& [other, card] : cards)
        if (other != mac && card.left != true) confirming.push_back(&card);
    return confirming;
}

void FolderSyncEngine::trimOutbox() {
    const auto confirming = confirmingCards();
    // With no other machine known there is nobody to confirm, and the outbox is left as it is.
    if (confirming.empty() || outbox.empty()) return;
    // A change leaves only once it is in a note of this computer's: a card speaks only for its writer,
    // and one forged to say a change was read before it was written anywhere would have it go
    // unposted for good once a merge had let `applied` go.
    const auto posted = SyncMailbox::noteRanges(endingIn(listed(mailbox.notesFolder(mac)), ".note"));
    // A change goes when it is posted and each confirming card reaches its counter. Counter 12
    // goes if the cards have read up to 15 and 12; with one at 11 it stays.
    const std::size_t trimmed = std::erase_if(outbox, [&](const SyncChange& change) {
        if (!inNotes(posted, change.id)) return false;
        const std::string incarnation = std::to_string(change.id.incarnation);
        // Counters start at 1, so a card silent on the change has not read it.
        return std::all_of(confirming.begin(), confirming.end(),
                           [&](const MacCard* card) { return card->readUpTo(mac, incarnation) >= change.id.counter; });
    });
    if (trimmed > 0) stateChanged_ = true;
}

// Marks another machine as left on its own card, so that nobody waits for it any longer. Nothing
// happens for this machine's id or for one whose card was not read. Without the machine's vote,
// changes may leave the outbox that it alone was holding back.
void FolderSyncEngine::forgetMac(std::string_view other) {
    checkRoot();
    const std::string id(other);
    if (id == mac || !SyncIdentity::isPathSafe(id)) return;
    auto found = cards.find(id);
    if (found == cards.end()) return;
    MacCard copy = found->second;
    copy.left = true;
    copy.at = clocks.wallMillis();
    writeSealedCard(copy, mailbox.cardURL(id));
    // Changed in memory after the card is written, so a failed write leaves the machine counted as
    // before.
    found->second = std::move(copy);
    trimOutbox();
    if (confirmingCards().empty()) outbox.clear();
    stateChanged_ = true;
    saveState();
}

// Writes the card marked as left, which takes this machine out of the others' confirmingCards once
// they read it, so their outboxes and notes no longer wait for it.
void FolderSyncEngine::leave() {
    try {
        checkRoot();
        writeCard(true);
    } catch (const std::exception&) {
        // The card stays as it was: the others see the machine fall silent rather than leave.
    }
}

// Lists own notes whose content is held elsewhere. Each must lie within the older of two own
// snapshots, have been read by each confirming machine and hold nothing still in the outbox. The
// note "7-12-15-…" may go when that snapshot covers 7 up to 20 and the cards have read up to 15
// and 18; with a card at 14 it stays. If no machine confirms, the snapshots and the outbox decide.
std::vector<std::string> FolderSyncEngine::notesNoMachineNeeds() const {
    std::vector<std::string> needless;
    std::vector<std::string> snapshots = endingIn(listed(mailbox.snapshotsFolder(mac)), ".snap");
    SyncMailbox::orderSnapshots(snapshots);
    // One snapshot is not enough: if it could not be read, the removed notes would be the missing
    // way to their changes. The coverage of both must be on record, and the older one is measured
    // against.
    if (snapshots.size() < 2) return needless;
    if (!snapshotCovers.contains(snapshots[0])) return needless;
    auto olderCovers = snapshotCovers.find(snapshots[1]);
    if (olderCovers == snapshotCovers.end()) return needless;
    const auto& covers = olderCovers->second;
    const auto confirming = confirmingCards();
    std::unordered_set<ChangeID, ChangeIDHash> waiting;
    for (const auto& change : outbox) waiting.insert(change.id);

    for (const std::string& noteName : listed(mailbox.notesFolder(mac))) {
        auto ranges = SyncMailbox::noteRanges({noteName});
        if (ranges.empty()) continue;
        const auto& [incarnation, pairs] = *ranges.begin();
        const auto [first, high] = pairs.front();
        const std::string incarnationText = std::to_string(incarnation);
        auto covered = covers.find(incarnationText);
        // An incarnation the snapshot does not mention counts as covered up to 0, so its notes
        // stay.
        if ((covered == covers.end() ? 0 : covered->second) < high) continue;
        if (!std::all_of(confirming.begin(), confirming.end(),
                         [&](const MacCard* card) { return card->readUpTo(mac, incarnationText) >= high; }))
            continue;
        bool stillWaiting = false;
        // Takes the shorter way. For counters 1 to 3 with 500 changes waiting, three ids are
        // looked up; for 1 to 100,000 with two waiting, the two are compared with the range.
        if (high - first < waiting.size()) {
            for (std::uint64_t counter = first; counter <= high && !stillWaiting; ++counter)
                stillWaiting = waiting.contains(ChangeID{mac, incarnation, counter});
        } else {
            stillWaiting = std::any_of(waiting.begin(), waiting.end(), [&](const ChangeID& id) {
                return id.mac == mac && id.incarnation == incarnation && first <= id.counter && id.counter <= high;
            });
        }
        if (!stillWaiting) needless.push_back(noteName);
    }
    return needless;
}

std::size_t FolderSyncEngine::removeReadNotes() {
    std::size_t removed = 0;
    // Just the files really removed are counted, so a note that could not be deleted is listed and
    // tried again next time.
    for (const std::string& noteName : notesNoMachineNeeds())
        if (removeBelow(mailbox.root, "notes/" + mac + "/" + noteName)) ++removed;
    notesRemoved += removed;
    return removed;
}

// MARK: - originals

bool FolderSyncEngine::isExtension(std::string_view text) {
    // An empty text passes, standing for a file without extension. "jpg" passes too, while "JPG"
    // and "tar.gz" do not.
    return text.size() <= 16 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// Turns a hint into a name that isPlainFileName accepts: "a/b" becomes "a-b", ".x" becomes "-x"
// and an empty hint "Untitled".
std::string FolderSyncEngine::fileNameOfHint(std::string_view hint) {
    std::string out(hint);
    for (char& c : out)
        if (c == '/' || c == '\0') c = '-';
    if (!out.empty() && out.front() == '.') out.front() = '-';
    return out.empty() ? std::string("Untitled") : out;
}

bool FolderSyncEngine::isPlainFileName(std::string_view text) {
    // Refusing a leading dot also rules out "." and "..", so the name cannot lead out of its
    // folder.
    return !text.empty() && text.front() != '.' && text.find('/') == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

// Puts originals into the mailbox under their fingerprints and returns the fingerprints that are
// there now. A file is noted in `ownOriginals` even if copying fails, which lets rotateOffer try
// again. Entries whose fingerprint has the wrong form are skipped.
std::set<std::string> FolderSyncEngine::offerOriginals(const std::vector<std::pair<fs::path, std::string>>& files) {
    checkRoot();
    // Makes rotateOffer build its list anew, as fingerprints may be added below.
    originalsOrder.reset();
    std::set<std::string> present;
    for (const auto& [file, fingerprint] : files) {
        if (!isSha256Hex(fingerprint)) continue;
        std::string ext = lowerExtension(file);
        // An extension no machine could read back from a mailbox name travels without one.
        if (!isExtension(ext)) ext.clear();
        ownOriginals[fingerprint] = Original{ext, file.string()};
        stateChanged_ = true;
        const fs::path target = mailbox.originalURL(fingerprint, ext);
        if (somethingAt(target)) {
            present.insert(fingerprint);
            continue;
        }
        try {
            cloneFileIntoPlace(file, target);
            present.insert(fingerprint);
        } catch (const std::exception&) {
            // Not offered this pass: the file is offered again by the next pass's rotation.
        }
    }
    saveState();
    return present;
}

// Checks a few own originals in each pass and puts back those missing from the mailbox, so a large
// collection is covered over several passes. With 10 originals and 4 a pass, say, the passes take
// 0 to 3, 4 to 7, then 8, 9, 0 and 1.
void FolderSyncEngine::rotateOffer() {
    if (!originalsOrder) {
        originalsOrder.emplace();
        for (const auto& [fingerprint, original] : ownOriginals) originalsOrder->push_back(fingerprint);
    }
    const std::size_t count = originalsOrder->size();
    if (count == 0) return;
    // The smaller of the two numbers keeps one original from being looked at twice in a pass.
    for (std::size_t i = 0; i < std::min(kOffersPerPass, count); ++i) {
        const std::string& fingerprint = (*originalsOrder)[(originalsAt + i) % count];
        auto found = ownOriginals.find(fingerprint);
        if (found == ownOriginals.end()) continue;
        const fs::path target = mailbox.originalURL(fingerprint, found->second.ext);
        if (somethingAt(target)) continue;
        try {
            cloneFileIntoPlace(found->second.path, target);
        } catch (const std::exception&) {
            // Not offered this pass: the rotation comes back to it.
        }
    }
    originalsAt = (originalsAt + kOffersPerPass) % count;
}

// Finds the original whatever its extension: the folder is named by the first two characters of
// the fingerprint, and an entry "<fingerprint>.jpg" gives "jpg". A name without extension gives an
// empty text, which differs from nothing at all, the answer when no such file is there.
std::optional<std::string> FolderSyncEngine::storedOriginalExtension(std::string_view fingerprint) const {
    if (!isSha256Hex(fingerprint)) return std::nullopt;
    const std::string bare(fingerprint);
    for (const std::string& entry : listed(mailbox.root / "files" / bare.substr(0, 2))) {
        if (entry == bare) return std::string();
        if (entry.size() > bare.size() + 1 && entry.starts_with(bare + ".")) return entry.substr(bare.size() + 1);
    }
    return std::nullopt;
}

// Copies an original out of the mailbox and checks it on the way. The bytes go to a part file
// while they are hashed, and that file gets its final name when the hash matches the fingerprint,
// so a cut or altered original does not appear under it. If the local file exists already, the
// mailbox bytes are hashed without being written.
fs::path FolderSyncEngine::fetchInto(std::string_view fingerprint, std::string_view ext, const fs::path& folder,
                                     std::string_view nameHint, bool flushFolder) {
    if (!isSha256Hex(fingerprint) || !isExtension(ext)) throw OriginalError(OriginalProblem::notThere);
    const fs::path source = mailbox.originalURL(fingerprint, ext);
    // O_NONBLOCK keeps the open from hanging if a named pipe stands at that path.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) throw OriginalError(OriginalProblem::notThere);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeSource{in};

    // The folders made here go again when the bytes are refused, so a refusal leaves nothing behind.
    fs::path firstMade;
    // Climbs until something exists, so `firstMade` ends as the topmost folder to be made. For
    // /a/b/c with just /a there it is /a/b.
    for (fs::path at = folder; !at.empty() && !somethingAt(at); at = at.parent_path()) {
        firstMade = at;
        if (at == at.parent_path()) break;
    }
    makeFolders(folder);
    const auto undoFolders = [&] {
        if (firstMade.empty()) return;
        // Removes from the innermost folder up to `firstMade`. rmdir refuses a folder that is not
        // empty, so one that got other files meanwhile stays.
        for (fs::path at = folder;; at = at.parent_path()) {
            ::rmdir(at.c_str());
            if (at == firstMade || at == at.parent_path()) break;
        }
    };

    std::string localName;
    // A name given at an earlier fetch is used again, so the same original is found in its place
    // instead of being stored a second time. It is checked first, as it comes from the saved
    // state.
    if (auto known = localNames.find(std::string(fingerprint));
        known != localNames.end() && isPlainFileName(known->second))
        localName = known->second;
    else
        localName = freeFileName(fileNameOfHint(nameHint), ext, folder);
    const fs::path target = folder / localName;
    const bool writes = !somethingAt(target);
    const fs::path part = partFileOf(target);
    int out = -1;
    if (writes) {
        out = createFresh(part);
        if (out < 0) {
            // Kept before undoFolders runs, whose own calls may overwrite errno.
            const int code = errno;
            undoFolders();
            throw FileError("could not open", part, code);
        }
    }
    // Common way out while the part file is open: it closes and removes the part, takes back the
    // folders and throws. The error is built by the caller beforehand, so it carries the errno of
    // the call that failed and not one from the clean-up.
    const auto fail = [&](auto&& error) {
        if (out >= 0) {
            ::close(out);
            ::unlink(part.c_str());
        }
        undoFolders();
        throw error;
    };
    Sha256Hasher hasher;
    std::string buffer(1 << 20, '\0');
    while (true) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(OriginalError(OriginalProblem::notThere));
        if (got == 0) break;
        hasher.add(std::string_view(buffer.data(), std::size_t(got)));
        // write may take fewer bytes than asked, so it is repeated from where it stopped. With
        // `out` at -1 the loop does not run.
        for (std::size_t done = 0; out >= 0 && done < std::size_t(got);) {
            const ssize_t written = ::write(out, buffer.data() + done, std::size_t(got) - done);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) fail(FileError("could not write", part, errno));
            done += std::size_t(written);
        }
    }
    if (hexLower(hasher.finish()) != fingerprint) fail(OriginalError(OriginalProblem::wrongBytes));
    if (out >= 0) {
        // The content is flushed before the rename, so after a power loss the final name does not
        // stand for bytes that never reached the disk.
        if (::fsync(out) != 0) fail(FileError("could not flush", part, errno));
        ::close(out);
        out = -1;
        // Does not replace a file that took the name while the copy ran; the part is removed and
        // the fetch fails instead.
        if (renameExclusive(part, target) != 0) {
            ::unlink(part.c_str());
            throw FileError("could not be moved into place", target, EIO);
        }
        if (flushFolder) syncFolder(folder);
    }
    // Remembered so that later fetches of this fingerprint return the same file; it reaches the
    // disk with the next save of the state.
    localNames[std::string(fingerprint)] = localName;
    stateChanged_ = true;
    return target;
}

// Flushes the folder as well as the file. With `save` false the new local name waits for a later
// state save, which suits a caller fetching several in a row.
fs::path FolderSyncEngine::fetchOriginal(std::string_view fingerprint, std::string_view ext, const fs::path& folder,
                                         std::string_view nameHint, bool save) {
    fs::path local = fetchInto(fingerprint, ext, folder, nameHint, true);
    if (save) saveState();
    return local;
}

// The extension found in the mailbox goes before the one passed in, which is used in lower case if
// no stored file is found. Neither the folder is flushed nor the state saved here, so the new name
// stays in memory until the next save.
fs::path FolderSyncEngine::fetchStoredOriginal(std::string_view fingerprint, std::string_view ext,
                                               const fs::path& folder, std::string_view nameHint) {
    return fetchInto(fingerprint, storedOriginalExtension(fingerprint).value_or(asciiLowercased(ext)), folder, nameHint,
                     false);
}

// MARK: - preview packs

std::size_t FolderSyncEngine::postPacks(const std::vector<Preview>& previews) {
    // The folder is made just when there is a pack to put in it.
    const auto packs = makePreviewPacks(previews);
    if (!packs.empty()) ownFolder("packs");
    for (std::size_t i = 0; i < packs.size(); ++i) {
        // The index tells apart the packs of one call that share a millisecond, and the random
        // part those of different calls.
        const std::string packName =
            std::to_string(clocks.wallMillis()) + "-" + std::to_string(i) + "-" + SyncMailbox::randomPart() + ".pack";
        writeFileInPieces(packs[i], mailbox.packsFolder(mac) / packName);
    }
    return packs.size();
}

// Gathers previews from the packs of each machine folder, this one's included. If several packs
// hold the same preview name, the one read last wins. A pack that cannot be read is passed over,
// and names that are not plain file names are dropped, since they come from files other machines
// wrote.
std::map<std::string, std::string> FolderSyncEngine::readPacks() const {
    std::map<std::string, std::string> previews;
    const fs::path packsRoot = mailbox.root / "packs";
    for (const std::string& folder : listed(packsRoot))
        for (const std::string& pack : endingIn(listed(packsRoot / folder), ".pack")) {
            auto bytes = readCloudFile(packsRoot / folder / pack, kLargestNote);
            if (!bytes) continue;
            for (auto& [previewName, previewBytes] : readPreviewPack(*bytes))
                if (isPlainFileName(previewName)) previews[previewName] = std::move(previewBytes);
        }
    return previews;
}

} // namespace roza
