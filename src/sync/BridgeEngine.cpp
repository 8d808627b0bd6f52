#include "sync/BridgeEngine.h"

#include "platform/Places.h"

#include <exception>

namespace roza {

FolderBridgeEngine::FolderBridgeEngine(std::unique_ptr<FolderSyncEngine> engine) : engine_(std::move(engine)) {}

void FolderBridgeEngine::setUp(const std::string&) { engine_->setUp(); }

void FolderBridgeEngine::take(const std::vector<SyncChange>& changes, bool asBase) {
    engine_->addChanges(changes, asBase);
}

SyncChange FolderBridgeEngine::make(SyncTarget::Kind kind, const std::string& id, SyncOp op, std::uint64_t wall,
                                    std::uint64_t uptime) {
    return engine_->record(SyncTarget{kind, id}, std::move(op), static_cast<std::int64_t>(wall),
                           static_cast<std::int64_t>(uptime));
}

void FolderBridgeEngine::sync() {
    try {
        engine_->readOthers();
    } catch (const std::exception&) {
        // The folder's trouble shows in the facts.
    }
}

void FolderBridgeEngine::send() {
    try {
        engine_->postChanges();
    } catch (const std::exception&) {
        // The folder's trouble shows in the facts; the changes stay in the outbox for the next send.
    }
}

bool FolderBridgeEngine::snapshotDue(double nowSeconds) const { return engine_->snapshotDue(nowSeconds); }

void FolderBridgeEngine::postSnapshot() {
    engine_->postSnapshot(static_cast<double>(engine_->clocks.wallMillis()) / 1000.0);
}

std::set<std::string> FolderBridgeEngine::sendOriginals(const Offer& files) {
    try {
        return engine_->offerOriginals(files);
    } catch (const std::exception&) {
        return {};
    }
}

std::filesystem::path FolderBridgeEngine::fetchOriginal(std::string_view fingerprint, std::string_view ext,
                                                        const std::filesystem::path& folder, std::string_view name) {
    return engine_->fetchStoredOriginal(fingerprint, ext, folder, name);
}

std::optional<std::string> FolderBridgeEngine::save() {
    try {
        // The engine's own operations wrote what they changed; this writes what is still unwritten.
        engine_->saveStateIfChanged();
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

SyncFacts FolderBridgeEngine::facts(const SyncCloud& cloud) const { return engine_->facts(cloud, Places::home()); }

void FolderBridgeEngine::forget(const std::string& mac) {
    try {
        engine_->forgetMac(mac);
    } catch (const std::exception&) {
        // The folder's trouble shows in the facts; the machine is forgotten at the next try.
    }
}

void FolderBridgeEngine::leave() { engine_->leave(); }

void FolderBridgeEngine::startOver(const std::string&) { engine_->uploadAgain(); }

} // namespace roza
