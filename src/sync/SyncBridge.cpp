/*
 * Carries one library's changes to a sync engine and brings the state the engine's replica holds
 * back into the list, the id catalogue and the canvases. A pass reads this machine's journal,
 * posts original files, lets the engine exchange, applies incoming state, looks for link covers,
 * saves and reports. A detached loop thread repeats passes at once while one leaves work it can go
 * on with, and otherwise sleeps until a wake-up. Commands such as pausing or sending held changes
 * go through the same turn as a pass, since both change `kept_`. What has to outlast the process
 * is in `kept_`, written to bridge.json, while the engine saves its own state. `start` takes the
 * library as the base and `begin` picks up a state others already share; each sets the journal
 * offsets from which later passes read.
 */
#include "sync/SyncBridge.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "base/ThreadPool.h"
#include "boards/BoardCanvas.h"
#include "intake/LinkSaves.h"
#include "intake/LiveWeb.h"
#include "intake/SaveThumbnails.h"
#include "library/Journal.h"
#include "library/JournalDerivedIds.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"
#include "prefs/MemoryTrim.h"
#include "records/SyncCoding.h"
#include "sync/JournalChangeLine.h"
#include "sync/SyncCanvases.h"
#include "sync/SyncJoin.h"
#include "sync/SyncWake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

namespace roza {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The journal is read this much at a time.
constexpr std::size_t kJournalPiece = std::size_t(1) << 20;

JSONValue firstUploadJSON(const SyncBridge::FirstUpload& totals) {
    JSONObject object;
    object.set("total", JSONValue::integer(totals.total));
    object.set("totalBytes", JSONValue::integer(totals.totalBytes));
    return JSONValue::object(std::move(object));
}

// A missing member and one that isn't text both come back as nothing, so callers can't tell them
// apart. The text is copied out and doesn't depend on the parser's memory.
std::optional<std::string> textMember(const JSONElement& object, std::string_view key) {
    auto member = object.member(key);
    if (!member) return std::nullopt;
    auto text = member->string();
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

std::optional<bool> flagMember(const JSONElement& object, std::string_view key) {
    auto member = object.member(key);
    return member ? member->boolean() : std::nullopt;
}

std::optional<std::int64_t> integerMember(const JSONElement& object, std::string_view key) {
    auto member = object.member(key);
    return member ? member->signedInteger() : std::nullopt;
}

// A key that may be left out (or null): nothing when absent, false when present but not totals.
bool readFirstUpload(const JSONElement& object, std::string_view key, std::optional<SyncBridge::FirstUpload>& into) {
    auto member = object.member(key);
    if (!member || member->isNull()) return true;
    if (!member->isObject()) return false;
    auto total = integerMember(*member, "total");
    auto totalBytes = integerMember(*member, "totalBytes");
    if (!total || !totalBytes) return false;
    into = SyncBridge::FirstUpload{*total, *totalBytes};
    return true;
}

// A file name of one part: not empty, not "." or "..", no "/" and no NUL.
bool isSingleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A file that can't be examined counts as 0 bytes. `journalEnds` then records offset 0 for it, and
// a later read takes that file from its start.
std::uint64_t fileSize(const fs::path& file) {
    struct stat facts {};
    if (::stat(file.c_str(), &facts) != 0) return 0;
    return static_cast<std::uint64_t>(facts.st_size);
}

// Adds up the first `count` entries; a count past the end is cut to the list's size. The sum stays
// at the largest value instead of overflowing, because each entry is first compared with the room
// left. That comparison needs sizes that aren't negative, which `files` and `Kept::decode` both
// see to.
std::int64_t sumOfBytes(const std::vector<SyncBridge::Pending>& entries, std::size_t count) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < std::min(count, entries.size()); ++i)
        sum = entries[i].bytes > std::numeric_limits<std::int64_t>::max() - sum
                  ? std::numeric_limits<std::int64_t>::max()
                  : sum + entries[i].bytes;
    return sum;
}

} // namespace

// MARK: - saved state

std::string SyncBridge::Kept::encode() const {
    // `firstUpload`, `firstDownload` and `shared` are written only when set. Every other member is
    // always written, because `decode` refuses a text that lacks one. A member added later has to
    // be optional in `decode`, or a state saved before it would be read as nothing. `save`
    // compares this text byte for byte with the last one it wrote.
    JSONObject object;
    object.set("cloud", JSONValue::string(cloud));
    object.set("place", JSONValue::string(place));
    object.set("name", JSONValue::string(name));
    object.set("paused", JSONValue::boolean(paused));
    JSONObject offsets;
    for (const auto& [file, offset] : journal) offsets.set(file, unsignedJSON(offset));
    object.set("journal", JSONValue::object(std::move(offsets)));
    JSONValue::Array changes;
    changes.reserve(held.size());
    for (const SyncChange& change : held) changes.push_back(toJSON(change));
    object.set("held", JSONValue::array(std::move(changes)));
    JSONValue::Array pending;
    pending.reserve(toPost.size());
    for (const Pending& entry : toPost) {
        JSONObject one;
        one.set("path", JSONValue::string(entry.path));
        one.set("fingerprint", JSONValue::string(entry.fingerprint));
        one.set("bytes", JSONValue::integer(entry.bytes));
        pending.push_back(JSONValue::object(std::move(one)));
    }
    object.set("toPost", JSONValue::array(std::move(pending)));
    if (firstUpload) object.set("firstUpload", firstUploadJSON(*firstUpload));
    object.set("filling", JSONValue::boolean(filling));
    if (firstDownload) object.set("firstDownload", firstUploadJSON(*firstDownload));
    object.set("downloadLeft", JSONValue::integer(downloadLeft));
    object.set("downloadLeftBytes", JSONValue::integer(downloadLeftBytes));
    JSONValue::Array tried;
    for (const std::string& id : coversTried) tried.push_back(JSONValue::string(id));
    object.set("coversTried", JSONValue::array(std::move(tried)));
    JSONObject digests;
    for (const auto& [board, digest] : canvases) digests.set(board, JSONValue::string(digest));
    object.set("canvases", JSONValue::object(std::move(digests)));
    if (shared) object.set("shared", JSONValue::boolean(*shared));
    return JSONValue::object(std::move(object)).encoded();
}

