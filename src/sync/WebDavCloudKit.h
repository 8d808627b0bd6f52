#pragma once

// The cloud record database on a WebDAV server (RFC 4918) the user chose: under the chosen address,
// "zones/<zone>/" is one collection per zone, each record one "<name>.rec" file (the folder-kept
// database's record form) whose strong ETag is its change tag, and writes are conditional (RFC 7232):
// a new record goes up with If-None-Match: *, a known one with If-Match on its tag, so a save over a
// version the writer has not seen is refused with 412. An asset goes to "<name>.<write id>.file",
// named in the record, so a refused save never touches another writer's file. Every send that changed
// something leaves one numbered log in "log/<writer>/", as in the folder-kept database, listed with
// PROPFIND. The password is read from the keyring and sent only over HTTPS, or to this computer.

#include "sync/FolderCloudKit.h"
#include "sync/SyncCloudKit.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class WebDavCloudKit : public SyncCloudKit {
public:
    // Where the record store is: the address of a collection on the server, and the user to sign in
    // as. The password is the keyring's, under kSecretService and `account()`.
    struct Place {
        std::string address;
        std::string user;
        // user@host, the keyring's account name and the layer's account.
        std::string account() const;
        // Why the password must not go to this address (plain HTTP to another computer, or not an
        // http or https address), or nothing.
        std::optional<std::string> problem() const;
        bool operator==(const Place&) const = default;
    };
    static constexpr const char* kSecretService = "roza.webdav";

    // The most of an answer that is read: a listing or a log longer than this, a record file (its
    // fields at most FolderCloudKit::kLargestRecord bytes, written as JSON), or an asset, is refused
    // with limitExceeded, said once, rather than held whole. An answer whose body is not read (to a
    // PUT, a DELETE) is taken up to kIgnoredAnswer and no further.
    static constexpr std::int64_t kLargestListing = std::int64_t(64) << 20;
    static constexpr std::int64_t kLargestLog = std::int64_t(64) << 20;
    static constexpr std::int64_t kLargestRecordFile = 8 * FolderCloudKit::kLargestRecord;
    static constexpr std::int64_t kLargestAsset = std::int64_t(4) << 30;
    static constexpr std::int64_t kIgnoredAnswer = std::int64_t(64) << 10;

    // One record as it goes to the server: the record file's path and bytes, its condition, and the
    // asset file beside it.
    struct Upload {
        std::string recordPath;
        std::string body;
        std::optional<std::string> ifMatch; // the kept tag; none: the record must be new
        std::optional<std::string> assetPath;
        std::optional<std::string> asset; // the asset file's bytes
    };
    static Upload upload(const CloudRecord& record, const std::string& writeID);
    // The record a record file holds, with the ETag it was read with as its tag and the bytes of the
    // asset file it names; nothing when the bytes are no record, or its asset is not given.
    static std::optional<CloudRecord> readRecord(std::string_view body, std::string_view etag,
                                                 std::optional<std::string> asset = std::nullopt);
    // "zones/<zone>/" with the zone's bytes percent-encoded: every zone name is one plain path part.
    static std::string zonePath(std::string_view zone);
    // An ETag as a change tag: the weak mark dropped (the server keeps a tag weak for a moment after
    // a write; the version is the same).
    static std::string tagOfETag(std::string_view etag);

    // The password is read from the keyring now. State bytes that do not read are ignored.
    WebDavCloudKit(Place place, std::string mac, std::optional<std::string> state = std::nullopt);

    std::optional<std::string> account() const override { return place_.account(); }
    void addPendingSaves(const std::vector<CloudRecord::ID>& ids) override;
    void addPendingDeletes(const std::vector<CloudRecord::ID>& ids) override;
    std::vector<CloudRecord::ID> pendingSaves() const override { return state_.saves; }
    void sendChanges() override;
    void fetchChanges() override;
    std::map<CloudRecord::ID, CloudFailure> saveRecords(const std::vector<CloudRecord>& records) override;
    std::map<CloudRecord::ID, CloudRecord> fetchRecords(const std::vector<CloudRecord::ID>& ids,
                                                        const std::optional<std::vector<std::string>>& fields) override;
    void makeZone(const std::string& zone) override;

    const FolderCloudKit::State& state() const { return state_; }
    // Requests sent so far.
    std::int64_t requests() const { return requests_; }

private:
    struct Answer {
        int status = 0;
        std::string body;
        std::string etag;
    };
    struct Entry {
        std::string name; // the last path part, decoded
        std::string etag;
    };

    // One request to the path under the address. Throws the CloudFailure of a transport fault or
    // of a status that speaks for the whole store (sign-in, quota, rate); other statuses are answered.
    // A body read (`readUpTo` given) longer than that throws limitExceeded; one not read is cut.
    Answer call(const std::string& method, const std::string& path, std::string body = {},
                std::vector<std::pair<std::string, std::string>> headers = {},
                std::optional<std::int64_t> readUpTo = std::nullopt);
    // The children of a collection, each name once; nothing when it is not there.
    std::optional<std::vector<Entry>> list(const std::string& path);
    // The record with its tag, or nothing: `missing` tells whether there is none or it did not read.
    std::optional<CloudRecord> load(const CloudRecord::ID& id, bool withAsset, std::optional<std::string>* fileName,
                                    bool* missing = nullptr);
    std::variant<CloudRecord, CloudFailure> saveRecord(CloudRecord record, std::vector<FolderCloudKit::Line>& lines);
    void deleteRecord(const CloudRecord::ID& id, std::vector<FolderCloudKit::Line>& lines);
    bool appendLog(const std::vector<FolderCloudKit::Line>& lines);
    bool applyLine(const FolderCloudKit::Line& line, const std::vector<std::string>& skipped,
                   FolderCloudKit::Gathered& gathered);
    void saveState();

    Place place_;
    std::string base_; // the address, ending in "/"
    std::optional<std::string> authorization_;
    std::string mac_;
    FolderCloudKit::State state_;
    // Each writer's log collection's ETag when it was last read through: unchanged, it is not listed.
    std::map<std::string, std::string> readFolders_;
    // The paths whose answer was too long to read, said once each.
    std::set<std::string> saidTooLong_;
    std::int64_t requests_ = 0;
};

// The record database the record-database engine runs over: the WebDAV store when one is set up,
// else the one kept in a folder.
std::unique_ptr<SyncCloudKit> makeCloudDatabase(const std::optional<WebDavCloudKit::Place>& store,
                                                const std::filesystem::path& folderRoot, const std::string& mac,
                                                std::optional<std::string> state);

} // namespace roza
