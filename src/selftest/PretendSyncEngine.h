#pragma once

// The cloud layer of one pretend machine over the shared pretend cloud database: it keeps the
// records waiting to be saved and deleted, sends them when told, fetches what changed on the server
// since its token, and tells its delegate everything as events, as the record-database engine
// expects of its layer. The checks switch it offline, sign its account out or to another, and make
// it again from its saved state to stand for a restart.

#include "selftest/PretendCloudKit.h"
#include "sync/SyncCloudKit.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

class PretendSyncEngine : public SyncCloudKit {
public:
    // While on, every send and fetch prints one "TRACE" line.
    static std::atomic<bool> trace;

    // Saved state that does not read ({"token":..,"pending":[..],"deletes":[..]}) is ignored.
    PretendSyncEngine(PretendCloudKit& server, std::string mac, std::optional<std::string> account,
                      std::optional<std::string> saved = std::nullopt);

    std::optional<std::string> account() const override { return signedIn; }
    void addPendingSaves(const std::vector<CloudRecord::ID>& ids) override;
    void addPendingDeletes(const std::vector<CloudRecord::ID>& ids) override;
    std::vector<CloudRecord::ID> pendingSaves() const override { return saves; }
    void sendChanges() override;
    void fetchChanges() override;
    std::map<CloudRecord::ID, CloudFailure> saveRecords(const std::vector<CloudRecord>& records) override;
    std::map<CloudRecord::ID, CloudRecord> fetchRecords(const std::vector<CloudRecord::ID>& ids,
                                                        const std::optional<std::vector<std::string>>& fields) override;
    void makeZone(const std::string& zone) override;

    // The state handed to the delegate as a state update.
    std::string stateJSON() const;

    PretendCloudKit& server;
    std::string mac;
    std::optional<std::string> signedIn;
    bool offline = false;
    std::vector<CloudRecord::ID> saves;
    std::vector<CloudRecord::ID> deletes;
    std::int64_t token = 0;

private:
    // Throws notAuthenticated while signed out, then networkUnavailable while offline.
    void checkReachable() const;
    void saveState();
};

// A list as trace lines write it: ["a", "b"].
std::string traceList(const std::vector<std::string>& texts);

} // namespace roza::SelfTest