// All or nothing: one required member that is missing or of the wrong type makes the whole result
// nothing. A partly filled state could lose an offset or a held change with no sign of it.
std::optional<SyncBridge::Kept> SyncBridge::Kept::decode(std::string_view bytes) {
    JSONParser parser;
    auto root = parser.parse(bytes);
    if (!root || !root->isObject()) return std::nullopt;
    Kept kept;
    auto cloud = textMember(*root, "cloud");
    auto place = textMember(*root, "place");
    auto name = textMember(*root, "name");
    auto paused = flagMember(*root, "paused");
    auto filling = flagMember(*root, "filling");
    auto left = integerMember(*root, "downloadLeft");
    auto leftBytes = integerMember(*root, "downloadLeftBytes");
    if (!cloud || !place || !name || !paused || !filling || !left || !leftBytes) return std::nullopt;
    kept.cloud = std::move(*cloud);
    kept.place = std::move(*place);
    kept.name = std::move(*name);
    kept.paused = *paused;
    kept.filling = *filling;
    kept.downloadLeft = *left;
    kept.downloadLeftBytes = *leftBytes;

    auto journal = root->member("journal");
    if (!journal || !journal->isObject()) return std::nullopt;
    for (auto [file, offset] : journal->members()) {
        auto value = offset.unsignedInteger();
        if (!value) return std::nullopt;
        kept.journal[std::string(file)] = *value;
    }
    auto held = root->member("held");
    if (!held || !held->isArray()) return std::nullopt;
    for (JSONElement element : held->elements()) {
        // A held change that can't be read fails the whole decoding. The journal offset has
        // already moved past its line, so skipping it here would lose the change for good.
        auto change = readSyncChange(element);
        if (auto* read = std::get_if<SyncChange>(&change))
            kept.held.push_back(std::move(*read));
        else
            return std::nullopt;
    }
    auto toPost = root->member("toPost");
    if (!toPost || !toPost->isArray()) return std::nullopt;
    for (JSONElement element : toPost->elements()) {
        if (!element.isObject()) return std::nullopt;
        auto path = textMember(element, "path");
        auto fingerprint = textMember(element, "fingerprint");
        auto entryBytes = integerMember(element, "bytes");
        if (!path || !fingerprint || !entryBytes) return std::nullopt;
        // A stored size of -5 becomes 0, which keeps the sums and the upload progress from running
        // backwards.
        kept.toPost.push_back({std::move(*path), std::move(*fingerprint), std::max<std::int64_t>(0, *entryBytes)});
    }
    if (!readFirstUpload(*root, "firstUpload", kept.firstUpload)) return std::nullopt;
    if (!readFirstUpload(*root, "firstDownload", kept.firstDownload)) return std::nullopt;
    auto tried = root->member("coversTried");
    if (!tried || !tried->isArray()) return std::nullopt;
    for (JSONElement element : tried->elements()) {
        auto id = element.string();
        if (!id) return std::nullopt;
        kept.coversTried.emplace(*id);
    }
    auto canvases = root->member("canvases");
    if (!canvases || !canvases->isObject()) return std::nullopt;
    for (auto [board, digest] : canvases->members()) {
        auto text = digest.string();
        if (!text) return std::nullopt;
        kept.canvases[std::string(board)] = std::string(*text);
    }
    // Left out or null leaves `shared` unset, which is kept apart from a stored false. Anything
    // else that isn't a boolean fails the decoding.
    if (auto shared = root->member("shared"); shared && !shared->isNull()) {
        auto flag = shared->boolean();
        if (!flag) return std::nullopt;
        kept.shared = *flag;
    }
    return kept;
}

// A line like {"held":"mass"} gives a marker with the text "mass". A line without such a text
// gives nothing, and `readJournal` then takes it as the end of a group.
std::optional<SyncBridge::Held> SyncBridge::Held::decode(const JSONElement& line) {
    auto held = textMember(line, "held");
    return held ? std::optional<Held>(Held{std::move(*held)}) : std::nullopt;
}

// MARK: - the bridge

SyncBridge::SyncBridge(Path root, SyncIdentity identity, SyncCloud cloud, Kept kept,
                       std::unique_ptr<BridgeEngine> engine, Path stateFolder)
    : root_(std::move(root)), identity_(std::move(identity)), cloud_(std::move(cloud)), kept_(std::move(kept)),
      engine_(std::move(engine)), stateDir_(std::move(stateFolder) / identity_.library / identity_.mac) {
    // These hooks are members that can be replaced or left empty, so their callers test them
    // before use. This one hands the reload to the main actor, since a pass runs on another
    // thread.
    reloadLibrary = [] { postToMain([] { Command::perform(Command::reload); }); };
    writeCanvases = [](SyncBridge& bridge, const SyncView& view, const SyncEntities& known) {
        // The canvases follow from the replica and the held changes alone (a hand edit of a file
        // counts only once its board's things change): with the held changes, the digest table and
        // the boards as they were when every board was last in line, only the boards the replica
        // changed since, or whose things it changed, are digested again.
        const SyncReplica& replica = bridge.engine_->replica();
        std::optional<CanvasesInLine>& last = bridge.canvasesInLine_;
        // Unset means the last record doesn't fit and every board is digested. Set, it names the
        // boards to digest, and an empty set ends the work at once.
        std::optional<SyncApply::IDSet> changed;
        if (last && last->replica == &replica && last->held == bridge.kept_.held &&
            last->canvases == bridge.kept_.canvases && last->boards == view.boards)
            changed = replica.stamps().boardsChangedSince(last->stamp);
        if (changed && changed->empty()) {
            // The rest of the record was just found equal, so only its stamp moves on. The next
            // question then covers only what changes after this moment.
            last->stamp = replica.stamps().now();
            return true;
        }
        // A null pointer stands for every board, which differs from a set with nothing in it.
        const SyncApply::IDSet* only = changed ? &*changed : nullptr;
        const bool inLine = SyncCanvases::write(
            bridge.root(), view.boards, SyncApply::canvasThingRefs(view.boards, view.things, view.thingMade, only),
            known, bridge.kept_.canvases, only);
        // A board left to try again keeps the last record, so the next write digests it again.
        if (inLine)
            last =
                CanvasesInLine{&replica, replica.stamps().now(), bridge.kept_.held, bridge.kept_.canvases, view.boards};
        return inLine;
    };
    canvasBaseChanges = [](const Path& library, const NameIds::Catalogue& ids) {
        return SyncCanvases::baseChanges(library, ids.boards);
    };
}

// The loop of passes: a thread of its own that passes, then waits for the wake-up. It never outlives
// the bridge: the bridge's end cancels it and waits for the pass under way.
struct SyncBridge::Loop {
    // Guards the flags and `wake` below; `changed` is notified after any flag turns true.
    // `cancelled` and `finished` never turn back, while `woken` is cleared by the loop each time
    // before it asks for another wake-up.
    std::mutex lock;
    std::condition_variable changed;
    bool cancelled = false;
    bool woken = false;
    bool finished = false;
    std::shared_ptr<SyncWake> wake;

    // Takes the wake-up out under the lock but stops it after letting go, because the wake-up's
    // callback needs the same lock. A second call finds no wake-up left and only notifies again.
    void cancel() {
        std::shared_ptr<SyncWake> ending;
        {
            std::lock_guard held(lock);
            cancelled = true;
            ending = std::move(wake);
        }
        changed.notify_all();
        if (ending) ending->stop();
    }
    bool isCancelled() {
        std::lock_guard held(lock);
        return cancelled;
    }
};

// A loop still in `loop_` is cancelled and waited for, since its detached thread works through a
// bare `this`. The local pointer keeps the loop's lock and condition alive during the wait. This
// must not run on the loop's own thread, which would then wait for itself.
SyncBridge::~SyncBridge() {
    std::shared_ptr<Loop> loop;
    {
        std::lock_guard held(loopLock_);
        loop = std::move(loop_);
    }
    if (!loop) return;
    loop->cancel();
    std::unique_lock held(loop->lock);
    loop->changed.wait(held, [&] { return loop->finished; });
}

namespace {

// Guards the folder below, which belongs to the whole process and not to one bridge.
std::mutex stateFolderLock;
std::optional<SyncBridge::Path>& stateFolderSet() {
    static std::optional<SyncBridge::Path> folder;
    return folder;
}

} // namespace

// A folder given to `setStateFolder` wins on every call. The default is worked out the first time
// it is needed and then kept for the rest of the process.
SyncBridge::Path SyncBridge::stateFolder() {
    {
        std::lock_guard held(stateFolderLock);
        if (const auto& set = stateFolderSet()) return *set;
    }
    static const Path folder = Places::supportFolder(Channel::current().id) / "sync";
    return folder;
}

// Returns the folder set before, so that a caller can put it back; passing nothing goes back to
// the default. Bridges already built keep the `stateDir_` they worked out in their constructor.
std::optional<SyncBridge::Path> SyncBridge::setStateFolder(std::optional<Path> folder) {
    std::lock_guard held(stateFolderLock);
    return std::exchange(stateFolderSet(), std::move(folder));
}

// The queued job holds a bare `this`, so the bridge has to be there still when the job runs.
void SyncBridge::turn(std::function<void(SyncBridge&)> job) {
    queue_.async([this, job = std::move(job)] { job(*this); });
}

