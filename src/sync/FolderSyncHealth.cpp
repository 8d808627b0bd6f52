// The folder engine's health check and the status facts made from it.

#include "platform/GoogleDrive.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncCloudPlaces.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncStateCoding.h"

#include <algorithm>

namespace roza {

// Tries possible causes in a fixed order and returns the first that applies: trouble with the
// Drive folder or app, a root that has vanished, a refused upload, then changes still in the
// outbox. With none of these, the default Health comes back. facts() calls health() and passes the
// result through problemOfHealth(), which tells several stopped and waiting cases apart by their
// text. The wording of those messages and the matching there must therefore change together.
FolderSyncEngine::Health FolderSyncEngine::health(const std::filesystem::path& home) const {
    using Kind = Health::Kind;
    std::error_code error;
    const std::filesystem::path& root = mailbox.root;
    if (const std::optional<std::filesystem::path> drive = myDriveFolder(root, home)) {
        // The error_code overload does not throw, and a failed lookup reads as a missing folder.
        // When no My Drive roots are found, this test is skipped and the trouble check below
        // decides.
        if (!myDriveRoots(home).empty() && !std::filesystem::exists(*drive, error))
            return {Kind::stopped, 0, kMirrorText};
        if (const std::optional<GoogleDrive::Trouble> trouble = GoogleDrive::trouble(*drive)) {
            switch (*trouble) {
            case GoogleDrive::Trouble::notInstalled:
                return {Kind::stopped, 0, kNotInstalledText};
            case GoogleDrive::Trouble::signedOut:
                return {Kind::stopped, 0, kSignedOutText};
            case GoogleDrive::Trouble::closed:
                return {Kind::waiting, 0,
                        "Google Drive is closed. " + std::to_string(outbox.size()) +
                            " changes are waiting on this computer."};
            }
        }
    }
    // A root that has not been seen yet is not reported as gone.
    if (rootSeen && !std::filesystem::exists(root, error)) {
        const std::string place = syncPlaceName(root, home);
        return {Kind::stopped, 0,
                "The Roza folder is gone" + (place == "the sync folder" ? std::string() : " from " + place) +
                    ". Sync is paused until you choose what to do."};
    }
    std::vector<std::filesystem::path> latest{mailbox.cardURL(mac)};
    if (const std::optional<std::vector<std::string>> names = namesInFolder(mailbox.notesFolder(mac))) {
        // Takes at most the last three names: five names start at index 2, two names at 0. The
        // size test keeps the unsigned subtraction from wrapping.
        for (std::size_t i = names->size() > 3 ? names->size() - 3 : 0; i < names->size(); ++i)
            latest.push_back(mailbox.notesFolder(mac) / (*names)[i]);
    }
    // Comes before the outbox test, so a refusal is reported rather than plain sending.
    if (const std::optional<CloudUploadError> refusal = uploadError(latest))
        return {Kind::stopped, 0, uploadRefusalText(syncPlaceName(root, home), *refusal)};
    if (!outbox.empty()) return {Kind::sending, outbox.size(), {}};
    return {};
}

namespace {

std::optional<SyncProblem> problemOfHealth(const FolderSyncEngine::Health& health) {
    using Kind = SyncProblem::Kind;
    switch (health.kind) {
    case FolderSyncEngine::Health::Kind::waiting:
        return SyncProblem{health.text.starts_with("Google Drive is closed") ? Kind::cloudClosed : Kind::offline, {}};
    case FolderSyncEngine::Health::Kind::stopped:
        if (health.text.starts_with("The Roza folder is gone")) return SyncProblem{Kind::folderGone, {}};
        if (health.text.find("Mirror") != std::string::npos) return SyncProblem{Kind::mirror, {}};
        if (health.text == FolderSyncEngine::kSignedOutText) return SyncProblem{Kind::signedOut, {}};
        if (health.text == FolderSyncEngine::kNotInstalledText) return SyncProblem{Kind::notInstalled, {}};
        // Stopped text that matches nothing above, such as an upload refusal, is passed on whole.
        return SyncProblem::full(health.text);
    case FolderSyncEngine::Health::Kind::sending:
    case FolderSyncEngine::Health::Kind::idle:
        break;
    }
    return std::nullopt;
}

} // namespace

SyncFacts FolderSyncEngine::facts(const SyncCloud& cloud, const std::filesystem::path& home) const {
    SyncFacts facts;
    facts.cloud = cloud;
    facts.on = true;
    facts.waiting = static_cast<std::int64_t>(outbox.size());
    facts.problem = problemOfHealth(health(home));

    const bool madeChanges = madeOwnChanges(author, replica.seen, mac);
    std::vector<const MacCard*> others;
    // A card without a left value counts as still present.
    for (const auto& [id, card] : cards)
        if (id != mac && card.mac != mac && !card.left.value_or(false)) others.push_back(&card);
    // Cards with equal names keep their order from the map.
    std::stable_sort(others.begin(), others.end(),
                     [](const MacCard* a, const MacCard* b) { return a->name < b->name; });
    for (const MacCard* card : others) {
        SyncFacts::OtherMac other{card->name, card->mac, std::nullopt, static_cast<double>(card->at) / 1000.0};
        const auto readsAll = [&] {
            const auto byMac = card->read.find(mac);
            // A missing entry counts as zero. If the card holds 7 for an incarnation, change 7
            // passes and change 8 fails.
            return std::all_of(outbox.begin(), outbox.end(), [&](const SyncChange& change) {
                if (byMac == card->read.end()) return change.id.counter == 0;
                const auto held = byMac->second.find(std::to_string(change.id.incarnation));
                if (held == byMac->second.end()) return change.id.counter == 0;
                return held->second >= change.id.counter;
            });
        };
        // all_of is true for an empty outbox, so madeChanges keeps a Mac with no changes of its
        // own from marking others as up to date.
        if (madeChanges && readsAll()) other.sawLatest = other.lastHeard;
        facts.others.push_back(std::move(other));
    }
    return facts;
}

} // namespace roza
