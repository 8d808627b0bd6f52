#pragma once

// The small cloud layer the record-database engine is written against, and what it hears back: the
// layer keeps the queue of records to save and delete, sends and fetches when told, and reports
// what happened to its delegate (the engine) as events, always while the engine awaits one of its
// calls. Failures of the cloud come as CloudFailure, thrown by a whole call or listed per record.
// Its layers here keep the records in a folder or on a WebDAV server: there is none over iCloud's
// own record database, which has no client on this desktop.

#include "sync/CloudRecord.h"

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

class JSONElement;

struct CloudFailure : std::exception {
    enum class Kind {
        networkUnavailable,
        notAuthenticated,
        quotaExceeded,
        serverRecordChanged,
        zoneNotFound,
        unknownItem,
        limitExceeded,
        rateLimited
    };
    static constexpr Kind kAllKinds[] = {Kind::networkUnavailable,  Kind::notAuthenticated, Kind::quotaExceeded,
                                         Kind::serverRecordChanged, Kind::zoneNotFound,     Kind::unknownItem,
                                         Kind::limitExceeded,       Kind::rateLimited};

    Kind kind = Kind::networkUnavailable;
    std::string serverTag; // serverRecordChanged only: the cloud's present tag, empty when it gave none

    CloudFailure() = default;
    explicit CloudFailure(Kind kind, std::string serverTag = {}) : kind(kind), serverTag(std::move(serverTag)) {}

    const char* what() const noexcept override;
    static const char* caseName(Kind kind);

    bool operator==(const CloudFailure& other) const {
        return kind == other.kind && (kind != Kind::serverRecordChanged || serverTag == other.serverTag);
    }

    // {"quotaExceeded":{}}, {"serverRecordChanged":{"serverTag":"..."}}.
    std::string json() const;
    // The failure, or the decoder's message: keys other than the eight case names are ignored.
    static std::variant<CloudFailure, std::string> fromJSON(std::string_view text);
};

struct CloudAccountChange {
    enum class Kind { signIn, switched, signOut };
    Kind kind = Kind::signOut;
    std::string from; // switched: the previous account
    std::string to;   // signIn: the account; switched: the new one
    bool operator==(const CloudAccountChange&) const = default;
};

struct CloudEvent {
    struct StateUpdate {
        std::string bytes;
        bool operator==(const StateUpdate&) const = default;
    };
    struct AccountChange {
        CloudAccountChange change;
        bool operator==(const AccountChange&) const = default;
    };
    struct Fetched {
        std::vector<CloudRecord> modified;
        std::vector<CloudRecord::ID> deleted;
        bool operator==(const Fetched&) const = default;
    };
    struct Sent {
        std::vector<CloudRecord> saved;
        std::map<CloudRecord::ID, CloudFailure> failed;
        std::vector<CloudRecord::ID> deleted;
        bool operator==(const Sent&) const = default;
    };
    struct ZoneDeleted {
        std::string zone;
        bool operator==(const ZoneDeleted&) const = default;
    };
    std::variant<StateUpdate, AccountChange, Fetched, Sent, ZoneDeleted> value;
    bool operator==(const CloudEvent&) const = default;
};

class CloudKitDelegate {
public:
    virtual ~CloudKitDelegate() = default;
    // The record to save under the id now, or nothing (it is then not sent).
    virtual std::optional<CloudRecord> recordToSend(const CloudRecord::ID& id) = 0;
    virtual void handle(const CloudEvent& event) = 0;
    // The zones the layer must leave out of its own fetches.
    virtual std::vector<std::string> zonesFetchedByHand() = 0;
};

class SyncCloudKit {
public:
    virtual ~SyncCloudKit() = default;

    // Held weakly: the delegate clears it before it goes.
    CloudKitDelegate* delegate = nullptr;

    // The signed-in account, or nothing.
    virtual std::optional<std::string> account() const = 0;
    virtual void addPendingSaves(const std::vector<CloudRecord::ID>& ids) = 0;
    virtual void addPendingDeletes(const std::vector<CloudRecord::ID>& ids) = 0;
    // Queued for saving, not yet sent.
    virtual std::vector<CloudRecord::ID> pendingSaves() const = 0;
    // Sends every queued save and delete; the results reach the delegate as `sent` events before it
    // returns, also when it fails. Throws CloudFailure when the whole call fails.
    virtual void sendChanges() = 0;
    // Fetches what changed since the last fetch, in every zone but those left out; the results reach
    // the delegate before it returns. Throws CloudFailure.
    virtual void fetchChanges() = 0;
    // Saves at once, outside the queue, each only if the cloud's copy still has the record's tag: the
    // failed ones by id. Throws CloudFailure when the whole request fails.
    virtual std::map<CloudRecord::ID, CloudFailure> saveRecords(const std::vector<CloudRecord>& records) = 0;
    // The records found by id, any zone; with field names, only those fields and no asset. Throws
    // CloudFailure.
    virtual std::map<CloudRecord::ID, CloudRecord>
    fetchRecords(const std::vector<CloudRecord::ID>& ids, const std::optional<std::vector<std::string>>& fields) = 0;
    virtual void makeZone(const std::string& zone) = 0;
};

} // namespace roza
