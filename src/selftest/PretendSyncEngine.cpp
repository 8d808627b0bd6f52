/*
 * Plays the sync engine of one machine against the pretend server. It holds the IDs waiting to be
 * saved or deleted and a token, the server sequence number up to which it has fetched. sendChanges
 * empties the queues and asks the delegate for each record at that moment; fetchChanges reads the
 * log past the token. Both report to the delegate as events and then hand it the state as text,
 * from which a later engine can resume. saveRecords, fetchRecords and makeZone act on the server
 * directly and leave queues and token alone.
 */
#include "selftest/PretendSyncEngine.h"

#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "desktop/RunEnd.h"

#include <algorithm>

namespace roza::SelfTest {

// One switch for all engines, atomic so that it can be turned on while another thread reads it.
std::atomic<bool> PretendSyncEngine::trace{false};

namespace {

// An ID already queued keeps its place: adding b, a, b to a queue of a gives a, b.
void appendQueued(std::vector<CloudRecord::ID>& list, const std::vector<CloudRecord::ID>& ids) {
    for (const auto& id : ids)
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

} // namespace

std::string traceList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        for (char c : texts[i]) {
            // Quotes and backslashes are escaped so that a name containing them does not seem to
            // end early.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

PretendSyncEngine::PretendSyncEngine(PretendCloudKit& server, std::string mac, std::optional<std::string> account,
                                     std::optional<std::string> saved)
    : server(server), mac(std::move(mac)), signedIn(std::move(account)) {
    // Restoring is all or nothing: the members are assigned only after every part has been read,
    // so a state that fails anywhere leaves the engine as if none had been given.
    if (!saved) return;
    JSONParser parser;
    auto root = parser.parse(*saved);
    if (!root || !root->isObject()) return;
    auto tokenElement = root->member("token"), pending = root->member("pending");
    if (!tokenElement || !pending) return;
    auto tokenValue = tokenElement->signedInteger();
    auto pendingIDs = CloudRecord::ID::listFromJSON(*pending);
    std::optional<std::vector<CloudRecord::ID>> deleteIDs = std::vector<CloudRecord::ID>{};
    // A state without "deletes" is accepted with an empty queue, but one whose "deletes" does not
    // read is rejected whole.
    if (auto waiting = root->member("deletes")) deleteIDs = CloudRecord::ID::listFromJSON(*waiting);
    if (!tokenValue || !pendingIDs || !deleteIDs) return;
    token = *tokenValue;
    saves = std::move(*pendingIDs);
    deletes = std::move(*deleteIDs);
}

// The three keys are the ones the constructor looks for, so both must change together.
std::string PretendSyncEngine::stateJSON() const {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& state) {
        state.key("token").writeInteger(token);
        CloudRecord::ID::writeList(state.key("pending"), saves);
        CloudRecord::ID::writeList(state.key("deletes"), deletes);
    });
    return writer.takeBytes();
}

void PretendSyncEngine::saveState() {
    if (delegate) delegate->handle({CloudEvent::StateUpdate{stateJSON()}});
}

void PretendSyncEngine::checkReachable() const {
    // Tested before `offline`, so a signed-out machine without a network reports notAuthenticated.
    // Callers rely on this throw when they dereference `signedIn` afterwards.
    if (!signedIn) throw CloudFailure(CloudFailure::Kind::notAuthenticated);
    if (offline) throw CloudFailure(CloudFailure::Kind::networkUnavailable);
}

void PretendSyncEngine::addPendingSaves(const std::vector<CloudRecord::ID>& ids) {
    appendQueued(saves, ids);
    saveState();
}

void PretendSyncEngine::addPendingDeletes(const std::vector<CloudRecord::ID>& ids) {
    appendQueued(deletes, ids);
    saveState();
}

void PretendSyncEngine::sendChanges() {
    checkReachable();
    if (saves.empty() && deletes.empty()) return;
    // The queues are emptied before the delegate is called, so an ID it adds meanwhile waits for
    // the next send instead of being lost. Refused saves are not queued again here; the delegate
    // learns of them from the event.
    const auto takenSaves = std::exchange(saves, {});
    const auto takenDeletes = std::exchange(deletes, {});
    // Deletes go first. An ID in both queues is thus gone when its save is tried, and a record
    // still carrying a tag is then refused as unknownItem.
    for (const auto& id : takenDeletes) server.remove(id.zone, id.name, *signedIn);
    CloudEvent::Sent sent;
    for (const auto& id : takenSaves) {
        std::optional<CloudRecord> record = delegate ? delegate->recordToSend(id) : std::nullopt;
        // An ID for which the delegate has no record leaves the queue and appears in neither the
        // saved nor the failed list.
        if (!record) continue;
        auto result = server.save(std::move(*record), *signedIn);
        if (auto* stored = std::get_if<CloudRecord>(&result))
            sent.saved.push_back(std::move(*stored));
        else
            sent.failed[id] = std::get<CloudFailure>(result);
    }
    if (trace) {
        std::vector<std::string> savedNames, failures;
        for (const auto& record : sent.saved) savedNames.push_back(record.id.name);
        for (const auto& [id, failure] : sent.failed) {
            std::string entry = id.name + " " + CloudFailure::caseName(failure.kind);
            if (failure.kind == CloudFailure::Kind::serverRecordChanged)
                entry += "(serverTag: \"" + failure.serverTag + "\")";
            failures.push_back(entry);
        }
        RunEnd::say("TRACE save " + mac + ": saved " + traceList(savedNames) + " failed " + traceList(failures));
    }
    // All the deletes taken are reported as done, even for records the server did not have,
    // because remove returns no result.
    sent.deleted = takenDeletes;
    if (delegate) delegate->handle({std::move(sent)});
    // Comes after the event, so the state includes whatever the delegate queued while handling it.
    saveState();
}

void PretendSyncEngine::fetchChanges() {
    checkReachable();
    PretendCloudKit::Database& db = server.database(*signedIn);
    const std::vector<std::string> leftOut = delegate ? delegate->zonesFetchedByHand() : std::vector<std::string>{};
    const auto skipped = [&](const std::string& zone) {
        return std::find(leftOut.begin(), leftOut.end(), zone) != leftOut.end();
    };
    // Zone deletions are announced before any records, so for a zone deleted and made again the
    // delegate hears of the loss before it gets the new contents.
    for (const auto& [seq, zone] : db.deletedZones)
        if (seq > token && !skipped(zone) && delegate) delegate->handle({CloudEvent::ZoneDeleted{zone}});
    std::map<CloudRecord::ID, std::int64_t> newest;
    for (const auto& [seq, id] : db.log)
        if (seq > token && !skipped(id.zone)) newest[id] = seq;
    // Ordering by last change: with token 4 and a log of 5 a, 6 b, 7 a, 8 b, where 8 removed b,
    // the map holds a at 7 and b at 8; a is then fetched as it is now and b is reported deleted.
    std::vector<std::pair<std::int64_t, CloudRecord::ID>> ordered;
    for (const auto& [id, seq] : newest) ordered.emplace_back(seq, id);
    std::sort(ordered.begin(), ordered.end());
    CloudEvent::Fetched fetched;
    for (const auto& [seq, id] : ordered) {
        auto zone = db.zones.find(id.zone);
        const CloudRecord* record = nullptr;
        // A record is also missing when its whole zone is gone, so the zone's logged records come
        // out as deleted too.
        if (zone != db.zones.end())
            if (auto at = zone->second.find(id.name); at != zone->second.end()) record = &at->second;
        if (record) {
            server.countFetch(*record, mac, false);
            fetched.modified.push_back(*record);
        } else {
            fetched.deleted.push_back(id);
        }
    }
    if (trace) {
        std::vector<std::string> notes, gone;
        for (const auto& record : fetched.modified)
            if (record.id.name.starts_with("note")) notes.push_back(record.id.name);
        for (const auto& id : fetched.deleted) gone.push_back(id.name);
        RunEnd::say("TRACE fetch " + mac + " from " + std::to_string((long long)token) + " to " +
                    std::to_string((long long)db.seq) + ": " + traceList(notes) + " deleted " + traceList(gone));
    }
    // The token moves to the server's latest number rather than the last record listed, so changes
    // in the zones left out are passed over and not looked at again. The trace above needs the old
    // value.
    token = db.seq;
    if ((!fetched.modified.empty() || !fetched.deleted.empty()) && delegate) delegate->handle({std::move(fetched)});
    saveState();
}

std::map<CloudRecord::ID, CloudFailure> PretendSyncEngine::saveRecords(const std::vector<CloudRecord>& records) {
    checkReachable();
    std::map<CloudRecord::ID, CloudFailure> failures;
    for (const auto& record : records) {
        auto result = server.save(record, *signedIn);
        // Only refusals are returned, so an empty map means every record was stored; one refusal
        // does not stop the records after it.
        if (auto* failure = std::get_if<CloudFailure>(&result)) failures[record.id] = *failure;
    }
    return failures;
}

std::map<CloudRecord::ID, CloudRecord>
PretendSyncEngine::fetchRecords(const std::vector<CloudRecord::ID>& ids,
                                const std::optional<std::vector<std::string>>& fields) {
    checkReachable();
    PretendCloudKit::Database& db = server.database(*signedIn);
    std::map<CloudRecord::ID, CloudRecord> found;
    for (const auto& id : ids) {
        auto zone = db.zones.find(id.zone);
        if (zone == db.zones.end()) continue;
        auto at = zone->second.find(id.name);
        if (at == zone->second.end()) continue;
        // The copy is cut to the requested fields before it is counted, so only those bytes go to
        // the by-hand counter. IDs the server does not have are simply absent from the result.
        CloudRecord copy = fields ? at->second.withOnlyFields(*fields) : at->second;
        server.countFetch(copy, mac, true);
        found[id] = std::move(copy);
    }
    return found;
}

void PretendSyncEngine::makeZone(const std::string& zone) {
    checkReachable();
    // Indexing creates the zone when it is missing and leaves an existing one with its records; no
    // sequence number is taken.
    server.database(*signedIn).zones[zone];
}

} // namespace roza::SelfTest
