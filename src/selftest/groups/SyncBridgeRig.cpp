// The syncbridge group's second half: two computers played on one, meeting in a throw-away cloud
// folder. Library A is filled, turned on, and library B is made by joining it, as a second computer
// would; the checks compare what B received with what A holds, then follow edits made on either side
// across.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/MainActor.h"
#include "boards/BoardCanvas.h"
#include "intake/Importer.h"
#include "library/JournalReading.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "library/PanelEdits.h"
#include "library/SyncIdentity.h"
#include "library/TagWriter.h"
#include "model/CloudBackupState.h"
#include "model/plain/SyncStatusWords.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "records/SyncCoding.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"
#include "sync/JournalReplay.h"
#include "sync/SyncBridge.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// The cover every link gets during the checks: 8 × 8 grey pixels, whatever the address.
std::optional<std::string> fakeLinkCover(const fs::path& library, const std::string& id, const std::string&) {
    // Built from the id alone, so link1 gives link1.preview.png, the exact name the cover check on
    // B expects.
    const std::string name = id + ".preview.png";
    try {
        fs::create_directories(library / "thumbs");
        writeReplacing(library / "thumbs" / name, makeGreyPNG(8, 8, 0.3));
    } catch (...) {
        // the link still names its cover; a check that needs the file finds it missing
    }
    return name;
}

// As the window reads it, repairs and salvage included.
Manifest readManifest(const fs::path& library) { return LibraryReading(library).manifest(); }

// The result points into the manifest's items, so the manifest must outlive it and its list must
// not change meanwhile. Null means no item has the id.
const LibraryItem* itemWithID(const Manifest& manifest, const std::string& id) {
    for (const LibraryItem& item : manifest.items)
        if (item.id == id) return &item;
    return nullptr;
}

// Link items appended to the library's list in one write, under its line.
void addLinks(const fs::path& library, const std::vector<LibraryItem>& links) {
    try {
        // Held from the read to the write, so that another writer waiting for the line cannot
        // change the list in between and have its change overwritten.
        LibraryLine::Guard line(library);
        const LibraryStore store(library);
        Manifest manifest = store.readManifest();
        for (const LibraryItem& link : links) manifest.items.push_back(link);
        store.writeManifest(manifest, true);
    } catch (...) {
        // a list that did not change shows in the checks that read it
    }
}

// The cast to unsigned would turn a negative time into a huge one; the callers pass 3 and 10 to
// 69.
LibraryItem linkItem(std::string id, std::string title, std::int64_t addedAt, std::string url) {
    LibraryItem item = fixtureLink(std::move(id), std::move(title));
    item.addedAt = std::uint64_t(addedAt);
    item.url = std::move(url);
    return item;
}

void addLinkItem(const fs::path& library) {
    addLinks(library, {linkItem("link1", "A link", 3, "https://example.com/")});
}

// Names beginning with "." left out; none when the folder cannot be listed.
std::size_t visibleEntries(const fs::path& folder) {
    auto names = namesInFolder(folder);
    return names ? names->size() : 0;
}

// Every stored original of the mailbox, at any depth below "files".
std::size_t countFiles(const fs::path& mailbox) {
    std::size_t count = 0;
    std::error_code error;
    // A missing folder sets the error at once and gives 0; an error further on ends the walk with
    // the count reached so far. Names starting with "." are left out here too, as in
    // visibleEntries.
    for (fs::recursive_directory_iterator walk(mailbox / "files", error), end; !error && walk != end;
         walk.increment(error))
        if (walk->is_regular_file(error) && !walk->path().filename().string().starts_with(".")) ++count;
    return count;
}

// The file is read whole and hashed, so two copies can be compared whatever their names are.
std::optional<std::string> fileHash(const fs::path& file) {
    auto bytes = readFile(file);
    return bytes ? std::optional(sha256Hex(*bytes)) : std::nullopt;
}

// x is the item as A's importer returned it. B's file is found through B's own item, so its name
// may differ from A's; the content, the recorded hash, the width and the byte count may not.
bool arrivedWhole(const LibraryItem& x, const Manifest& b, const fs::path& bFolder, const fs::path& aFolder) {
    const LibraryItem* y = itemWithID(b, x.id);
    if (!y || y->file.empty()) return false;
    return fileHash(bFolder / "files" / y->file) == fileHash(aFolder / "files" / x.file) && y->hash == x.hash &&
           y->width == x.width && y->bytes == x.bytes;
}

// --- canvases ---------------------------------------------------------------------------------------

using Thing = BoardCanvas::Thing;

// The board's things, when its canvas file reads and names that board; none otherwise.
std::vector<Thing> canvasThings(const fs::path& library, const std::string& board) {
    auto read = BoardCanvas::readFile(library, board);
    return read.document && read.document->board == board ? read.document->things : std::vector<Thing>{};
}

