// The ways a sync bridge is made: turning sync on, joining a synced library found in a cloud folder,
// opening one synced here before from its saved state, and the libraries kept in a shared folder.
// All of them end in makeFolderBridge, over the shared-folder engine.

#include "sync/SyncBridge.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Text.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/SharedLibrary.h"
#include "library/SyncIdentity.h"
#include "platform/MachineFacts.h"
#include "sync/FolderSyncEngine.h"
#include "sync/MacCard.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncJoin.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
#include <limits>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDrivePrefix = "drive:";
constexpr std::string_view kFolderPrefix = "folder:";

// The folder's own name, also when the path ends in "/".
std::string lastName(const fs::path& folder) {
    return folder.has_filename() ? folder.filename().string() : folder.parent_path().filename().string();
}

// An id read from a cloud folder names folders here: it must look like a library id and stay one name.
bool isLibraryId(std::string_view id) { return id.starts_with("l") && SyncIdentity::isPathSafe(id); }

// The name on the newest card of a machine still in the mailbox; none when no card holds.
std::optional<std::string> lastWriter(const fs::path& mailbox) {
    const fs::path cards = mailbox / "cards";
    auto names = namesInFolder(cards);
    if (!names) return std::nullopt;
    std::optional<MacCard> newest;
    for (const std::string& name : *names) {
        if (!name.ends_with(".card")) continue;
        auto bytes = readFile(cards / name);
        if (!bytes) continue;
        auto card = MacCard::unseal(*bytes);
        if (!card || card->left.value_or(false)) continue;
        // On a tie the card first in name order stays.
        if (!newest || card->at > newest->at) newest = std::move(card);
    }
    if (!newest) return std::nullopt;
    return newest->name;
}

SyncIdentity identityOrThrow(const fs::path& library) {
    auto identity = SyncIdentity::ofLibrary(library, true);
    if (!identity) throw SyncBridge::Problem(SyncBridge::Problem::Case::noIdentity);
    return *identity;
}

// A shared bridge: its mailbox lies in the sync folder of `place`.
std::unique_ptr<SyncBridge> sharedBridge(const fs::path& library, const fs::path& place) {
    SyncIdentity identity = identityOrThrow(library);
    SyncBridge::Kept kept = SyncBridge::freshKept(SyncCloud::iCloud(), place, lastName(place), true);
    return SyncBridge::makeFolderBridge(library, std::move(identity), SyncCloud::iCloud(), std::move(kept));
}

// What the library store's join of a shared folder asks of sync.
class SharedCopies final : public SharedCopyBridge {
public:
    void startSharedCopy(const fs::path& copy, const fs::path& shared) override {
        SyncBridge::startShared(copy, shared);
    }
    void turnSharedCopy(const fs::path& copy, const fs::path& shared) override {
        SyncBridge::joinShared(copy, shared)->look();
    }
};

} // namespace

std::string SyncBridge::cloudText(const SyncCloud& cloud) {
    switch (cloud.kind) {
    case SyncCloud::Kind::googleDrive:
        return std::string(kDrivePrefix) + cloud.account;
    case SyncCloud::Kind::folder:
        return std::string(kFolderPrefix) + cloud.name;
    case SyncCloud::Kind::iCloud:
        break;
    }
    return "icloud";
}

SyncCloud SyncBridge::cloudOfText(std::string_view text) {
    if (text.starts_with(kDrivePrefix)) return SyncCloud::googleDrive(std::string(text.substr(kDrivePrefix.size())));
    if (text.starts_with(kFolderPrefix)) return SyncCloud::inFolder(std::string(text.substr(kFolderPrefix.size())), {});
    return SyncCloud::iCloud();
}

SyncCloud SyncBridge::cloudOf(const Kept& kept) {
    SyncCloud cloud = cloudOfText(kept.cloud);
    if (cloud.kind == SyncCloud::Kind::folder) cloud.path = kept.place;
    return cloud;
}

SyncBridge::Kept SyncBridge::freshKept(const SyncCloud& cloud, const Path& place, std::string name,
                                       std::optional<bool> shared) {
    Kept kept;
    kept.cloud = cloudText(cloud);
    kept.place = place.string();
    kept.name = std::move(name);
    kept.shared = shared;
    return kept;
}

std::vector<SyncBridge::Found> SyncBridge::findSyncedLibraries(const PlaceList& places) {
    std::vector<Found> found;
    for (const auto& [cloud, folder] : places) {
        const Path roza = folder / "Roza";
        auto names = namesInFolder(roza);
        if (!names) continue;
        for (const std::string& name : *names) {
            const Path mailbox = roza / name;
            auto library = SyncMailbox::markerLibraryId(mailbox);
            if (!library || !isLibraryId(*library)) continue;
            const std::string ending = " \u00B7 " + *library;
            std::string shown = name.ends_with(ending) ? name.substr(0, name.size() - ending.size()) : name;
            found.push_back(
                {std::move(shown), std::move(*library), cloud, folder, lastWriter(mailbox).value_or(kAnotherMachine)});
        }
    }
    return found;
}