bool SyncBridge::waitForTurns(std::chrono::milliseconds most) { return queue_.waitForQueued(most); }

void SyncBridge::postToMain(std::function<void()> work) { MainActor::post(std::move(work)); }

// A failure that comes back on each pass is printed once. `save` and `saveEngine` clear their flag
// after a success, so a failure that follows a good save is told again.
void SyncBridge::sayOnce(bool& said, const std::string& text) {
    if (said) return;
    said = true;
    std::fprintf(stderr, "[sync] ✗ %s\n", text.c_str());
}

bool SyncBridge::save() {
    const Path file = stateDir_ / "bridge.json";
    try {
        std::string bytes = kept_.encode();
        // Most passes change nothing kept: the file still there with these very bytes is not written again.
        std::error_code ignored;
        if (bytes != savedKept_ || !fs::exists(file, ignored)) {
            fs::create_directories(stateDir_, ignored);
            writeReplacing(file, bytes);
            // Remembered only once the write has returned. After an exception the old text stays
            // here, the comparison above still finds a difference, and the next save tries again.
            savedKept_ = std::move(bytes);
        }
        saidSave_ = false;
        return true;
    } catch (const std::exception& error) {
        sayOnce(saidSave_, "Couldn't save " + file.string() + ": " + error.what());
        return false;
    }
}

bool SyncBridge::saveEngine() {
    if (auto failure = engine_->save()) {
        sayOnce(saidEngineSave_, "Couldn't save the sync engine's state: " + *failure);
        return false;
    }
    saidEngineSave_ = false;
    return true;
}

// A missing file and one that doesn't decode look the same to the caller: nothing.
std::optional<SyncBridge::Kept> SyncBridge::readKept(const Path& stateDir) {
    auto bytes = readFile(stateDir / "bridge.json");
    return bytes ? Kept::decode(*bytes) : std::nullopt;
}

// MARK: - this machine's journal

SyncBridge::Path SyncBridge::journalFolder() const {
    return SyncIdentity::syncFolder(root_) / "journal" / identity_.mac;
}

// Names are relative to the journal folder, so a file b.jsonl in a subfolder a is listed as
// "a/b.jsonl"; these names are the keys of `kept_.journal`. The walk gives no fixed order, hence
// the sort, which makes the files be read in the order of their names. A folder that can't be
// opened gives an empty list, and an error on the way ends the walk with what was found so far.
std::vector<std::pair<std::string, SyncBridge::Path>> SyncBridge::journalFiles() const {
    std::vector<std::pair<std::string, Path>> found;
    const Path folder = journalFolder();
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, error);
    if (error) return found;
    const std::string prefix = folder.string() + "/";
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) break;
        const Path& path = walk->path();
        if (path.extension() != ".jsonl") continue;
        std::string name = path.string();
        if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
        found.emplace_back(std::move(name), path);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

// Taken as the kept offsets, these ends make every line now in the journal count as read. `start`
// and `begin` use them that way.
std::map<std::string, std::uint64_t> SyncBridge::journalEnds() const {
    std::map<std::string, std::uint64_t> ends;
    for (const auto& [name, path] : journalFiles()) ends[name] = fileSize(path);
    return ends;
}

