/*
 * Passes the bridge's calls on to the engine and adds what the engine leaves to its caller: a join
 * that failed becomes a thrown CloudFailure, and the engine's saved state goes to a file. The
 * state is written after take and startOver; what make, sync and send change stays in memory until
 * save is called.
 */
#include "sync/CloudKitBridgeEngine.h"

#include "base/Files.h"

#include <exception>

namespace roza {

CloudKitBridgeEngine::CloudKitBridgeEngine(std::unique_ptr<CloudKitSyncEngine> engine,
                                           std::shared_ptr<SyncCloudKit> cloudKit, std::filesystem::path stateFile,
                                           std::filesystem::path watched, std::filesystem::path ownFile)
    : engine_(std::move(engine)), cloudKit_(std::move(cloudKit)), stateFile_(std::move(stateFile)),
      watched_(std::move(watched)), ownFile_(std::move(ownFile)) {}

void CloudKitBridgeEngine::setUp(const std::string& name) {
    engine_->setUp(name);
    // The engine returns quietly when its account check fails, so the flag is all there is to go
    // by.
    if (!engine_->joined) throw CloudFailure(CloudFailure::Kind::networkUnavailable);
}

void CloudKitBridgeEngine::take(const std::vector<SyncChange>& changes, bool asBase) {
    engine_->take(changes, asBase);
    save();
}

SyncChange CloudKitBridgeEngine::make(SyncTarget::Kind kind, const std::string& id, SyncOp op, std::uint64_t wall,
                                      std::uint64_t uptime) {
    return engine_->make(kind, id, std::move(op), static_cast<std::int64_t>(wall), static_cast<std::int64_t>(uptime));
}

void CloudKitBridgeEngine::sync() { engine_->sync(); }

void sendRound(CloudKitSyncEngine& engine) {
    if (!engine.checkAccount() || !engine.joined) return;
    // Queued first so that the one sendNow below carries notes and card together.
    engine.postNotes();
    engine.removeReadNotes();
    engine.writeCard(std::nullopt);
    engine.sendNow();
    engine.uploadOriginals();
}

void CloudKitBridgeEngine::send() { sendRound(*engine_); }

void CloudKitBridgeEngine::postSnapshot() {
    // The engine counts snapshot times in seconds: 1500 ms becomes 1.5.
    engine_->postSnapshot(static_cast<double>(engine_->clocks.wallMillis()) / 1000.0);
}

std::filesystem::path CloudKitBridgeEngine::fetchOriginal(std::string_view fingerprint, std::string_view,
                                                          const std::filesystem::path& folder, std::string_view name) {
    // The original's record carries its own extension.
    return engine_->fetchOriginal(std::string(fingerprint), folder, name);
}

std::optional<std::string> CloudKitBridgeEngine::save() {
    try {
        std::filesystem::create_directories(stateFile_.parent_path());
        writeReplacing(stateFile_, engine_->encodeSaved());
        // An empty result means the file was written; otherwise the caller gets the error's text.
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

void CloudKitBridgeEngine::leave() {
    if (!engine_->checkAccount()) return;
    // Others leave a card marked like this out of otherCards, so their outboxes stop waiting for
    // it.
    engine_->writeCard(true);
    engine_->sendNow();
}

void CloudKitBridgeEngine::startOver(const std::string& name) {
    engine_->startOver(name);
    // Before the check, so the cleared state reaches the file even when this throws.
    save();
    if (!engine_->joined || engine_->problem == CloudKitSyncEngine::Problem::zoneGone)
        throw CloudFailure(CloudFailure::Kind::zoneNotFound);
}

} // namespace roza
