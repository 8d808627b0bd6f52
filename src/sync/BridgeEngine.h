#pragma once

// The one interface through which the sync bridge drives a transport, whichever it is: the bridge
// hands it this machine's changes, asks it for rounds with the other machines, gives it original
// files to store and asks for theirs, and reads back the merged replica and the status facts. Every
// call comes from the bridge's own queue, one at a time, and may block on file or cloud work.

#include "records/HybridClock.h"
#include "records/SyncChange.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncFacts.h"
#include "sync/SyncReplica.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class BridgeEngine {
public:
    using Offer = std::vector<std::pair<std::filesystem::path, std::string>>; // (file, fingerprint)

    virtual ~BridgeEngine() = default;

    // The merged state, and this machine's author inside the engine.
    virtual const SyncReplica& replica() const = 0;
    virtual const SyncAuthor& author() const = 0;
    // The clocks the engine stamps by: the wall time, and the monotonic reading (counting through
    // sleep) that the author's cap on other machines' stamps is measured on.
    virtual const FolderSyncEngine::Clocks& clocks() const = 0;
    // Makes the transport ready for the library of that name. Throws.
    virtual void setUp(const std::string& name) = 0;
    // Applies the changes the replica has not seen; unless `asBase`, this machine's own also wait
    // to be posted.
    virtual void take(const std::vector<SyncChange>& changes, bool asBase) = 0;
    // Stamps, applies and queues one change of this machine: the change made.
    virtual SyncChange make(SyncTarget::Kind kind, const std::string& id, SyncOp op, std::uint64_t wall,
                            std::uint64_t uptime) = 0;
    // One round of reading what the other machines posted, and one of posting what waits here.
    // Their troubles show in facts().
    virtual void sync() = 0;
    virtual void send() = 0;
    virtual bool snapshotDue(double nowSeconds) const = 0;
    // Posts a snapshot of the replica. Throws.
    virtual void postSnapshot() = 0;
    // Stores original files once: the fingerprints stored now or before.
    virtual std::set<std::string> sendOriginals(const Offer& files) = 0;
    // Fetches one original into `folder`, checked against its fingerprint: where it was put, the file
    // flushed; the caller flushes the folder (once for many files). Throws
    // FolderSyncEngine::OriginalError when it is not there yet or its bytes differ, FileError when it
    // cannot be written.
    virtual std::filesystem::path fetchOriginal(std::string_view fingerprint, std::string_view ext,
                                                const std::filesystem::path& folder, std::string_view name) = 0;
    // Writes what of the engine's state is not on disk yet (nothing when its own rounds wrote it all).
    // It never throws: what went wrong, when it could not be written.
    virtual std::optional<std::string> save() = 0;
    virtual SyncFacts facts(const SyncCloud& cloud) const = 0;
    // Marks another machine as gone; tells the others this machine has left.
    virtual void forget(const std::string& mac) = 0;
    virtual void leave() = 0;
    // Sets the transport up again after its cloud data was lost. Throws.
    virtual void startOver(const std::string& name) = 0;
    // The folder whose file events wake the bridge, and this machine's own file inside it, whose
    // events do not.
    virtual std::filesystem::path watched() const = 0;
    virtual std::filesystem::path ownFile() const = 0;
};

// The shared-folder transport behind the bridge's interface.
class FolderBridgeEngine final : public BridgeEngine {
public:
    explicit FolderBridgeEngine(std::unique_ptr<FolderSyncEngine> engine);

    const SyncReplica& replica() const override { return engine_->replica; }
    const SyncAuthor& author() const override { return engine_->author; }
    const FolderSyncEngine::Clocks& clocks() const override { return engine_->clocks; }
    void setUp(const std::string& name) override;
    void take(const std::vector<SyncChange>& changes, bool asBase) override;
    SyncChange make(SyncTarget::Kind kind, const std::string& id, SyncOp op, std::uint64_t wall,
                    std::uint64_t uptime) override;
    void sync() override;
    void send() override;
    bool snapshotDue(double nowSeconds) const override;
    void postSnapshot() override;
    std::set<std::string> sendOriginals(const Offer& files) override;
    std::filesystem::path fetchOriginal(std::string_view fingerprint, std::string_view ext,
                                        const std::filesystem::path& folder, std::string_view name) override;
    std::optional<std::string> save() override;
    SyncFacts facts(const SyncCloud& cloud) const override;
    void forget(const std::string& mac) override;
    void leave() override;
    void startOver(const std::string& name) override;
    std::filesystem::path watched() const override { return engine_->folderURL(); }
    std::filesystem::path ownFile() const override { return engine_->ownCardURL(); }

    FolderSyncEngine& folderEngine() { return *engine_; }

private:
    std::unique_ptr<FolderSyncEngine> engine_;
};

} // namespace roza