// Takes the whole lines past each file's kept offset and sorts their changes into those to send
// and those to hold. The new offsets are set in `kept_` in memory only: the caller has to hand
// both lists on and save, because the next call won't return these changes again.
SyncBridge::Read SyncBridge::readJournal() {
    Read read;
    JSONParser parser;
    const bool shared = kept_.isShared();
    for (const auto& [name, path] : journalFiles()) {
        // `O_NONBLOCK` keeps the open from hanging if the name turns out to be a pipe. A file that
        // can't be opened is passed over and its kept offset stays as it was.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat facts {};
        const std::uint64_t size = ::fstat(fd, &facts) == 0 ? static_cast<std::uint64_t>(facts.st_size) : 0;
        std::uint64_t offset = 0;
        if (auto kept = kept_.journal.find(name); kept != kept_.journal.end()) offset = kept->second;
        // A file replaced, cut or restored shorter than what was read starts again from its start;
        // the replica drops the changes it has seen.
        const bool restarted = offset > size;
        // With 900 kept and a file of 400 bytes, reading starts at 0. With 900 kept and 900 bytes
        // there is nothing to read and the offset stays.
        if (restarted) offset = 0;
        // A group's changes go straight to the send list; a group a mass move marks moves over after.
        std::size_t groupStart = read.send.size();
        bool hold = false;
        // Closes the current group. If it was marked, everything from `groupStart` on moves to the
        // hold list in the same order: with 5 changes in the send list and a start of 2, three
        // move and two stay. In a shared library the mark has no effect and the changes stay in
        // the send list. The next group starts at the list's new end.
        const auto place = [&] {
            if (hold && !shared) {
                read.hold.insert(read.hold.end(),
                                 std::make_move_iterator(read.send.begin() + std::ptrdiff_t(groupStart)),
                                 std::make_move_iterator(read.send.end()));
                read.send.resize(groupStart);
            }
            groupStart = read.send.size();
            hold = false;
        };
        // Changes join the current group, a hold marker marks it, and any other line that isn't
        // empty closes it. As the mark is acted on only at the close, it may stand before or after
        // the changes it covers.
        const auto takeLine = [&](std::string_view line) {
            if (line.empty()) return;
            // Our own writer's change lines are read straight; any other line the general way.
            if (auto change = readWrittenChangeLine(line)) {
                read.send.push_back(std::move(*change));
                return;
            }
            auto root = parser.parse(line);
            if (root && root->isObject()) {
                // A line without an id (a turn's start, a hold) is no change: no decoding is tried.
                if (root->member("id")) {
                    auto change = readSyncChange(*root);
                    if (auto* made = std::get_if<SyncChange>(&change)) {
                        read.send.push_back(std::move(*made));
                        return;
                    }
                }
                if (auto marker = Held::decode(*root)) {
                    // A marker with another text is skipped: it neither marks the group nor ends
                    // it.
                    if (marker->held == "mass") hold = true;
                    return;
                }
            }
            // A turn's start ends the group, and so does a line that can't be read as a change or
            // a marker.
            place();
        };

        // Read a piece at a time into one buffer that stays warm: a pass may read many megabytes.
        const std::size_t wanted = size > offset ? std::size_t(size - offset) : 0;
        // An estimate that saves regrowing the list: 16,000 unread bytes make room for 100 more
        // changes. The result doesn't depend on it.
        read.send.reserve(read.send.size() + wanted / 160);
        const std::size_t pieceSize = std::min(wanted, kJournalPiece);
        auto buffer = std::make_unique_for_overwrite<char[]>(pieceSize);
        std::string cut;         // the start of a line the last piece ended inside
        std::uint64_t taken = 0; // the bytes up to the last line feed, read
        std::uint64_t got = 0;
        bool anyLine = false;
        // The end was fixed by the size read above, so lines a writer adds meanwhile wait for a
        // later pass. An interrupted read is tried again. Any other error, or an early end, stops
        // the loop, and the whole lines taken by then still count.
        while (got < wanted) {
            const ssize_t n =
                ::pread(fd, buffer.get(), std::min<std::uint64_t>(pieceSize, wanted - got), off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const std::string_view piece(buffer.get(), std::size_t(n));
            std::size_t start = 0;
            // A line may be split between pieces. With "aa" and a line feed and "bb" in a first
            // piece of 5 bytes, `taken` becomes 3 and "bb" goes to `cut`. If the next piece is "b"
            // and a line feed, "bbb" is taken as one line and `taken` becomes 5 + 1 + 1 = 7.
            for (std::size_t end; (end = piece.find('\n', start)) != std::string_view::npos; start = end + 1) {
                if (cut.empty()) {
                    takeLine(piece.substr(start, end - start));
                } else {
                    cut.append(piece.data() + start, end - start);
                    takeLine(cut);
                    cut.clear();
                }
                taken = got + end + 1;
                anyLine = true;
            }
            // Appended and not assigned, because a line longer than one piece gathers its parts
            // here over several reads.
            cut.append(piece.data() + start, piece.size() - start);
            got += std::uint64_t(n);
        }
        // Without a whole line the kept offset stays, so an unfinished line is read from its start
        // next time. A restarted file must still have its old offset replaced: if 900 were kept
        // for a file now at 400, growth past 900 would later be read from the middle.
        if (!anyLine) {
            if (restarted) kept_.journal[name] = 0;
            continue;
        }
        // The last group has no line after it to close it, so the end of the file does.
        place();
        // Counts up to the last line feed and not to the file's end, which leaves an unfinished
        // last line for the next read.
        kept_.journal[name] = offset + taken;
    }
    return read;
}

// Gives path, fingerprint and size for each item that has a fingerprint and a plain file name. A
// shared library gets an empty list, so its originals are never queued. Sizes too large for a
// signed number are cut to the largest one.
std::vector<SyncBridge::Pending> SyncBridge::files(const std::vector<LibraryItem>& items, const Path& library) const {
    std::vector<Pending> pending;
    if (kept_.isShared()) return pending;
    const Path folder = library / "files";
    for (const LibraryItem& item : items) {
        // Only a name of the files folder itself: a list naming "../x" never offers a file from outside.
        if (!item.hash || !isSingleName(item.file)) continue;
        const std::int64_t bytes = item.bytes > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                       ? std::numeric_limits<std::int64_t>::max()
                                       : static_cast<std::int64_t>(item.bytes);
        pending.push_back({(folder / item.file).string(), *item.hash, bytes});
    }
    return pending;
}

// Finds the items whose changes set a fingerprint as text, then takes their file names and sizes
// from the list as it stands now. An id the list doesn't hold adds nothing, and neither does a
// list that can't be read.
void SyncBridge::queueNewFiles(const std::vector<SyncChange>& changes) {
    std::set<std::string, CanonicalLess> ids;
    for (const SyncChange& change : changes) {
        if (change.target.kind != SyncTarget::Kind::item) continue;
        const auto* machine = std::get_if<SyncOp::Machine>(&change.op.value);
        if (!machine) continue;
        auto fingerprint = machine->values.find("fingerprint");
        if (fingerprint != machine->values.end() && std::holds_alternative<std::string>(fingerprint->second.value))
            ids.insert(change.target.id);
    }
    if (ids.empty()) return;
    auto bytes = LibraryReading::readListBytes(root_);
    if (!bytes) return;
    const Manifest manifest = Manifest::parse(*bytes);
    std::vector<LibraryItem> items;
    for (const LibraryItem& item : manifest.items)
        if (ids.contains(item.id)) items.push_back(item);
    std::vector<Pending> pending = files(items, root_);
    kept_.toPost.insert(kept_.toPost.end(), pending.begin(), pending.end());
}

// MARK: - original files

bool SyncBridge::postFiles() {
    // Offers the queued originals in batches and takes out those that are done. The result is true
    // only if files remain and at least one was finished: the loop then passes again at once,
    // while a step without progress waits for the wake-up.
    if (kept_.toPost.empty()) {
        kept_.firstUpload.reset(); // a library with nothing to post has its first upload over at once
        return false;
    }
    const auto started = Clock::now();
    std::size_t done = 0;
    while (true) {
        const std::size_t count = std::min(kOfferBatch, kept_.toPost.size());
        // A copy, because the queue is changed further down while the batch is still in use.
        const std::vector<Pending> batch(kept_.toPost.begin(), kept_.toPost.begin() + std::ptrdiff_t(count));
        BridgeEngine::Offer offer;
        for (const Pending& entry : batch) {
            std::error_code error;
            if (fs::exists(entry.path, error)) offer.emplace_back(entry.path, entry.fingerprint);
        }
        const std::set<std::string> stored = engine_->sendOriginals(offer);
        std::set<std::string> finished;
        for (const Pending& entry : batch) {
            std::error_code error;
            // An original that is gone from the disk counts as finished too, or its entry would
            // stay in the queue for good.
            if (stored.contains(entry.fingerprint) || !fs::exists(entry.path, error)) finished.insert(entry.path);
        }
        // Goes by path through the whole queue, so a file queued twice leaves with all its entries
        // at once.
        std::erase_if(kept_.toPost, [&](const Pending& entry) { return finished.contains(entry.path); });
        done += finished.size();
        // A batch that finished nothing would be offered again unchanged, so the step ends there.
        // The time is checked after a batch, which means that each step with a queue offers at
        // least one.
        if (finished.empty() || kept_.toPost.empty() || Clock::now() - started >= kStepBudget) break;
    }
    if (kept_.toPost.empty()) kept_.firstUpload.reset();
    return !kept_.toPost.empty() && done > 0;
}

namespace {

// Eight threads make the thumbnails of the originals the bridge fetches while it fetches the next
// ones: a small picture's two thumbnails take a few milliseconds to draw and many more to flush, and
// flushes under way together reach the disk together.
ThreadPool& thumbnailMakers() {
    // Never deleted, so a task still running when the program ends doesn't meet a destroyed pool.
    static ThreadPool* pool = new ThreadPool(8);
    return *pool;
}

// The thumbnails one fetching step asked for, and waiting until all are made.
class ThumbnailsUnderWay {
public:
    void make(const std::filesystem::path& root, std::string fileName) {
        {
            std::lock_guard held(state_->lock);
            // Counted before the task is queued. A quick task could otherwise lower the count
            // first, and `waitForAll` might return too early or wait on a number that has wrapped
            // round.
            ++state_->left;
        }
        thumbnailMakers().async([state = state_, root, fileName = std::move(fileName)] {
            try {
                SaveThumbnails::makeThumbnails(root, fileName);
            } catch (const std::exception&) {
                // Counted as done all the same, so the step never waits for it.
            }
            std::lock_guard held(state->lock);
            if (--state->left == 0) state->done.notify_all();
        });
    }
    void waitForAll() {
        std::unique_lock held(state_->lock);
        state_->done.wait(held, [&] { return state_->left == 0; });
    }

private:
    // Shared with the queued tasks: the last one still has to let go of the lock after the waiter
    // has woken, when the object that asked may be gone.
    struct State {
        std::mutex lock;
        std::condition_variable done;
        std::size_t left = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace

// Makes a file name from a title: " a/b:c " becomes "a-b-c". Control characters turn into "-" as
// well, and the result is cut to `kWishedNameLength` characters.
std::string SyncBridge::wishedName(std::string_view title) {
    std::string name = replacingAll(replacingAll(title, "/", "-"), ":", "-");
    name = trimmedWhere(name, isBlank);
    std::string clean;
    clean.reserve(name.size());
    // `decodeUtf8At` moves `at` past the character it reads, which is why the loop has no step of
    // its own.
    for (std::size_t at = 0; at < name.size();) {
        const Scalar c = decodeUtf8At(name, at);
        if (isControl(c))
            clean += '-';
        else
            appendUtf8(clean, c);
    }
    // True for an empty name too, since it has no character other than a dot. Names of dots alone
    // include "." and "..", which mean a folder and not a file.
    if (clean.find_first_not_of('.') == std::string::npos) return "Untitled";
    return clippedCharacters(clean, kWishedNameLength);
}

// Fetches missing originals into the files folder, adds their names to `files` and returns how
// many came. The count and time limits are checked before each fetch, so the last one may run past
// the time. A failed fetch doesn't count, and the step goes on with the next entry.
std::size_t SyncBridge::fetchWaiting(const std::vector<SyncApply::Waiting>& waiting, TextMap& files) {
    const auto started = Clock::now();
    std::size_t fetched = 0;
    ThumbnailsUnderWay thumbnails;
    const Path folder = root_ / "files";
    for (const SyncApply::Waiting& entry : waiting) {
        if (files.contains(entry.fingerprint)) continue;
        if (fetched >= kFetchLimit || Clock::now() - started >= kStepBudget) break;
        try {
            const Path local = engine_->fetchOriginal(entry.fingerprint, entry.format, folder, wishedName(entry.title));
            const std::string fileName = local.filename().string();
            // Entered at once, so that a second waiting item with the same fingerprint is skipped,
            // and so that the caller's next plan knows the file.
            files[entry.fingerprint] = fileName;
            thumbnails.make(root_, fileName);
            ++fetched;
        } catch (const std::exception&) {
            // Not there yet, or not what it claims: tried again on a later pass.
        }
    }
    // Waits before returning, so that the thumbnails that can be made are there by the time the
    // caller lists the new items.
    thumbnails.waitForAll();
    if (fetched == 0) return 0;
    // Each file was flushed; one flush of the folder makes all their names last before the library
    // lists them.
    syncFolder(folder);
    saveEngine();
    return fetched;
}

// MARK: - incoming

bool SyncBridge::applyIncoming() {
    // Plans twice. The first plan is made without the library's line and tells which originals to
    // fetch, so other writers don't wait for the fetching. The second is made under the line from
    // a fresh reading, and is the one written. True comes back when some but not all waiting
    // entries were fetched, which asks for another pass at once; when none could be fetched the
    // loop sleeps instead.
    const Path list = root_ / LibraryStore::kListName;
    // `settled_` holds what the last finished apply was worked out from. With the same replica,
    // held changes and list, another apply would come to the same result.
    if (settled_ && settled_->seen == engine_->replica().seen.size() &&
        settled_->stamp == engine_->replica().stamps().now() && settled_->held == kept_.held &&
        settled_->listStamp == Journal::fileStamp(list))
        return false;
    // Cleared before the work starts, so that a return halfway leaves no record claiming the
    // library is in line.
    settled_.reset();

    // This machine's held changes still count in its own library.
    std::optional<SyncReplica> mergedCopy;
    // The held changes go into a copy, so the engine's own replica stays without them until
    // `sendHeld`. With nothing held, no copy is made.
    if (!kept_.held.empty()) {
        mergedCopy = engine_->replica();
        mergedCopy->apply(kept_.held);
    }
    const SyncReplica& merged = mergedCopy ? *mergedCopy : engine_->replica();
    const std::shared_ptr<const SyncView> mergedView = merged.sharedView();
    const SyncView& view = *mergedView;
    const SyncApply::IDSet forgotten = SyncApply::forgottenItems(merged.entities);
    const bool shared = kept_.isShared();

    const std::string stampBeforeRead = Journal::fileStamp(list);
    auto bytes = readFile(list, JSONParser::padding());
    if (!bytes) return false;
    // Matches nothing when the list changed while it was read.
    const std::string plainStamp = Journal::stampIfSame(stampBeforeRead, list);
    const Manifest plain = Manifest::parseInPlace(*bytes);
    // What could be rescued of a damaged list is no ground to fetch or to count progress on.
    if (plain.fileUnreadable) return false;

    // Maps each fingerprint to the file that holds it. Where several items share one, the last
    // name in the list stands.
    TextMap files;
    for (const LibraryItem& item : plain.items)
        if (!item.file.empty() && item.hash) files[*item.hash] = item.file;

    const NameIds::Catalogue plainCatalogue = NameIds::read(root_).value_or(NameIds::Catalogue{});
    const SyncApply::Plan first =
        SyncApply::plan(view, forgotten, plain, files, shared, SyncApply::known(merged.entities, plainCatalogue));
    const std::size_t fetched = fetchWaiting(first.waiting, files);

    bool written = false;
    std::optional<std::string> settledStamp; // the list's stamp once this apply left nothing undone
    std::vector<std::pair<std::string, std::string>> renames;
    {
        LibraryLine::Guard line(root_);
        withJournalAuthor("sync", [&] {
            // The ids the catalogue takes, and the boards renamed on the way (their canvases follow).
            const auto adoptIDs = [&](const SyncApply::Plan& plan, const NameIds::Catalogue& catalogue) {
                std::map<std::string, std::string, CanonicalLess> boardNameOfId;
                // The names as they were before adoption. They have to be collected first, because
                // the adoption below changes which name an id stands for.
                for (const auto& [name, id] : catalogue.boards) boardNameOfId.emplace(id, name);
                for (const SyncApply::Adopt& adopt : plan.adopt) {
                    if (adopt.kind != NameIds::Kind::board) continue;
                    auto was = boardNameOfId.find(adopt.id);
                    // An id the catalogue knows under another name is a rename: if an id stood for
                    // "Cats" and the plan says "Pets", the canvas of "Cats" is to follow. If the
                    // catalogue already has a board "Pets", no rename is noted, as that name is
                    // taken.
                    if (was == boardNameOfId.end() || canonicallyEqual(was->second, adopt.name)) continue;
                    if (!catalogue.boards.contains(adopt.name)) renames.emplace_back(was->second, adopt.name);
                }
                for (const SyncApply::Adopt& adopt : plan.adopt)
                    NameIds::adopt(adopt.kind, adopt.name, adopt.id, root_);
            };
            // Nothing to write, no file fetched, and the list and the catalogue as they were planned
            // from: the plan stands, and the list need not be read again for change.
            if (!first.changed && first.forget.empty() && fetched == 0 && Journal::fileStamp(list) == plainStamp) {
                // The catalogue may have changed since the first plan, even though the list
                // didn't. If it did, the code goes on to the full reading and the second plan.
                const NameIds::Catalogue catalogue = NameIds::read(root_).value_or(NameIds::Catalogue{});
                if (catalogue == plainCatalogue) {
                    adoptIDs(first, catalogue);
                    if (first.waiting.empty()) settledStamp = plainStamp;
                    return;
                }
            }
            const LibraryStore store(root_);
            Manifest current;
            try {
                // A list that can't be read ends the work here, with no id adopted, no board
                // renamed and nothing written.
                current = store.readManifest();
            } catch (const std::exception&) {
                return;
            }
            const NameIds::Catalogue catalogue = NameIds::read(root_).value_or(NameIds::Catalogue{});
            // `files` now includes what was just fetched, so items that were waiting in the first
            // plan can be listed by this one.
            const SyncApply::Plan second =
                SyncApply::plan(view, forgotten, current, files, shared, SyncApply::known(merged.entities, catalogue));
            // The ids come before the list, so that the list is written when its names already
            // have the ids the other machines use.
            adoptIDs(second, catalogue);
            try {
                if (second.changed) store.writeManifest(second.manifest, true);
                if (!second.forget.empty())
                    store.removeItems(std::set<std::string>(second.forget.begin(), second.forget.end()));
                written = second.changed || !second.forget.empty();
                // Stamped after both writes. A stamp from before them would differ from the list
                // this apply leaves behind, and the next apply would do the work again. An
                // exception above skips this line and leaves no stamp.
                if (second.waiting.empty()) settledStamp = Journal::fileStamp(list);
            } catch (const std::exception&) {
                written = false;
            }
        });
    }

    if (first.waiting.empty()) {
        // `pass` skips the apply while the replica still matches these two values. They are left
        // alone if the first plan had waiting files, even when all were fetched just now, so the
        // next pass comes here once more.
        applied_ = static_cast<std::int64_t>(engine_->replica().seen.size());
        appliedStamp_ = engine_->replica().stamps().now();
    }

    if (kept_.filling) {
        // The totals are fixed the first time files are waiting, so that progress is measured
        // against one number. Items that arrive later change what is left but not the total.
        if (!kept_.firstDownload && !first.waiting.empty()) {
            FirstUpload totals{static_cast<std::int64_t>(first.waiting.size()), 0};
            for (const SyncApply::Waiting& entry : first.waiting) totals.totalBytes += entry.bytes;
            kept_.firstDownload = totals;
        }
        // Counts waiting entries whose fingerprint still has no file: 10 waiting and 4 fetched
        // leaves 6. Items that share a missing fingerprint are counted one by one.
        std::int64_t left = 0, leftBytes = 0;
        for (const SyncApply::Waiting& entry : first.waiting)
            if (!files.contains(entry.fingerprint)) {
                ++left;
                leftBytes += entry.bytes;
            }
        kept_.downloadLeft = left;
        kept_.downloadLeftBytes = leftBytes;
        // An empty view may mean that nothing has come in yet, so filling goes on until there are
        // items and no file is left to fetch.
        if (left == 0 && !view.items.empty()) {
            kept_.filling = false;
            kept_.firstDownload.reset();
        }
    }

    // The canvases move to their new names before the writing below, which works from the boards
    // as the replica now has them.
    for (const auto& [from, to] : renames)
        withJournalAuthor("sync", [&] { BoardCanvas::renameCanvas(from, to, false, root_); });
    const bool canvasesInLine = !writeCanvases || writeCanvases(*this, view, merged.entities);

    if (settledStamp && first.waiting.empty() && canvasesInLine)
        settled_ = Settled{engine_->replica().seen.size(), engine_->replica().stamps().now(), kept_.held,
                           std::move(*settledStamp)};
    if (written && reloadLibrary) reloadLibrary();
    return fetched >= 1 && fetched < first.waiting.size();
}

} // namespace roza

namespace roza {

// MARK: - passes and the run loop

void SyncBridge::report() const {
    // The listener is copied under the lock and called outside it, so it may call back into the
    // bridge and even `run`, which takes the same lock. An empty listener costs nothing, since no
    // facts are made for it.
    Report listener;
    {
        std::lock_guard held(reportLock_);
        listener = report_;
    }
    if (listener) listener(makeFacts());
}

bool SyncBridge::pass() {
    // While paused nothing is read, sent or applied. The journal offsets stay where they are, so
    // the changes made meanwhile are found by the first pass after the pause.
    if (kept_.paused) {
        report();
        return false;
    }
    Read read = readJournal();
    // Added before anything is applied, so that the merged copy in `applyIncoming` already counts
    // moves this very pass decided to hold.
    kept_.held.insert(kept_.held.end(), std::make_move_iterator(read.hold.begin()),
                      std::make_move_iterator(read.hold.end()));
    if (!read.send.empty()) {
        engine_->take(read.send, false);
        queueNewFiles(read.send);
    }
    const bool filesLeft = postFiles();
    engine_->sync();
    engine_->send();
    if (engine_->snapshotDue(wallSeconds())) {
        try {
            engine_->postSnapshot();
        } catch (const std::exception&) {
            // The engine asks for it again on a later pass.
        }
    }
    bool incomingLeft = false;
    // A change taken again (its id held before on another's claim) moves the replica on, not its ids.
    const bool takesIn = static_cast<std::int64_t>(engine_->replica().seen.size()) != applied_ ||
                         engine_->replica().stamps().now() != appliedStamp_;
    if (takesIn) incomingLeft = applyIncoming();
    fetchCovers();
    saveEngine();
    save();
    report();
    if (takesIn || !read.send.empty()) giveBackFreedMemory();
    return filesLeft || incomingLeft;
}

void SyncBridge::giveBackFreedMemory() {
    // Taking changes in or sending them builds whole lists, views and texts of the library for a
    // moment; at 10,000 items their freed pages are over 100 MB that the allocator would otherwise
    // keep for the rest of the run. Off the loop: the walk over the free pages takes 4-30 ms there. A
    // look with nothing new skips this.
    ThreadPool::utility().async([] { MemoryTrim::releaseFreeMemory(); });
}

bool SyncBridge::look() {
    // The loop calls this from its own thread. Taking a turn keeps the pass from overlapping a
    // command that changes the same state.
    return inTurn([&] { return pass(); });
}

bool SyncBridge::running() const {
    std::lock_guard held(loopLock_);
    return loop_ != nullptr;
}

// Called while a loop is there, this only replaces the listener. The loop's thread works through a
// bare `this`.
void SyncBridge::run(Report listener) {
    {
        std::lock_guard held(reportLock_);
        report_ = std::move(listener);
    }
    std::lock_guard held(loopLock_);
    if (loop_) return;
    std::error_code ignored;
    // The folder has to exist before the wake-up is told to watch it; on a library with no journal
    // yet it wouldn't.
    fs::create_directories(journalFolder(), ignored);
    const Path folder = engine_->watched();
    // The engine's own file is left out of what is watched, otherwise this machine's writing would
    // wake its own loop again.
    auto wake = std::make_shared<SyncWake>(
        folder, std::vector<Path>{journalFolder()},
        std::vector<std::string>{SyncWake::ignoringOfCard(folder, engine_->ownFile())}, SyncWake::Timing{}, kWakeFloor);
    // Without a stream the loop still looks on the floor's interval.
    wake->start();
    auto loop = std::make_shared<Loop>();
    loop->wake = std::move(wake);
    loop_ = loop;
    std::thread([this, loop] {
        while (!loop->isCancelled()) {
            // A pass that left work goes straight on to the next one, with a look at `cancelled`
            // in between.
            if (look()) continue;
            // The wake-up keeps this callback and the loop keeps the wake-up, so a strong pointer
            // here could make the two keep each other alive.
            std::weak_ptr<Loop> weak = loop;
            {
                std::shared_ptr<SyncWake> wake;
                {
                    std::lock_guard held(loop->lock);
                    // `cancel` moves the wake-up out under this same lock, so once this test has
                    // passed, the pointer copied below is still there.
                    if (loop->cancelled) break;
                    // Cleared before the next wake-up is asked for. Cleared afterwards, it could
                    // wipe out one that had just come, and the loop would sleep through it.
                    loop->woken = false;
                    wake = loop->wake;
                }
                wake->next(std::nullopt, [weak](SyncWake::Why) {
                    if (auto waiting = weak.lock()) {
                        {
                            std::lock_guard held(waiting->lock);
                            waiting->woken = true;
                        }
                        waiting->changed.notify_all();
                    }
                });
            }
            std::unique_lock held(loop->lock);
            loop->changed.wait(held, [&] { return loop->woken || loop->cancelled; });
        }
        // Said under the lock, after the last touch of the bridge: its end may go on from here.
        std::lock_guard held(loop->lock);
        loop->finished = true;
        loop->changed.notify_all();
    }).detach();
}

// Cancels the loop without waiting for it, so a pass under way may still be finishing when this
// returns. With `loop_` empty, `run` can start a new loop.
void SyncBridge::stop() {
    std::shared_ptr<Loop> loop;
    {
        std::lock_guard held(loopLock_);
        loop = std::move(loop_);
    }
    if (loop) loop->cancel();
}

SyncFacts SyncBridge::facts() {
    return inTurn([&] { return makeFacts(); });
}

SyncFacts SyncBridge::makeFacts() const {
    SyncFacts facts = engine_->facts(cloud_);
    facts.paused = kept_.paused;
    // A set, because items are counted and not changes: three held changes on two items give 2.
    std::set<std::string> items;
    for (const SyncChange& change : kept_.held)
        if (change.target.kind == SyncTarget::Kind::item) items.insert(change.target.id);
    facts.holding = static_cast<std::int64_t>(items.size());
    if (const auto& first = kept_.firstUpload) {
        // With a total of 10 and 4 files queued, 6 are done. Files added later can make the queue
        // longer than the first total; with 12 queued, `left` is cut to 10, so the progress shows
        // 0 and not -2. The bytes count only the first `total` entries for the same reason.
        const std::size_t total = first->total > 0 ? static_cast<std::size_t>(first->total) : 0;
        const std::size_t left = std::min(total, kept_.toPost.size());
        facts.upload = SyncFacts::Upload{first->total - static_cast<std::int64_t>(left), first->total,
                                         std::max<std::int64_t>(0, first->totalBytes - sumOfBytes(kept_.toPost, total)),
                                         first->totalBytes};
    }
    // More can be left than was counted at the start, when items arrive during the download. The
    // progress then stays at 0 instead of falling below it.
    if (const auto& first = kept_.firstDownload)
        facts.download = SyncFacts::Upload{std::max<std::int64_t>(0, first->total - kept_.downloadLeft), first->total,
                                           std::max<std::int64_t>(0, first->totalBytes - kept_.downloadLeftBytes),
                                           first->totalBytes};
    return facts;
}

// MARK: - covers

namespace {

// Guards the fetcher below, which all bridges of the process share.
std::mutex coverFetcherLock;
SyncBridge::CoverFetcher& coverFetcherInUse() {
    static SyncBridge::CoverFetcher fetcher = &SyncBridge::fetchLinkCover;
    return fetcher;
}

} // namespace

SyncBridge::CoverFetcher SyncBridge::coverFetcher() {
    std::lock_guard held(coverFetcherLock);
    return coverFetcherInUse();
}

// Returns the one in use before, so that it can be put back. An empty fetcher is allowed:
// `fetchCovers` then marks its links as tried without fetching anything.
SyncBridge::CoverFetcher SyncBridge::setCoverFetcher(CoverFetcher fetcher) {
    std::lock_guard held(coverFetcherLock);
    return std::exchange(coverFetcherInUse(), std::move(fetcher));
}

std::optional<std::string> SyncBridge::fetchLinkCover(const Path& library, const std::string& id,
                                                      const std::string& address) {
    // The address came from another machine: every hop goes through the guard.
    auto page = LiveWeb::get(address, {{"User-Agent", std::string(LiveWeb::kBrowserUserAgent)}}, LiveWeb::kPageBytes,
                             LiveWeb::kPageSeconds);
    const auto* reply = std::get_if<LiveWeb::Reply>(&page);
    // A failed request, a status outside 200 to 299 or a page that isn't valid UTF-8 gives no
    // cover. The candidates are then tried in their order, and the first one that can be saved
    // ends the search.
    if (!reply || reply->status < 200 || reply->status > 299 || !isValidUtf8(reply->body)) return std::nullopt;
    for (const std::string& candidate : LiveWeb::coverCandidates(reply->body, address))
        if (auto name = LinkSaves::saveLinkCover(library, id, candidate, address)) return name;
    return std::nullopt;
}

// Reads the list again, because the downloads took time and it may have changed since the
// candidates were chosen. An item that got a picture meanwhile keeps it, and one that is gone is
// passed over. The caller has to hold the library's line, so that no other writer comes between
// this reading and the save.
bool SyncBridge::applyCovers(const LibraryStore& store, const std::map<std::string, std::string>& names) {
    Manifest manifest = store.readManifest();
    bool changed = false;
    for (auto at = manifest.items.begin(); at != manifest.items.end(); ++at) {
        if (at->rare().previewImage) continue;
        auto name = names.find(at->id);
        if (name == names.end()) continue;
        manifest.items.writable(at)->makeRare().previewImage = name->second;
        changed = true;
    }
    if (changed) store.save(manifest);
    return changed;
}

void SyncBridge::fetchCovers() {
    // A list unchanged since it held no link to try still holds none: the tried ids only grow.
    const Path list = root_ / LibraryStore::kListName;
    // Stamped before the reading: if the list changes while it is read, the older stamp is the one
    // remembered and the next pass looks again. An empty stamp is never taken as unchanged.
    std::string stamp = Journal::fileStamp(list);
    if (!stamp.empty() && stamp == coversSettledStamp_) return;
    auto bytes = readFile(list);
    if (!bytes) return;
    const Manifest manifest = Manifest::parse(*bytes);
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const LibraryItem& item : manifest.items) {
        // Links beyond the limit wait for a later pass. The settled stamp is set only when no
        // candidate is found, so the same list is searched again until then.
        if (candidates.size() == kCoversPerPass) break;
        if (item.kind == "link" && item.url && !item.rare().previewImage && !item.deleted &&
            !kept_.coversTried.contains(item.id))
            candidates.emplace_back(item.id, *item.url);
    }
    if (candidates.empty()) {
        coversSettledStamp_ = std::move(stamp);
        return;
    }
    const CoverFetcher fetcher = coverFetcher();
    std::map<std::string, std::string> names;
    for (const auto& [id, address] : candidates) {
        // Marked before the attempt and whatever comes of it, so a link with no usable picture
        // isn't asked for again on every pass.
        kept_.coversTried.insert(id);
        if (!fetcher) continue;
        if (auto name = fetcher(root_, id, address)) names[id] = std::move(*name);
    }
    if (!names.empty()) {
        bool changed = false;
        try {
            const LibraryStore store(root_);
            // The line is taken only now, after the downloads, so that slow pages don't keep other
            // writers of the library waiting.
            LibraryLine::Guard line(root_);
            changed = withJournalAuthor("sync", [&] { return applyCovers(store, names); });
        } catch (const std::exception&) {
            // The pictures stay in the library's folders; the items keep no cover.
        }
        if (changed && reloadLibrary) reloadLibrary();
    }
    // Keeps the tried ids even when no cover was found.
    save();
}

// MARK: - commands

namespace {

// The boards, tags and groups the list names that the catalogue holds no id for.
std::vector<std::pair<NameIds::Kind, std::string>> namesWithoutIds(const Manifest& manifest,
                                                                   const NameIds::Catalogue& ids) {
    // A name can come up more than once, for example when several items carry the same tag without
    // an id. The items are searched as well because they may name boards or tags the list's own
    // lists leave out.
    std::vector<std::pair<NameIds::Kind, std::string>> missing;
    const auto note = [&](NameIds::Kind kind, std::string_view name) {
        const TextMap& known = ids.ids(kind);
        if (known.find(name) == known.end()) missing.emplace_back(kind, std::string(name));
    };
    for (const std::string& board : manifest.folders) note(NameIds::Kind::board, board);
    for (const std::string& tag : manifest.tags) note(NameIds::Kind::tag, tag);
    for (const BoardGroup& group : manifest.boardGroups) note(NameIds::Kind::group, group.name);
    for (const LibraryItem& item : manifest.items) {
        if (item.folder) note(NameIds::Kind::board, *item.folder);
        for (std::string_view tag : item.tags) note(NameIds::Kind::tag, tag);
    }
    return missing;
}

} // namespace

// Makes the library as it stands the base of the sync: every name gets an id, the list and
// canvases go to the engine as changes, a snapshot is posted and all originals are queued. It
// throws a `Problem` if the list can't be read or if a name is still without an id at the end.
void SyncBridge::start() {
    engine_->setUp(root_.filename().string());
    Manifest manifest;
    NameIds::Catalogue ids;
    std::map<std::string, std::uint64_t> ends;
    {
        LibraryLine::Guard line(root_);
        auto bytes = LibraryReading::readListBytes(root_);
        if (!bytes) throw Problem(Problem::Case::noLibrary);
        manifest = Manifest::parse(*bytes);
        SyncIdentity::renewIncarnation(root_);
        // A list the program never saved (made by hand or by another program, or a shared folder's
        // list copied without its catalogue) names boards, tags and groups that have no id yet: left
        // out of the base, they would be taken off every item by the first apply.
        NameIds::update(manifest, root_);
        // A catalogue that cannot be read, or ids that could not be written, would leave those names
        // out of the base just the same: sync does not start until every name has its id.
        auto catalogue = NameIds::read(root_);
        if (catalogue) {
            // An item may name a board or tag the list's own lists lack, which the update does not
            // always look for.
            const auto missing = namesWithoutIds(manifest, *catalogue);
            if (!missing.empty()) {
                for (const auto& [kind, name] : missing) NameIds::idFor(kind, name, root_);
                catalogue = NameIds::read(root_);
                // Checked a second time, because an id may not have been written. Dropping the
                // catalogue here leads to the throw below.
                if (catalogue && !namesWithoutIds(manifest, *catalogue).empty()) catalogue.reset();
            }
        }
        if (!catalogue) throw Problem(Problem::Case::noNameIds);
        ids = std::move(*catalogue);
        // Taken under the same guard as the list, so that the two belong together: lines up to
        // these ends are already covered by the base, and later ones are left for the first pass.
        ends = journalEnds();
    }
    std::vector<SyncChange> base = Journal::baseChanges(manifest, ids);
    if (canvasBaseChanges) {
        std::vector<SyncChange> canvases = canvasBaseChanges(root_, ids);
        base.insert(base.end(), std::make_move_iterator(canvases.begin()), std::make_move_iterator(canvases.end()));
    }
    engine_->take(base, true);
    kept_.journal = std::move(ends);
    engine_->postSnapshot();
    kept_.toPost = files({manifest.items.begin(), manifest.items.end()}, root_);
    kept_.firstUpload =
        FirstUpload{static_cast<std::int64_t>(kept_.toPost.size()), sumOfBytes(kept_.toPost, kept_.toPost.size())};
    engine_->send();
    saveEngine();
    save();
    giveBackFreedMemory();
}

// Starts from a state the other machines already share. Unless `fresh`, this machine's own changes
// from `since` on are read from the journal, the engine syncs, and the changes are then made anew
// on top of what came in. The bound is included: with `since` at 1000, a change stamped 1000 is
// replayed and one stamped 999 is not.
void SyncBridge::begin(std::int64_t since, bool fresh) {
    inTurnDo([&] {
        if (!kept_.isShared()) kept_.filling = true;
        std::vector<SyncChange> replay;
        if (!fresh) {
            Read read = readJournal();
            for (SyncChange& change : read.send)
                if (change.stamp.wall >= since) replay.push_back(std::move(change));
            // This machine's held moves to Trash stay held until the person sends them: dropped,
            // the next apply would bring the items back out of the Trash.
            for (SyncChange& change : read.hold)
                if (change.stamp.wall >= since) kept_.held.push_back(std::move(change));
        }
        {
            LibraryLine::Guard line(root_);
            SyncIdentity::renewIncarnation(root_);
            // Moves past every line there is, after the replay was read. The pass below would
            // otherwise read the same changes again and send them beside their replayed copies.
            kept_.journal = journalEnds();
        }
        save();
        if (!fresh) engine_->sync();
        // Read on the engine's own clocks, so that the cap on other machines' stamps counts the time
        // since one was seen, a sleep included.
        const FolderSyncEngine::Clocks& clocks = engine_->clocks();
        for (const SyncChange& change : replay)
            engine_->make(change.target.kind, change.target.id, change.op,
                          static_cast<std::uint64_t>(clocks.wallMillis()),
                          static_cast<std::uint64_t>(clocks.monotonicMillis()));
        // Calls `pass` and not `look`, because this code already runs inside a turn and `look`
        // would ask for another.
        pass();
    });
}

// Has the engine start over and queues every original once more. False means that the engine
// couldn't start over or that the list couldn't be read; in both cases no pass is made.
bool SyncBridge::uploadAgain() {
    return inTurn([&] {
        try {
            engine_->startOver(kept_.name);
        } catch (const std::exception&) {
            return false;
        }
        auto bytes = LibraryReading::readListBytes(root_);
        if (!bytes) return false;
        const Manifest manifest = Manifest::parse(*bytes);
        kept_.toPost = files({manifest.items.begin(), manifest.items.end()}, root_);
        kept_.firstUpload =
            FirstUpload{static_cast<std::int64_t>(kept_.toPost.size()), sumOfBytes(kept_.toPost, kept_.toPost.size())};
        // No number of seen changes equals -1, so the next pass is sure to call `applyIncoming`.
        // Clearing `settled_` as well keeps that call from returning at once.
        applied_ = -1;
        settled_.reset();
        save();
        pass();
        return true;
    });
}

void SyncBridge::sendHeld() {
    inTurnDo([&] {
        engine_->take(kept_.held, false);
        // Emptied before the pass, which would otherwise go on counting the changes as held and
        // merge them into a copy of a replica that now has them.
        kept_.held.clear();
        save();
        pass();
    });
}

void SyncBridge::setPaused(bool paused) {
    inTurnDo([&] {
        kept_.paused = paused;
        // Saved at once, so a pause is still in force after a restart. Ending the pause passes
        // right away and picks up what the journal gathered meanwhile.
        save();
        if (paused)
            report();
        else
            pass();
    });
}

std::size_t SyncBridge::addExisting(const Path& from) {
    return inTurn([&] { return addExistingInTurn(from); });
}

// Brings the items of another library into this one: the plan compares them with the replica's
// view, the engine makes the resulting changes, and the originals of the added items are queued.
// Returns the number of items added, which is also 0 if the other list can't be read. It has to be
// called inside a turn.
std::size_t SyncBridge::addExistingInTurn(const Path& from) {
    auto bytes = LibraryReading::readListBytes(from);
    if (!bytes) return 0;
    const Manifest other = Manifest::parse(*bytes);
    const Path files = from / "files";
    std::vector<SyncJoin::LocalItem> local;
    local.reserve(other.items.size());
    for (const LibraryItem& item : other.items) local.push_back(SyncJoin::localItem(item, files));
    const SyncView view = engine_->replica().view();
    const SyncJoin::Plan plan = SyncJoin::plan(std::move(local), view.items);
    SyncAuthor author = engine_->author();
    const auto known = SyncJoin::knownIDs(engine_->replica().entities);
    // On the engine's own clocks, as `begin` stamps its replay.
    const FolderSyncEngine::Clocks& clocks = engine_->clocks();
    const std::vector<SyncChange> changes = SyncJoin::plannedChanges(
        plan, view.items, view.boards, view.tags, known, author, clocks.wallMillis(), clocks.monotonicMillis());
    for (const SyncChange& change : changes)
        engine_->make(change.target.kind, change.target.id, change.op, static_cast<std::uint64_t>(clocks.wallMillis()),
                      static_cast<std::uint64_t>(clocks.monotonicMillis()));
    // Only items the plan adds have their files posted; the other items of that library queue
    // nothing.
    std::set<std::string, CanonicalLess> added;
    for (const SyncJoin::LocalItem& item : plan.add) added.insert(item.id);
    std::vector<LibraryItem> posted;
    for (const LibraryItem& item : other.items)
        if (added.contains(item.id)) posted.push_back(item);
    // `this->` is needed because the local path `files` hides the method. The queued paths point
    // into the other library's folder, so its files have to stay there until they are posted; one
    // that has gone by then is dropped from the queue.
    std::vector<Pending> pending = this->files(posted, from);
    kept_.toPost.insert(kept_.toPost.end(), pending.begin(), pending.end());
    pass();
    return plan.add.size();
}

void SyncBridge::forget(const std::string& mac) {
    inTurnDo([&] {
        engine_->forget(mac);
        saveEngine();
        report();
    });
}

void SyncBridge::leave() {
    stop();
    inTurnDo([&] {
        engine_->leave();
        saveEngine();
        std::error_code ignored;
        fs::remove(stateDir_ / "bridge.json", ignored);
        savedKept_.clear();
    });
}

} // namespace roza
