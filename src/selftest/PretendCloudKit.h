#pragma once

// An imitation of the cloud record database, in memory only, that the record-database engine's
// checks run against: several pretend machines share one server. It answers where the sync design
// depends on it: a save must carry the change tag of the version it replaces, a missing zone refuses
// saves, a full account refuses saves, a record over 1,000,000 field bytes is refused, and every
// save and delete takes a sequence number that fetches read from. It counts the bytes each machine
// fetched, by kind and by hand, so checks can prove no original came through a fetch.

#include "sync/CloudRecord.h"
#include "sync/SyncCloudKit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace roza::SelfTest {

class PretendCloudKit {
public:
    struct Database {
        std::map<std::string, std::map<std::string, CloudRecord>> zones;
        std::vector<std::pair<std::int64_t, CloudRecord::ID>> log;
        std::vector<std::pair<std::int64_t, std::string>> deletedZones;
        std::int64_t seq = 0;
        std::int64_t tags = 0;
    };

    static constexpr std::int64_t kLargestRecord = 1'000'000;

    std::map<std::string, std::unique_ptr<Database>> databases;
    std::set<std::string> full;
    std::map<std::string, std::map<CloudRecord::Kind, std::int64_t>> fetched;
    std::map<std::string, std::int64_t> fetchedByHand;
    std::int64_t oversized = 0;

    // The account's database, made empty on first use.
    Database& database(const std::string& account);
    // The record as stored, with its new tag, or why it was refused; a refusal changes nothing but
    // `oversized`.
    std::variant<CloudRecord, CloudFailure> save(CloudRecord record, const std::string& account);
    void remove(const std::string& zone, const std::string& name, const std::string& account);
    // The person erasing the program's data: the zone goes with its records, whether it was there or not.
    void deleteZone(const std::string& zone, const std::string& account);
    // Adds the record's field bytes and its asset's length to the machine's counters.
    void countFetch(const CloudRecord& record, const std::string& mac, bool byHand);
};

} // namespace roza::SelfTest
