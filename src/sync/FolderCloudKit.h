#pragma once

// A cloud record database kept in an ordinary folder, for the checks that drive the record-database
// engine without a server: zones are folders under "zones/", a record is "<name>.rec" (its id, kind,
// fields, change tag and whether an asset file "<name>.file" goes with it), and every send that
// changed something leaves one numbered log in "log/<writer>/" that tells the other writers what to
// fetch. The folder two levels above the root stands for the network: without it every call fails
// as if offline. Several writers may share one folder; each writes only its own logs.

#include "sync/CloudRecord.h"
#include "sync/SyncCloudKit.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

class FolderCloudKit : public SyncCloudKit {
public:
    // One line of a send log: a record saved or deleted ("z", "n"), or a zone deleted ("gone").
    struct Line {
        std::optional<std::string> zone;
        std::optional<std::string> name;
        std::optional<std::string> gone;
        std::string json() const;
        static std::optional<Line> fromJSON(std::string_view text);
    };
    // What a ".rec" file holds.
    struct Stored {
        CloudRecord::ID id;
        CloudRecord::Kind kind = CloudRecord::Kind::library;
        std::map<std::string, CloudField> fields;
        std::optional<std::string> tag;
        bool hasFile = false;
        // Kept by a store on a server, whose change tags are its own: the write that put the record
        // there, and the name of its asset file beside it.
        std::optional<std::string> write;
        std::optional<std::string> file;
        std::string json() const;
        static std::optional<Stored> fromJSON(std::string_view text);
    };
    // A writer's progress, handed to its owner as opaque bytes: its queues, the last log read of each
    // writer, the number of its own last log, and deletes done whose log could not be written.
    struct State {
        std::vector<CloudRecord::ID> saves;
        std::vector<CloudRecord::ID> deletes;
        std::map<std::string, std::int64_t> read;
        std::int64_t nextLog = 0;
        std::vector<CloudRecord::ID> unloggedDeletes;
        std::string json() const;
        static std::optional<State> fromJSON(std::string_view text);
    };

    // What one fetch found: each record once, with the content read last, in the order first seen.
    struct Gathered {
        std::map<CloudRecord::ID, CloudRecord> modified;
        std::vector<CloudRecord::ID> order;
        std::vector<CloudRecord::ID> deleted;
        void found(const CloudRecord::ID& id, CloudRecord record);
        void gone(const CloudRecord::ID& id);
        CloudEvent::Fetched take();
    };

    static constexpr std::int64_t kLargestRecord = 1'000'000;
    // While on (the live run through a real cloud drive), another writer's log or record is read only
    // once the drive reports it uploaded.
    static std::atomic<bool> waitsForUpload;

    // State bytes that do not read are ignored. Makes nothing in the folder.
    FolderCloudKit(std::filesystem::path root, std::string mac, std::optional<std::string> state = std::nullopt);

    std::optional<std::string> account() const override { return std::string("stand-in"); }
    void addPendingSaves(const std::vector<CloudRecord::ID>& ids) override;
    void addPendingDeletes(const std::vector<CloudRecord::ID>& ids) override;
    std::vector<CloudRecord::ID> pendingSaves() const override { return saves; }
    void sendChanges() override;
    void fetchChanges() override;
    std::map<CloudRecord::ID, CloudFailure> saveRecords(const std::vector<CloudRecord>& records) override;
    std::map<CloudRecord::ID, CloudRecord> fetchRecords(const std::vector<CloudRecord::ID>& ids,
                                                        const std::optional<std::vector<std::string>>& fields) override;
    void makeZone(const std::string& zone) override;

    // Throws networkUnavailable without the folder two levels up, FileError when "zones/" cannot be made.
    void ensureRoot() const;
    // The saved record (with its new tag) or why it was refused; a saved record's line joins `lines`.
    std::variant<CloudRecord, CloudFailure> saveRecord(CloudRecord record, std::vector<Line>& lines);
    std::optional<Stored> readStored(const std::string& zone, const std::string& name) const;
    std::optional<CloudRecord> loadRecord(const std::string& zone, const std::string& name, bool withAsset) const;
    // Writes one log of the lines, numbered after every log in this writer's folder; false when it
    // could not be written.
    bool appendLog(const std::vector<Line>& lines);
    std::string stateJSON() const;

    // Whether a zone or record name can be one path part here: not empty, not "." or "..", no "/" or
    // NUL, not beginning with ".".
    static bool isSafeName(std::string_view name);
    // Appends the ids the list does not hold yet, in order.
    static void appendQueued(std::vector<CloudRecord::ID>& list, const std::vector<CloudRecord::ID>& ids);
    // After a send whose log could not be written: no other writer would ever hear of its records, so
    // its saves count as not sent (the engine queues them again and meets its own new tag), and its
    // deletes wait in `deletes` and `unlogged` so the next send writes their lines.
    static void holdUnlogged(const std::vector<Line>& lines, const std::vector<CloudRecord::ID>& takenDeletes,
                             CloudEvent::Sent& sent, std::vector<CloudRecord::ID>& deletes,
                             std::vector<CloudRecord::ID>& unlogged);

    std::filesystem::path root;
    std::string mac;
    std::vector<CloudRecord::ID> saves;
    std::vector<CloudRecord::ID> deletes;
    std::map<std::string, std::int64_t> read;
    std::int64_t nextLog = 0;
    // Deletes done whose log could not be written: their lines go with the next send.
    std::vector<CloudRecord::ID> unloggedDeletes;

private:
    std::filesystem::path zoneFolder(const std::string& zone) const { return root / "zones" / zone; }
    std::filesystem::path recordFile(const std::string& zone, const std::string& name) const {
        return zoneFolder(zone) / (name + ".rec");
    }
    std::filesystem::path assetFile(const std::string& zone, const std::string& name) const {
        return zoneFolder(zone) / (name + ".file");
    }
    std::string newTag() const;
    void saveState();
    void deleteRecord(const CloudRecord::ID& id, std::vector<Line>& lines);
    // False when the writer's logs must wait for the next fetch.
    bool applyLine(const Line& line, bool othersLog, const std::set<std::string>& skipped, Gathered& gathered);
};

} // namespace roza