// A missing key and a value that is not a string both give "", so the two look the same in a
// described line.
std::string textMember(const Thing& thing, std::string_view key) {
    const JSONValue* value = thing.fields.find(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

std::string frameText(const BoardCanvas::Rect& frame) {
    const auto whole = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return whole(frame.x) + "," + whole(frame.y) + "," + whole(frame.w) + "," + whole(frame.h);
}

// An end tied to a thing prints as "thing:" and its id, a loose one as, for example,
// "point:30.5,22". An end without a thing id is taken to hold a free point.
std::string endText(const std::optional<Thing::End>& end) {
    if (!end) return "";
    if (const std::string* id = end->thingID()) return "thing:" + *id;
    const BoardCanvas::Point* at = end->freePoint();
    return "point:" + shortestNumberText(at->x) + "," + shortestNumberText(at->y);
}

// One line per thing: its id, kind, frame, text, item, ends and number of pen points.
std::vector<std::string> describeThings(const std::vector<Thing>& things) {
    std::vector<std::string> lines;
    for (const Thing& thing : things) {
        const auto frame = BoardCanvas::frameOfThing(thing);
        lines.push_back(
            textMember(thing, "id") + " " + textMember(thing, "kind") + " " + (frame ? frameText(*frame) : "-") + " " +
            textMember(thing, "text") + " " + textMember(thing, "item") + " " + endText(BoardCanvas::fromEnd(thing)) +
            " " + endText(BoardCanvas::toEnd(thing)) + " " + std::to_string(BoardCanvas::penPoints(thing).size()));
    }
    return lines;
}

// The first thing of the list with the same "id".
const Thing* sameThingIn(const std::vector<Thing>& things, const Thing& thing) {
    // The result points into the list passed in, so callers keep that list in a variable for as
    // long as they use it.
    const std::string id = BoardCanvas::thingID(thing);
    for (const Thing& each : things)
        if (BoardCanvas::thingID(each) == id) return &each;
    return nullptr;
}

// Each point's x (or y) times ten, to the nearest whole number.
std::vector<long> penTenths(const std::vector<BoardCanvas::Point>& points, bool xs) {
    // Rounded tenths compare exactly where doubles might not after being written and read back:
    // 30.5 becomes 305 and 18.2 becomes 182.
    std::vector<long> tenths;
    for (const BoardCanvas::Point& point : points) tenths.push_back(std::lround((xs ? point.x : point.y) * 10));
    return tenths;
}

// The change records of the library's canvas journal files.
std::size_t countCanvasRecords(const fs::path& library) {
    std::size_t count = 0;
    std::error_code error;
    JSONParser parser;
    for (fs::recursive_directory_iterator walk(library / ".roza-sync" / "journal", error), end; !error && walk != end;
         walk.increment(error)) {
        const fs::path& path = walk->path();
        // The journal folder is walked at every depth, and just the .jsonl files with a canvas
        // folder in their path count, so item changes stay out of the number.
        if (path.extension() != ".jsonl" || path.string().find("/canvas/") == std::string::npos) continue;
        const std::string bytes = readFile(path).value_or("");
        // Cuts the bytes at newlines. Empty lines are skipped and a last line without a newline
        // still counts: in "a\nb" the second turn starts at 2, finds no newline, takes the size 3
        // as its end and leaves start at 4.
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t stop = bytes.find('\n', start);
            if (stop == std::string::npos) stop = bytes.size();
            if (stop > start)
                if (auto line = parser.parse(std::string_view(bytes).substr(start, stop - start)))
                    if (std::holds_alternative<SyncChange>(readSyncChange(*line))) ++count;
            start = stop + 1;
        }
    }
    return count;
}

// --- items ------------------------------------------------------------------------------------------

JSONValue patchOf(std::string key, JSONValue value) {
    // One key per patch, so each edit names just the field it is about.
    JSONObject patch;
    patch.set(std::move(key), std::move(value));
    return JSONValue::object(std::move(patch));
}

// An edit whose failure shows in the checks that follow.
template <class Edit> void tryEdit(Edit&& edit) {
    try {
        edit();
    } catch (...) {
        // As said above: the checks that follow look for what it did.
    }
}

// The sixty links many0 ... many59, appended in one write.
std::vector<std::string> manyIDs() {
    std::vector<std::string> ids;
    for (int n = 0; n < 60; ++n) ids.push_back("many" + std::to_string(n));
    return ids;
}

void addManyLinks(const fs::path& library) {
    std::vector<LibraryItem> links;
    // The ids and the number 60 have to match manyIDs, because the Trash checks look for every id
    // listed there. The times run from 10 to 69, after link1's 3.
    for (int n = 0; n < 60; ++n)
        links.push_back(linkItem("many" + std::to_string(n), "Many " + std::to_string(n), n + 10,
                                 "https://example.com/many/" + std::to_string(n)));
    addLinks(library, links);
}

// No two items share an id or a hash.
bool noDuplicates(const Manifest& manifest) {
    std::set<std::string> ids, hashes;
    // An insert that reports nothing new means the value was seen before. Items without a hash are
    // compared by id alone, or two of them would count as twins.
    for (const LibraryItem& item : manifest.items) {
        if (!ids.insert(item.id).second) return false;
        if (item.hash && !hashes.insert(*item.hash).second) return false;
    }
    return true;
}

std::set<std::string> itemIDs(const Manifest& manifest) {
    std::set<std::string> ids;
    for (const LibraryItem& item : manifest.items) ids.insert(item.id);
    return ids;
}

// Notes are compared by number, not by text, and tags in their order. An item missing from the
// manifest counts as a disagreement.
bool itemAgrees(const LibraryItem& x, const Manifest& manifest) {
    const LibraryItem* y = itemWithID(manifest, x.id);
    return y && y->title == x.title && y->starred == x.starred && y->deleted == x.deleted && y->folder == x.folder &&
           y->tags == x.tags && y->notes.size() == x.notes.size() && y->hash == x.hash;
}

// Counts what this bridge's Mac has put under its own id in the mailbox. A folder that cannot be
// listed gives 0, so callers take the number before and after a step and compare.
std::size_t countNotes(const fs::path& mailbox, const SyncBridge& bridge) {
    return visibleEntries(mailbox / "notes" / bridge.identity().mac);
}

// The separate backup pointed at `folder` in `prefs`, then stopped as turning sync on stops it:
// whether no backup place is left. The backup state's own prefs are put back after.
bool setBackupPlace(const std::shared_ptr<Prefs>& prefs, const fs::path& folder) {
    bool stopped = false;
    // The lambda writes its result through a reference, so this relies on run returning only once
    // the lambda has finished.
    MainActor::run([&] {
        CloudBackupState& backup = CloudBackupState::shared();
        // The shared state works on the given prefs while the place is set and turned off. The
        // stored place has to be read before the last line puts its own prefs back, or the answer
        // would be about those.
        std::shared_ptr<Prefs> before = std::exchange(backup.ownPrefs, prefs);
        backup.setPlace(folder, CloudBackup::Keep::latest);
        backup.turnOff();
        stopped = !backup.storedPlace();
        backup.ownPrefs = std::move(before);
    });
    return stopped;
}

// Lets one check text serve both clouds. The first 7 characters, "bridge:", are cut and the prefix
// put in front, so "bridge: Join works" becomes "bridge iCloud: Join works". A text shorter than 7
// characters would make substr throw.
struct Run {
    std::string prefix;
    // "bridge: X" prints as "<prefix>: X".
    std::string label(std::string_view text) const { return prefix + ":" + std::string(text.substr(7)); }
};

// Plays the whole story once, on Google Drive when an account is given and on iCloud otherwise.
// The steps build on each other: item counts, journal sizes and titles checked late depend on the
// edits made before. A step whose result the rest dereferences, such as a bridge or a picture,
// reports a failed check and returns when it is missing.
void bridgeRun(const std::optional<std::string>& account) {
    const SyncCloud cloud = account ? SyncCloud::googleDrive(*account) : SyncCloud::iCloud();
    const Run run{account ? "bridge Drive" : "bridge iCloud"};

    // The run happens twice in one process, so what these three keep in memory from an earlier run
    // is dropped before new libraries are made.
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    Journal::resetState();
    const fs::path temp = Places::temporary() / ("roza-selftest-bridge-" + uuidString());
    const fs::path cloudFolder = temp / "cloud";
    const fs::path libraries = temp / "libraries";
    std::error_code ignored;
    fs::create_directories(cloudFolder, ignored);
    // Put back at every end, early ends included, so no later group sees the rig's folders or cover.
    struct Hooks {
        // Filled with what the two setters return when they install the rig's own values, which is
        // what was set before them.
        std::optional<fs::path> stateFolder;
        SyncBridge::CoverFetcher coverFetcher;
        fs::path temp;
        ~Hooks() {
            SyncBridge::setStateFolder(stateFolder);
            SyncBridge::setCoverFetcher(coverFetcher);
            // The bridges are declared after hooks and so are destroyed before this runs; the
            // folder goes once nothing of the rig works in it.
            removeQuietly(temp);
        }
    } hooks{SyncBridge::setStateFolder(temp / "state"), SyncBridge::setCoverFetcher(&fakeLinkCover), temp};

    const fs::path a = libraries / "Inspiration";
    makeEmptyLibrary(a);
    const Importer importer(a);
    std::optional<LibraryItem> p1, p2;
    try {
        // Each picture shows a different word, so their contents differ. p1 and p2 stay copies
        // from the time of the import: later edits do not reach them, and the checks use them for
        // ids, files and the imported values.
        for (auto [line, into] : {std::pair{"One", &p1}, std::pair{"Two", &p2}}) {
            auto picture = makeTextPicture({line});
            if (picture) *into = importer.saveMediaData(*picture, line, "", ".png", std::nullopt).item;
        }
    } catch (...) {
        // no item: the guard below says so, and the run ends
    }
    if (!p1 || !p2) {
        check(run.label("bridge: two pictures are saved to start"), false);
        return;
    }
    const LibraryStore store(a);
    // The board, the tag, the link and the canvas are all made before sync is turned on, so B has
    // to get them by joining and not as later edits.
    tryEdit([&] { store.addBoard(true, "Posters", std::nullopt); });
    tryEdit([&] { store.updateItems({p1->id}, patchOf("folder", JSONValue::string("Posters"))); });
    tryEdit([&] { TagWriter::addNow("red", {p2->id}, store); });
    addLinkItem(a);
    // The canvas of "Posters": p1 placed, a note, an arrow from the note to it and a pen line.
    const Thing placed = BoardCanvas::itemThing(p1->id, {40, 40, 200, 150});
    const Thing note = BoardCanvas::noteThing("yellow", "Look [here]", {300, 60, 160, 120});
    // The arrow refers to the two things by id, so both have to be built before it.
    const Thing arrow = BoardCanvas::arrowThing(Thing::End::thing(BoardCanvas::thingID(note)),
                                                Thing::End::thing(BoardCanvas::thingID(placed)));
    const Thing pen = BoardCanvas::penThing({{10, 10}, {30.5, 22}, {55, 18.2}}, "marker");
    // The order of this list is part of what is checked: B must show the four things in the same
    // sequence.
    tryEdit([&] { BoardCanvas::save(a, "Posters", {placed, note, arrow, pen}, JSONObject(), {}, std::nullopt); });

    std::unique_ptr<SyncBridge> bridgeA;
    try {
        bridgeA = SyncBridge::turnOn(a, cloud, cloudFolder);
    } catch (...) {
        // no bridge: the guard below says so, and the run ends
    }
    if (!bridgeA) {
        check(run.label("bridge: Turn on sync works"), false);
        return;
    }
    // The checks read the library's files themselves, so there is nothing for the bridge to
    // reload. B's bridge is given the same empty function.
    bridgeA->reloadLibrary = [] {};
    // Has to be read before the first look, while the upload still stands at 0 of 2. The facts
    // read after the look must show no upload any more.
    const SyncFacts first = bridgeA->facts();
    bridgeA->look();

    // Given A's own name and library id, so it has to land in the folder A is using and not make
    // another.
    const SyncMailbox mailbox = SyncMailbox::init(cloudFolder, "Inspiration", bridgeA->identity().library);
    check(run.prefix + ": the library's folder is Roza \u203A Inspiration",
          mailbox.root.string().ends_with("/Roza/Inspiration") &&
              SyncMailbox::markerLibraryId(mailbox.root) == bridgeA->identity().library);
    const SyncMailbox other = SyncMailbox::init(cloudFolder, "Inspiration", "lother");
    check(run.prefix + ": another library of that name never shares its folder",
          other.root.filename() == "Inspiration \u00B7 lother");
    const SyncFacts second = bridgeA->facts();
    // The total is 2 because there are two picture files; the link adds none.
    check(run.label("bridge: the first upload shows its bar, then ends"),
          first.upload && first.upload->done == 0 && first.upload->total == 2 && first.upload->totalBytes > 0 &&
              !second.upload);
    check(run.label("bridge: Turn on sync sends a snapshot and both pictures"),
          visibleEntries(mailbox.root / "snapshots") >= 1 && countFiles(mailbox.root) == 2);

    const auto found = SyncBridge::findSyncedLibraries({{cloud, cloudFolder}});
    check(run.label("bridge: Join lists the library"),
          found.size() == 1 && found[0].name == "Inspiration" && found[0].library == bridgeA->identity().library);
    std::unique_ptr<SyncBridge> bridgeB;
    try {
        // "Inspiration" is already taken in this folder by A, so the joined library has to come
        // out as "Inspiration 2".
        if (!found.empty()) bridgeB = SyncBridge::join(found[0], libraries);
    } catch (...) {
        // no bridge: the guard below says so, and the run ends
    }
    if (!bridgeB) {
        check(run.label("bridge: Join works"), false);
        return;
    }
    bridgeB->reloadLibrary = [] {};
    const fs::path b = bridgeB->root();
    // Both copies share the library id but must differ in the mac id, which later tells whose
    // change is whose in journals and notes.
    check(run.label("bridge: Join makes a new library beside the first"),
          b.filename() == "Inspiration 2" && bridgeB->identity().library == bridgeA->identity().library &&
              bridgeB->identity().mac != bridgeA->identity().mac);

    const Manifest onA = readManifest(a);
    const Manifest onB = readManifest(b);
    std::set<std::string> ids;
    for (const LibraryItem& item : onB.items) ids.insert(item.id);
    const LibraryItem* p1OnB = itemWithID(onB, p1->id);
    const LibraryItem* p2OnB = itemWithID(onB, p2->id);
    const LibraryItem* linkOnB = itemWithID(onB, "link1");
    const LibraryItem* linkOnA = itemWithID(onA, "link1");
    check(run.label("bridge: the joined library has every item, board and tag"),
          ids == std::set<std::string>{p1->id, p2->id, "link1"} && onB.folders == std::vector<std::string>{"Posters"} &&
              onB.tags == std::vector<std::string>{"red"} && p1OnB && p1OnB->folder == "Posters" && p2OnB &&
              p2OnB->tags == std::vector<std::string>{"red"} && linkOnB && linkOnA &&
              std::optional<std::string>(linkOnB->url) == std::optional<std::string>(linkOnA->url));
    check(run.label("bridge: both pictures arrive byte for byte, with what A worked out"),
          arrivedWhole(*p1, onB, b, a) && arrivedWhole(*p2, onB, b, a));
    // The link's cover already accounts for one file in thumbs, so more than one means that a
    // thumbnail of a picture was made as well.
    check(run.label("bridge: the joined library makes its own thumbnails"), visibleEntries(b / "thumbs") > 1);
    check(run.label("bridge: a link from the other Mac gets its cover here"),
          linkOnB && linkOnB->rare().previewImage && *linkOnB->rare().previewImage == "link1.preview.png");

    const std::vector<std::string> layoutOnB = describeThings(canvasThings(b, "Posters"));
    // Kept for later: after B renames the board, A's canvas under the new name is compared with
    // this same list.
    const std::vector<std::string> postersLayout = describeThings(canvasThings(a, "Posters"));
    check(run.label("bridge: a canvas laid out before sync arrives whole, in its order (" +
                    std::to_string(layoutOnB.size()) + " things)"),
          layoutOnB.size() == 4 && layoutOnB == postersLayout);
    // B received this layout and did not make it. A record here would stand in B's journal as a
    // change of its own.
    const std::size_t recordsOnB = countCanvasRecords(b);
    check(run.label("bridge: laying the canvas out on B records nothing there (" + std::to_string(recordsOnB) +
                    " records)"),
          recordsOnB == 0);
    std::vector<BoardCanvas::Point> points;
    for (const Thing& thing : canvasThings(b, "Posters"))
        if (textMember(thing, "kind") == "pen") {
            points = BoardCanvas::penPoints(thing);
            break;
        }
    check(run.label("bridge: a pen line keeps its points"),
          penTenths(points, true) == std::vector<long>{100, 305, 550} &&
              penTenths(points, false) == std::vector<long>{100, 220, 182});

    // The first edits on A, followed across.
    const LibraryStore storeB(b);
    // Taken before the first exchange. B makes no edit until the size is compared again, so any
    // growth would be A's changes recorded a second time.
    const std::size_t journalOfB = JournalReplay::readJournal(b).size();
    tryEdit([&] {
        LibraryLine::Guard line(a);
        store.updateItems({p1->id}, patchOf("title", JSONValue::string("One, renamed")));
    });
    tryEdit([&] { TagWriter::addNow("blue", {p1->id}, store); });
    tryEdit([&] {
        LibraryLine::Guard line(a);
        store.updateItems({"link1"}, patchOf("deleted", JSONValue::boolean(true)));
    });
    std::optional<LibraryItem> p3;
    tryEdit([&] {
        // Saved straight onto the board "Posters", so this item also has to follow when B renames
        // that board.
        if (auto picture = makeTextPicture({"Three"}))
            p3 = importer.saveMediaData(*picture, "Three", "", ".png", std::string("Posters")).item;
    });
    if (!p3) {
        check(run.label("bridge: a new picture on A is saved"), false);
        return;
    }
    // Two rounds, because an edit can start on either side. One made on A is there after B's first
    // look, but one made on B is sent by that look and reaches A only in A's second.
    const auto exchange = [&] {
        bridgeA->look();
        bridgeB->look();
        bridgeA->look();
        bridgeB->look();
    };
    exchange();

    // Returns a copy, since the found pointer leads into a manifest that ends with this call.
    const auto item = [](const fs::path& library, const std::string& id) -> std::optional<LibraryItem> {
        const Manifest manifest = readManifest(library);
        const LibraryItem* found = itemWithID(manifest, id);
        return found ? std::optional<LibraryItem>(*found) : std::nullopt;
    };
    {
        const Manifest now = readManifest(b);
        const LibraryItem* one = itemWithID(now, p1->id);
        const LibraryItem* link = itemWithID(now, "link1");
        check(run.label("bridge: a name, a tag and Trash on A reach B"),
              one && one->title == "One, renamed" &&
                  std::find(one->tags.begin(), one->tags.end(), "blue") != one->tags.end() && link && link->deleted &&
                  std::find(now.tags.begin(), now.tags.end(), "blue") != now.tags.end());
        check(run.label("bridge: B records none of A's changes again"),
              JournalReplay::readJournal(b).size() == journalOfB);
        const LibraryItem* three = itemWithID(now, p3->id);
        check(run.label("bridge: a new picture on A reaches B, with its file"),
              three && three->folder == "Posters" &&
                  fileHash(b / "files" / three->file) == fileHash(a / "files" / p3->file));
    }

    // Taken just before the rename, so that any record A writes while its canvas follows the new
    // name shows as a difference.
    const std::size_t canvasRecordsOnA = countCanvasRecords(a);
    tryEdit([&] { storeB.updateItems({p1->id}, patchOf("starred", JSONValue::boolean(true))); });
    tryEdit([&] {
        // The patch is worked out from the item as it is when the update runs, so the note is
        // added to the notes the item has then.
        storeB.updateItemsEach({p1->id}, [](const LibraryItem& one) -> std::optional<JSONValue> {
            return patchAddingNote(one, "From the other computer", 1792800000000);
        });
    });
    tryEdit([&] { storeB.renameBoardUnderLine(true, "Posters", "Prints"); });
    exchange();
    {
        const Manifest now = readManifest(a);
        const LibraryItem* one = itemWithID(now, p1->id);
        const LibraryItem* three = itemWithID(now, p3->id);
        check(run.label("bridge: a star, a comment and a board's new name on B reach A"),
              one && one->starred && one->notes.size() == 1 && now.folders == std::vector<std::string>{"Prints"} &&
                  three && three->folder == "Prints" && one->folder == "Prints");
        // The canvas has not been edited since sync began, so the layout noted earlier must turn
        // up whole under "Prints", with nothing left under "Posters".
        check(run.label("bridge: a board renamed on B takes its canvas along on A, recording nothing there"),
              describeThings(canvasThings(a, "Prints")) == postersLayout && canvasThings(a, "Posters").empty() &&
                  countCanvasRecords(a) == canvasRecordsOnA);
    }

    // The note moved on A, then reworded on B.
    const auto editNote = [&](const fs::path& library, const auto& edit) {
        tryEdit([&] {
            auto read = BoardCanvas::readFile(library, "Prints");
            if (!read.document) return;
            // The edit works on a reference into the list that was read, and that whole list is
            // saved with the document's other members. Returning after the first match keeps it to
            // one save, and a missing canvas or note changes nothing.
            for (Thing& thing : read.document->things)
                if (BoardCanvas::thingID(thing) == BoardCanvas::thingID(note)) {
                    edit(thing);
                    BoardCanvas::save(library, "Prints", read.document->things, read.document->rest, {}, std::nullopt);
                    return;
                }
        });
    };
    editNote(a, [](Thing& thing) { BoardCanvas::moveThing(thing, 100, 0); });
    // B has to hold the moved note before it rewords it. Both edits must then last: the left edge
    // at 300 + 100 = 400 and B's text.
    exchange();
    editNote(b, [](Thing& thing) { thing.fields.set("text", JSONValue::string("Look here, from B")); });
    exchange();
    {
        const auto onA = canvasThings(a, "Prints");
        const auto onB = canvasThings(b, "Prints");
        const Thing* noteOnA = sameThingIn(onA, note);
        const Thing* noteOnB = sameThingIn(onB, note);
        const auto leftEdge = [](const Thing* thing) {
            auto frame = thing ? BoardCanvas::frameOfThing(*thing) : std::nullopt;
            return frame ? std::optional<double>(frame->x) : std::nullopt;
        };
        // The edges are compared first: a missing note has none, which fails the comparison and
        // stops the check before the pointers are followed.
        check(run.label("bridge: a note moved on A's canvas and reworded on B's ends the same on both"),
              leftEdge(noteOnA) == 400.0 && leftEdge(noteOnB) == 400.0 &&
                  textMember(*noteOnA, "text") == "Look here, from B" &&
                  textMember(*noteOnB, "text") == "Look here, from B" && onA.size() == 4 && onB.size() == 4);
    }

    // Both titles are set before any exchange, so neither side knows of the other's edit. The
    // check asks that both end with one title, not which one wins.
    tryEdit([&] { store.updateItems({p2->id}, patchOf("title", JSONValue::string("Two, from A"))); });
    tryEdit([&] { storeB.updateItems({p2->id}, patchOf("title", JSONValue::string("Two, from B"))); });
    exchange();
    {
        const auto twoOnA = item(a, p2->id);
        const auto twoOnB = item(b, p2->id);
        check(run.label("bridge: one name edited on both Macs ends the same on both"),
              twoOnA && twoOnB && twoOnA->title == twoOnB->title);
    }

    tryEdit([&] { store.removeItems({"link1"}); });
    exchange();
    check(run.label("bridge: Delete forever on A deletes it on B"),
          !itemWithID(readManifest(b), "link1") && !itemWithID(readManifest(a), "link1"));

    // Pause and Resume.
    bridgeB->setPaused(true);
    tryEdit([&] { storeB.updateItems({p3->id}, patchOf("title", JSONValue::string("Three, held"))); });
    exchange();
    const auto threeOnA = [&] { return item(a, p3->id); };
    // Read while B is still paused, as is pausedSeen below; after Resume the same questions would
    // have other answers.
    const bool held = !threeOnA() || threeOnA()->title != "Three, held";
    const bool pausedSeen = bridgeB->facts().paused;
    bridgeB->setPaused(false);
    exchange();
    check(run.label("bridge: Pause holds a change and Resume sends it"),
          held && pausedSeen && threeOnA() && threeOnA()->title == "Three, held");

    // Add my existing library.
    const fs::path old = libraries / "Old library";
    makeEmptyLibrary(old);
    const Importer oldImporter(old);
    tryEdit([&] {
        // The exact bytes of p1 under another title. addExisting must see that the picture is
        // already there, so only "Four" counts as added.
        oldImporter.saveMediaData(readFile(a / "files" / p1->file).value_or(""), "One again", "", ".png", std::nullopt);
    });
    tryEdit([&] {
        if (auto picture = makeTextPicture({"Four"}))
            oldImporter.saveMediaData(*picture, "Four", "", ".png", std::nullopt);
    });
    std::size_t added = 0;
    tryEdit([&] { added = bridgeA->addExisting(old); });
    exchange();
    {
        const auto fours = [](const Manifest& manifest) {
            return std::count_if(manifest.items.begin(), manifest.items.end(),
                                 [](const LibraryItem& each) { return each.title == "Four"; });
        };
        const Manifest onA = readManifest(a), onB = readManifest(b);
        // Four items remain: the pictures One, Two, Three and Four. link1 was deleted forever
        // earlier.
        check(run.label("bridge: Add my existing library adds only the new picture, on both Macs"),
              added == 1 && fours(onB) == 1 && fours(onA) == 1 && onA.items.size() == 4 && onB.items.size() == 4);
        bool filesHere = true;
        for (const LibraryItem& each : onB.items)
            if (!each.file.empty() && !fs::exists(b / "files" / each.file)) filesHere = false;
        check(run.label("bridge: both libraries hold the same 4 items, none twice, every file there"),
              noDuplicates(onA) && noDuplicates(onB) && itemIDs(onA) == itemIDs(onB) && filesHere);
        bool agree = true;
        for (const LibraryItem& each : onA.items) agree = agree && itemAgrees(each, onB);
        // Boards must match in their order, while the lists of tags are compared as sets, since
        // only their content has to agree.
        check(run.label("bridge: every item reads the same on both Macs"),
              agree && onA.folders == onB.folders &&
                  std::set<std::string>(onA.tags.begin(), onA.tags.end()) ==
                      std::set<std::string>(onB.tags.begin(), onB.tags.end()));
    }

    // A look with nothing new.
    const auto lists = [&] {
        // Compares the list files byte for byte, so even a rewrite that changed no item but wrote
        // different bytes would show.
        return std::vector{readFile(a / LibraryStore::kListName), readFile(b / LibraryStore::kListName)};
    };
    const auto listsBefore = lists();
    exchange();
    check(run.label("bridge: a look with nothing new leaves both libraries as they were"), lists() == listsBefore);
    {
        const auto allBy = [](const std::vector<SyncChange>& changes, const SyncBridge& bridge) {
            return std::all_of(changes.begin(), changes.end(),
                               [&](const SyncChange& change) { return change.id.mac == bridge.identity().mac; });
        };
        const auto journalA = JournalReplay::readJournal(a), journalB = JournalReplay::readJournal(b);
        // all_of is true for an empty list, so both journals must also be shown to hold something.
        check(run.label("bridge: neither library records the other Mac's changes again"),
              !journalA.empty() && !journalB.empty() && allBy(journalA, *bridgeA) && allBy(journalB, *bridgeB));
    }
    {
        const SyncFacts facts = bridgeA->facts();
        check(run.label("bridge: A lists B, which saw its latest change"),
              facts.others.size() == 1 && facts.others[0].id == bridgeB->identity().mac && facts.others[0].sawLatest &&
                  facts.waiting == 0);
    }

    // Sixty moves to Trash held for the person.
    addManyLinks(a);
    exchange();
    const std::vector<std::string> many = manyIDs();
    // An id that is not in the library fails the test, so a true answer also says that all sixty
    // are present.
    const auto allOf = [&](const fs::path& library, const auto& test) {
        const Manifest manifest = readManifest(library);
        return std::all_of(many.begin(), many.end(), [&](const std::string& id) {
            const LibraryItem* found = itemWithID(manifest, id);
            return found && test(*found);
        });
    };
    // Asked before the move to Trash, to show that the links had crossed and that B had something
    // to lose.
    const bool allOnB = allOf(b, [](const LibraryItem&) { return true; });
    tryEdit([&] {
        // All sixty go in a single update, which is what makes them one large batch to be held and
        // not sixty small edits.
        store.updateItems(std::set<std::string>(many.begin(), many.end()),
                          patchOf("deleted", JSONValue::boolean(true)));
    });
    // An edit from the other side during the hold: it must still reach A, showing that the hold
    // stops A's deletes and not the whole sync.
    tryEdit([&] { storeB.updateItems({p1->id}, patchOf("title", JSONValue::string("One, while holding"))); });
    // Taken after the links have crossed. The same number after the exchange means that A put no
    // new note in the mailbox while holding.
    std::size_t notesBefore = countNotes(mailbox.root, *bridgeA);
    exchange();
    {
        const SyncFacts facts = bridgeA->facts();
        const SyncStatusWords words = SyncStatusWords::make(facts, wallSeconds());
        const auto one = item(a, p1->id);
        check(run.label("bridge: 60 moved to Trash at once on A wait for the person, and stay in A's Trash"),
              allOnB && facts.holding == 60 && countNotes(mailbox.root, *bridgeA) == notesBefore &&
                  words.title == "Holding 60 deletes" && words.action == SyncStatusWords::Action::sendHeld &&
                  allOf(b, [](const LibraryItem& each) { return !each.deleted; }) &&
                  allOf(a, [](const LibraryItem& each) { return each.deleted; }) && one &&
                  one->title == "One, while holding");
    }
    // Counted anew so that the difference covers just the sending: sixty deletes have to travel in
    // one note.
    notesBefore = countNotes(mailbox.root, *bridgeA);
    bridgeA->sendHeld();
    exchange();
    {
        const SyncFacts facts = bridgeA->facts();
        const std::size_t notes = countNotes(mailbox.root, *bridgeA) - notesBefore;
        check(run.label("bridge: once sent, they reach B, in one note (" + std::to_string(notes) + ")"),
              allOf(b, [](const LibraryItem& each) { return each.deleted; }) && facts.holding == 0 && notes == 1);
    }

    // The separate backup.
    check(run.label("bridge: Turn on sync stops the separate backup"),
          setBackupPlace(Prefs::open(temp / "prefs.json"), cloudFolder));

    // A deleted sync folder.
    removeQuietly(mailbox.root);
    // Made while the folder is gone, so it cannot cross now. The check after Upload again looks
    // for this title on B.
    tryEdit(
        [&] { store.updateItems({p1->id}, patchOf("title", JSONValue::string("One, while the folder was gone"))); });
    exchange();
    {
        const SyncFacts facts = bridgeA->facts();
        const SyncStatusWords words = SyncStatusWords::make(facts, wallSeconds());
        check(run.label("bridge: a deleted sync folder pauses sync and asks (" + words.title + " \u00B7 " +
                        words.actionTitle.value_or("") + ")"),
              facts.problem && facts.problem->kind == SyncProblem::Kind::folderGone &&
                  words.action == SyncStatusWords::Action::chooseAfterFolderGone &&
                  words.actionTitle == "Choose what to do");
    }

    // Upload again.
    if (!bridgeA->uploadAgain()) {
        check(run.label("bridge: Upload again works"), false);
        return;
    }
    // B uploads again only if it too reports the folder as gone; otherwise the looks that follow
    // have to bring it level.
    if (const auto problem = bridgeB->facts().problem; problem && problem->kind == SyncProblem::Kind::folderGone)
        bridgeB->uploadAgain();
    // Three rounds of A then B, one more than exchange makes, before the two sides are compared.
    for (int round = 0; round < 3; ++round) {
        bridgeA->look();
        bridgeB->look();
    }
    {
        const Manifest onA = readManifest(a), onB = readManifest(b);
        const SyncFacts facts = bridgeA->facts();
        // A set of hashes, so pictures with the same content would count once, and links without a
        // file not at all. The mailbox may hold more files than this but not fewer.
        std::set<std::string> hashes;
        for (const LibraryItem& each : onA.items)
            if (!each.file.empty() && each.hash) hashes.insert(*each.hash);
        const std::size_t files = countFiles(mailbox.root);
        check(run.label("bridge: Upload again sends every picture up again (" + std::to_string(files) + " of " +
                        std::to_string(hashes.size()) + ")"),
              files >= hashes.size());
        const LibraryItem* one = itemWithID(onB, p1->id);
        // 64 is the 4 pictures plus the 60 links, which are still listed although they lie in
        // Trash.
        check(run.label("bridge: after Upload again both Macs hold the same " + std::to_string(onA.items.size()) +
                        " items, none twice, A's change kept"),
              itemIDs(onA) == itemIDs(onB) && onB.items.size() == 64 && noDuplicates(onB) && one &&
                  one->title == "One, while the folder was gone" && !facts.problem);
    }

    // Forget and Leave.
    bridgeA->forget(bridgeB->identity().mac);
    // Read before B leaves, so an empty list of others is the work of forget alone.
    const SyncFacts afterForget = bridgeA->facts();
    // Ends B's sync but not the object: its identity is still used in the check below to ask for
    // kept state, which must be gone while all 64 items remain.
    bridgeB->leave();
    check(run.label("bridge: Forget takes B off A's list, and nothing waits for it; Leave keeps B's library and "
                    "forgets its sync"),
          afterForget.others.empty() && afterForget.waiting == 0 && readManifest(b).items.size() == 64 &&
              !SyncBridge::readKept(bridgeB->identity().library, bridgeB->identity().mac));
    bridgeA->leave();
}

} // namespace

void syncBridgeChecks() {
    // The Drive run comes first, then iCloud. Each makes its own folder with a fresh uuid, so the
    // second starts from new libraries.
    bridgeRun(std::string("test"));
    bridgeRun(std::nullopt);
}

} // namespace roza::SelfTest