std::unique_ptr<SyncBridge> SyncBridge::makeFolderBridge(Path root, SyncIdentity identity, SyncCloud cloud, Kept kept) {
    const Path states = stateFolder();
    const Path stateDir = states / identity.library / identity.mac;
    SyncMailbox mailbox = kept.isShared() ? SyncMailbox::inFolder(SyncIdentity::syncFolder(kept.place) / "mail")
                                          : SyncMailbox::init(kept.place, kept.name, identity.library);
    // A fresh random incarnation for this machine's author every time a bridge is made.
    auto engine = std::make_unique<FolderBridgeEngine>(std::make_unique<FolderSyncEngine>(
        std::move(mailbox), identity.mac, macName(), stateDir / "engine" / "engine.json"));
    return std::make_unique<SyncBridge>(std::move(root), std::move(identity), std::move(cloud), std::move(kept),
                                        std::move(engine), states);
}

std::string SyncBridge::macName() {
    std::string name = trimmed(MachineFacts::computerName());
    return name.empty() ? "This computer" : name;
}

std::optional<SyncBridge::Kept> SyncBridge::readKept(const std::string& libraryId, const std::string& macId) {
    if (!SyncIdentity::isPathSafe(libraryId) || !SyncIdentity::isPathSafe(macId)) return std::nullopt;
    return readKept(stateFolder() / libraryId / macId);
}

void SyncBridge::makeJoinedFolder(const Path& folder, const std::string& libraryId) {
    if (!isLibraryId(libraryId)) throw Problem(Problem::Case::noIdentity);
    for (const char* inside : {"files", "thumbs", ".roza-sync"}) fs::create_directories(folder / inside);
    // Whole or not at all: a cut identity would leave the library without its id for good.
    const auto made = static_cast<std::uint64_t>(std::max<std::int64_t>(0, wallMillis()));
    writeReplacing(folder / ".roza-sync" / "identity.json", SyncIdentity::identityText(libraryId, made));
    LibraryStore(folder).save(Manifest::empty());
}

std::unique_ptr<SyncBridge> SyncBridge::join(const Found& found, const Path& parent) {
    const Path folder = SyncJoin::newFolder(found.name, parent);
    makeJoinedFolder(folder, found.library);
    SyncIdentity identity = identityOrThrow(folder);
    auto bridge =
        makeFolderBridge(folder, std::move(identity), found.cloud, freshKept(found.cloud, found.place, found.name, {}));
    bridge->begin(0, true);
    return bridge;
}

std::unique_ptr<SyncBridge> SyncBridge::turnOn(const Path& library, const SyncCloud& cloud, const Path& place,
                                               std::optional<std::string> name) {
    SyncIdentity identity = identityOrThrow(library);
    Kept kept = freshKept(cloud, place, name ? std::move(*name) : lastName(library), {});
    auto bridge = makeFolderBridge(library, std::move(identity), cloud, std::move(kept));
    bridge->start();
    return bridge;
}

std::unique_ptr<SyncBridge> SyncBridge::open(const Path& library) {
    if (!SyncIdentity::libraryId(library)) return nullptr;
    auto identity = SyncIdentity::ofLibrary(library, true);
    if (!identity) return nullptr;
    auto kept = readKept(identity->library, identity->mac);
    // A shared folder's state opens only through openShared.
    if (!kept || kept->isShared()) return nullptr;
    SyncCloud cloud = cloudOf(*kept);
    return makeFolderBridge(library, std::move(*identity), std::move(cloud), std::move(*kept));
}

std::unique_ptr<SyncBridge> SyncBridge::openShared(const Path& library) {
    if (!SyncIdentity::libraryId(library) || !libraryIsShared(library)) return nullptr;
    auto identity = SyncIdentity::ofLibrary(library, true);
    if (!identity) return nullptr;
    if (auto kept = readKept(identity->library, identity->mac)) {
        if (!kept->isShared()) return nullptr;
        SyncCloud cloud = cloudOf(*kept);
        return makeFolderBridge(library, std::move(*identity), std::move(cloud), std::move(*kept));
    }
    if (auto home = filesLinkHome(library)) {
        // A relative link points from the library folder, not from where this process stands.
        const Path place = home->is_absolute() ? *home : (library / *home).lexically_normal();
        try {
            return joinShared(library, place);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    if (hasSharedRecord(library)) {
        auto bridge = makeFolderBridge(library, std::move(*identity), SyncCloud::iCloud(),
                                       freshKept(SyncCloud::iCloud(), library, lastName(library), true));
        const std::uint64_t since =
            std::min<std::uint64_t>(sharedBaseAt(library).value_or(0), std::numeric_limits<std::int64_t>::max());
        bridge->begin(static_cast<std::int64_t>(since), false);
        return bridge;
    }
    return nullptr;
}

std::unique_ptr<SyncBridge> SyncBridge::startShared(const Path& library, const Path& place) {
    auto bridge = sharedBridge(library, place);
    bridge->start();
    return bridge;
}

std::unique_ptr<SyncBridge> SyncBridge::joinShared(const Path& library, const Path& place) {
    auto bridge = sharedBridge(library, place);
    bridge->begin(0, true);
    return bridge;
}

void SyncBridge::installSharedCopies() { installSharedCopyBridge(std::make_shared<SharedCopies>()); }

} // namespace roza
