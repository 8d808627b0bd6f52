#pragma once

// A sync bridge for the benchmarks: the library at `root` over a folder engine whose mailbox, "Bench",
// lies in `folder`/cloud and whose state lies under `folder`/state; its reloads of the window do nothing.

#include "library/SyncIdentity.h"
#include "sync/BridgeEngine.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncBridge.h"
#include "sync/SyncMailbox.h"

#include <filesystem>
#include <memory>

namespace roza::bench {

inline std::unique_ptr<SyncBridge> folderBridge(const std::filesystem::path& folder,
                                                const std::filesystem::path& root) {
    const SyncIdentity identity = *SyncIdentity::ofLibrary(root, true);
    std::filesystem::create_directories(folder / "cloud");
    const SyncMailbox mailbox = SyncMailbox::init(folder / "cloud", "Bench", identity.library);
    auto engine = std::make_unique<FolderBridgeEngine>(
        std::make_unique<FolderSyncEngine>(mailbox, identity.mac, "Mac", folder / "state" / "engine" / "engine.json"));
    auto bridge = std::make_unique<SyncBridge>(root, identity, SyncCloud::iCloud(), SyncBridge::Kept{},
                                               std::move(engine), folder / "state");
    bridge->reloadLibrary = [] {};
    return bridge;
}

} // namespace roza::bench
