#pragma once

// The record-database transport behind the bridge's interface: it drives a CloudKitSyncEngine over
// its cloud layer and keeps the engine's saved state in a file of its own. No bridge the program
// makes runs over it; the checks drive it.

#include "sync/BridgeEngine.h"
#include "sync/CloudKitSyncEngine.h"
#include "sync/SyncCloudKit.h"

#include <filesystem>
#include <memory>

namespace roza {

// The bridge's send over an engine: nothing while the account check fails or the library is not
// joined; else its notes, the clean-up of read notes, its card, the send of what is queued (a
// failure becomes the engine's problem), then the originals waiting to go up.
void sendRound(CloudKitSyncEngine& engine);

class CloudKitBridgeEngine final : public BridgeEngine {
public:
    // The engine and the layer it talks through, the file of its saved state, and the folder whose
    // file events wake the bridge with this machine's own file in it.
    CloudKitBridgeEngine(std::unique_ptr<CloudKitSyncEngine> engine, std::shared_ptr<SyncCloudKit> cloudKit,
                         std::filesystem::path stateFile, std::filesystem::path watched, std::filesystem::path ownFile);

    const SyncReplica& replica() const override { return engine_->replica; }
    const SyncAuthor& author() const override { return engine_->author; }
    const FolderSyncEngine::Clocks& clocks() const override { return engine_->clocks; }
    // Throws CloudFailure networkUnavailable when the library could not be joined.
    void setUp(const std::string& name) override;
    void take(const std::vector<SyncChange>& changes, bool asBase) override;
    SyncChange make(SyncTarget::Kind kind, const std::string& id, SyncOp op, std::uint64_t wall,
                    std::uint64_t uptime) override;
    void sync() override;
    // Posts nothing while the account check fails or the library is not joined.
    void send() override;
    bool snapshotDue(double nowSeconds) const override { return engine_->snapshotDue(nowSeconds); }
    void postSnapshot() override;
    std::set<std::string> sendOriginals(const Offer& files) override { return engine_->sendOriginals(files); }
    std::filesystem::path fetchOriginal(std::string_view fingerprint, std::string_view ext,
                                        const std::filesystem::path& folder, std::string_view name) override;
    std::optional<std::string> save() override;
    SyncFacts facts(const SyncCloud&) const override { return engine_->facts(); }
    void forget(const std::string& mac) override { engine_->forget(mac); }
    void leave() override;
    // Throws CloudFailure zoneNotFound when the library is still not set up afterwards.
    void startOver(const std::string& name) override;
    std::filesystem::path watched() const override { return watched_; }
    std::filesystem::path ownFile() const override { return ownFile_; }

    CloudKitSyncEngine& cloudEngine() { return *engine_; }

private:
    std::unique_ptr<CloudKitSyncEngine> engine_;
    std::shared_ptr<SyncCloudKit> cloudKit_;
    std::filesystem::path stateFile_;
    std::filesystem::path watched_;
    std::filesystem::path ownFile_;
};

} // namespace roza
