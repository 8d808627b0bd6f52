// The syncbridge group's second half: two computers played on one, meeting in a throw-away cloud
// folder. Library A is filled, turned on, and library B is made by joining it, as a second computer
// would; the checks compare what B received with what A holds.

#include "base/Digest.h"
#include "base/Files.h"
#include "intake/Importer.h"
#include "library/JournalReading.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/SyncBridge.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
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
    const std::string name = id + ".preview.png";
    try {
        fs::create_directories(library / "thumbs");
        writeReplacing(library / "thumbs" / name, makeGreyPNG(8, 8, 0.3));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return name;
}

fs::path makeEmptyLibrary(const fs::path& parent, const std::string& name) {
    const fs::path folder = parent / name;
    std::error_code ignored;
    fs::create_directories(folder / "files", ignored);
    fs::create_directories(folder / "thumbs", ignored);
    try {
        LibraryLine::Guard line(folder);
        LibraryStore(folder).writeManifest(Manifest::empty(), true);
        NameIds::refresh(folder);
    } catch (const std::exception&) {
        // The checks that follow say what is missing.
    }
    return folder;
}

Manifest readManifest(const fs::path& library) {
    return Manifest::parse(readFile(library / LibraryStore::kListName).value_or(""));
}

const LibraryItem* itemWithID(const Manifest& manifest, const std::string& id) {
    for (const LibraryItem& item : manifest.items)
        if (item.id == id) return &item;
    return nullptr;
}

void addLinkItem(const fs::path& library) {
    try {
        LibraryLine::Guard line(library);
        const LibraryStore store(library);
        Manifest manifest = store.readManifest();
        LibraryItem item;
        item.id = "link1";
        item.kind = "link";
        item.title = "A link";
        item.size = "\u2014";
        item.format = "LINK";
        item.addedAt = 3;
        item.url = "https://example.com/";
        manifest.items.push_back(item);
        store.writeManifest(manifest, true);
    } catch (const std::exception&) {
    }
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
    for (fs::recursive_directory_iterator walk(mailbox / "files", error), end; !error && walk != end;
         walk.increment(error))
        if (walk->is_regular_file(error) && !walk->path().filename().string().starts_with(".")) ++count;
    return count;
}

std::optional<std::string> fileHash(const fs::path& file) {
    auto bytes = readFile(file);
    return bytes ? std::optional(sha256Hex(*bytes)) : std::nullopt;
}

bool arrivedWhole(const LibraryItem& x, const Manifest& b, const fs::path& bFolder, const fs::path& aFolder) {
    const LibraryItem* y = itemWithID(b, x.id);
    if (!y || y->file.empty()) return false;
    return fileHash(bFolder / "files" / y->file) == fileHash(aFolder / "files" / x.file) && y->hash == x.hash &&
           y->width == x.width && y->bytes == x.bytes;
}

struct Run {
    std::string prefix;
    // "bridge: X" prints as "<prefix>: X".
    std::string label(std::string_view text) const { return prefix + ":" + std::string(text.substr(7)); }
};

void bridgeRun(const std::optional<std::string>& account) {
    const SyncCloud cloud = account ? SyncCloud::googleDrive(*account) : SyncCloud::iCloud();
    const Run run{account ? "bridge Drive" : "bridge iCloud"};

    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    Journal::resetState();
    const fs::path temp = fs::temp_directory_path() / ("roza-selftest-bridge-" + uuidString());
    const fs::path cloudFolder = temp / "cloud";
    const fs::path libraries = temp / "libraries";
    std::error_code ignored;
    fs::create_directories(cloudFolder, ignored);
    // Put back at every end, early ends included, so no later group sees the rig's folders or cover.
    struct Hooks {
        std::optional<fs::path> stateFolder;
        SyncBridge::CoverFetcher coverFetcher;
        fs::path temp;
        ~Hooks() {
            SyncBridge::setStateFolder(stateFolder);
            SyncBridge::setCoverFetcher(coverFetcher);
            removeQuietly(temp);
        }
    } hooks{SyncBridge::setStateFolder(temp / "state"), SyncBridge::setCoverFetcher(&fakeLinkCover), temp};

    const fs::path a = makeEmptyLibrary(libraries, "Inspiration");
    const Importer importer(a);
    std::optional<LibraryItem> p1, p2;
    try {
        for (auto [line, into] : {std::pair{"One", &p1}, std::pair{"Two", &p2}}) {
            auto picture = makeTextPicture({line});
            if (picture) *into = importer.saveMediaData(*picture, line, "", ".png", std::nullopt).item;
        }
    } catch (const std::exception&) {
    }
    if (!p1 || !p2) {
        check(run.label("bridge: two pictures are saved to start"), false);
        return;
    }
    const LibraryStore store(a);
    try {
        store.addBoard(true, "Posters", std::nullopt);
        JSONObject patch;
        patch.set("folder", JSONValue::string("Posters"));
        store.updateItems({p1->id}, JSONValue::object(std::move(patch)));
        LibraryLine::Guard line(a);
        Manifest manifest = store.readManifest();
        for (auto at = manifest.items.begin(); at != manifest.items.end(); ++at)
            if (at->id == p2->id) manifest.items.writable(at)->tags.push_back("red");
        manifest.tags.push_back("red");
        store.writeManifest(manifest, true);
    } catch (const std::exception&) {
    }
    addLinkItem(a);

    std::unique_ptr<SyncBridge> bridgeA;
    try {
        bridgeA = SyncBridge::turnOn(a, cloud, cloudFolder);
    } catch (const std::exception&) {
    }
    if (!bridgeA) {
        check(run.label("bridge: Turn on sync works"), false);
        return;
    }
    bridgeA->reloadLibrary = [] {};
    const SyncFacts first = bridgeA->facts();
    bridgeA->look();

    const SyncMailbox mailbox = SyncMailbox::init(cloudFolder, "Inspiration", bridgeA->identity().library);
    check(run.prefix + ": the library's folder is Roza \u203A Inspiration",
          mailbox.root.string().ends_with("/Roza/Inspiration") &&
              SyncMailbox::markerLibraryId(mailbox.root) == bridgeA->identity().library);
    const SyncMailbox other = SyncMailbox::init(cloudFolder, "Inspiration", "lother");
    check(run.prefix + ": another library of that name never shares its folder",
          other.root.filename() == "Inspiration \u00B7 lother");
    const SyncFacts second = bridgeA->facts();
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
        if (!found.empty()) bridgeB = SyncBridge::join(found[0], libraries);
    } catch (const std::exception&) {
    }
    if (!bridgeB) {
        check(run.label("bridge: Join works"), false);
        return;
    }
    bridgeB->reloadLibrary = [] {};
    const fs::path b = bridgeB->root();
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
    check(run.label("bridge: the joined library makes its own thumbnails"), visibleEntries(b / "thumbs") > 1);
    check(run.label("bridge: a link from the other Mac gets its cover here"),
          linkOnB && linkOnB->previewImage && *linkOnB->previewImage == "link1.preview.png");
}

} // namespace

void syncBridgeChecks() {
    bridgeRun(std::string("test"));
    bridgeRun(std::nullopt);
}

} // namespace roza::SelfTest
