/*
 * Keeps each account's zones, with the current version of each record, beside a log of numbered
 * changes. The log holds record IDs only, so a reader looks the record up and takes a missing one
 * as deleted. Saves, removals and zone deletions draw from one sequence per account, which lets a
 * reader resume from a single number.
 */
#include "selftest/PretendCloudKit.h"

namespace roza::SelfTest {

PretendCloudKit::Database& PretendCloudKit::database(const std::string& account) {
    auto& slot = databases[account];
    if (!slot) slot = std::make_unique<Database>();
    return *slot;
}

std::variant<CloudRecord, CloudFailure> PretendCloudKit::save(CloudRecord record, const std::string& account) {
    Database& db = database(account);
    auto zone = db.zones.find(record.id.zone);
    if (zone == db.zones.end()) return CloudFailure(CloudFailure::Kind::zoneNotFound);
    // The refusals are tested in a fixed order: a record too large for a full account counts as
    // oversized and answers limitExceeded.
    if (CloudRecord::fieldBytes(record) > kLargestRecord) {
        ++oversized;
        return CloudFailure(CloudFailure::Kind::limitExceeded);
    }
    if (full.contains(account)) return CloudFailure(CloudFailure::Kind::quotaExceeded);
    auto stored = zone->second.find(record.id.name);
    if (stored != zone->second.end()) {
        // With "t3" stored, only a record carrying "t3" gets through; one with "t2" or with no tag
        // is refused and told "t3".
        if (stored->second.tag != record.tag)
            return CloudFailure(CloudFailure::Kind::serverRecordChanged, stored->second.tag.value_or(""));
    } else if (record.tag) {
        // A tag claims an earlier version, so a record that has been removed can be saved again
        // only without one.
        return CloudFailure(CloudFailure::Kind::unknownItem);
    }
    record.tag = "t" + std::to_string(++db.tags);
    zone->second[record.id.name] = record;
    db.log.emplace_back(++db.seq, record.id);
    return record;
}

void PretendCloudKit::remove(const std::string& zone, const std::string& name, const std::string& account) {
    Database& db = database(account);
    auto found = db.zones.find(zone);
    // Removing what is not there takes no sequence number and logs nothing.
    if (found == db.zones.end() || found->second.erase(name) == 0) return;
    db.log.emplace_back(++db.seq, CloudRecord::ID{zone, name});
}

void PretendCloudKit::deleteZone(const std::string& zone, const std::string& account) {
    Database& db = database(account);
    db.zones.erase(zone);
    db.deletedZones.emplace_back(++db.seq, zone);
}

void PretendCloudKit::countFetch(const CloudRecord& record, const std::string& mac, bool byHand) {
    const std::int64_t bytes =
        CloudRecord::fieldBytes(record) + (record.asset ? std::int64_t(record.asset->size()) : 0);
    if (byHand)
        fetchedByHand[mac] += bytes;
    else
        fetched[mac][record.kind] += bytes;
}

} // namespace roza::SelfTest
