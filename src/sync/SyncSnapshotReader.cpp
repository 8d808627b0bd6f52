#include "sync/SyncSnapshotReader.h"

#include "base/Text.h"
#include "records/SyncCoding.h"
#include "sync/SyncSnapshot.h"

#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace roza::SyncSnapshot {

namespace {

// The writer's layout, read by the peers' text reader; a departure leaves the body to the general reader.
using Cursor = PeerText::Reader;
using PeerText::Departs;
using PeerText::readID;
using PeerText::readValue;

// The newest stamp of one machine among the orders read, when one is asked for. It is no longer sure
// once an entry may have replaced an earlier one (a name or a target given twice), whose orders then
// are not in the replica.
class NewestOf {
public:
    explicit NewestOf(NewestStamp* wanted) : wanted_(wanted) {}

    void see(const Stamp& stamp) {
        if (!wanted_) return;
        // Orders come in runs of one machine's, so the last machine's verdict is kept.
        if (stamp.mac != lastMac_) {
            lastMac_ = stamp.mac;
            lastIsWanted_ = canonicallyEqual(stamp.mac, wanted_->mac);
        }
        if (!lastIsWanted_) return;
        std::optional<Stamp>& newest = wanted_->stamp;
        if (!newest || stamp.wall > newest->wall || (stamp.wall == newest->wall && stamp.logic > newest->logic))
            newest = stamp;
    }
    void mayHaveReplaced() { sure_ = false; }
    void finish(bool whole) {
        if (!wanted_) return;
        wanted_->found = whole && sure_;
        if (!wanted_->found) wanted_->stamp.reset();
    }

private:
    NewestStamp* wanted_;
    MacID lastMac_;
    bool lastIsWanted_ = false;
    bool sure_ = true;
};

SyncOrder readOrder(Cursor& in, NewestOf& newest) {
    SyncOrder order;
    in.expect(R"({"id":)");
    order.id = readID(in);
    in.expect(R"(,"stamp":)");
    order.stamp = PeerText::readStamp(in);
    in.expect('}');
    newest.see(order.stamp);
    return order;
}

// Into a map whose keys the writer gives in ascending order, each member goes in at the end; one out
// of order, or canonically equal to the one before, goes in as the general reader puts it.
template <class Map, class Value> void putInOrder(Map& map, std::string& name, Value&& value, NewestOf& newest) {
    if (map.empty() || map.key_comp()(std::prev(map.end())->first, name)) {
        map.emplace_hint(map.end(), std::move(name), std::forward<Value>(value));
    } else {
        newest.mayHaveReplaced();
        map.insert_or_assign(std::move(name), std::forward<Value>(value));
    }
}

SyncEntity::Fields readFields(Cursor& in, NewestOf& newest) {
    SyncEntity::Fields fields;
    in.members([&](std::string& name) {
        in.expect(R"({"order":)");
        SyncOrder order = readOrder(in, newest);
        in.expect(R"(,"value":)");
        SyncValue value = readValue(in);
        in.expect('}');
        putInOrder(fields, name, SyncEntity::Field{std::move(value), std::move(order)}, newest);
    });
    return fields;
}

template <class Set> void readIDs(Cursor& in, Set& ids) {
    in.list([&] { ids.insert(readID(in)); });
}

void readEntity(Cursor& in, NewestOf& newest, SyncTarget& target, SyncEntity& entity) {
    in.expect(R"({"comments":)");
    entity.comments = readFields(in, newest);
    if (in.take(R"(,"created":)")) entity.created = readOrder(in, newest);
    in.expect(R"(,"fields":)");
    entity.fields = readFields(in, newest);
    in.expect(R"(,"forgotten":)");
    entity.forgotten = in.boolean();
    in.expect(R"(,"machine":)");
    in.members([&](std::string& mac) {
        SyncEntity::Bundle work;
        in.expect(R"({"bundle":)");
        in.members([&](std::string& name) { putInOrder(work.bundle, name, readValue(in), newest); });
        in.expect(R"(,"order":)");
        work.order = readOrder(in, newest);
        in.expect('}');
        putInOrder(entity.machine, mac, std::move(work), newest);
    });
    if (in.take(R"(,"origin":)")) entity.origin = in.string();
    if (in.take(R"(,"removed":)")) entity.removed = readOrder(in, newest);
    in.expect(R"(,"removedComments":)");
    in.list([&] { entity.removedComments.insert(in.string()); });
    in.expect(R"(,"removedTagAdds":)");
    readIDs(in, entity.removedTagAdds);
    if (in.take(R"(,"restored":)")) entity.restored = readOrder(in, newest);
    in.expect(R"(,"tagAdds":)");
    in.members([&](const std::string& tag) { readIDs(in, entity.tagAdds[tag]); });
    in.expect(R"(,"target":{"id":)");
    in.string(target.id);
    in.expect(R"(,"kind":)");
    const auto kind = SyncTarget::kindNamed(in.string());
    if (!kind) throw Departs{};
    target.kind = *kind;
    entity.kind = *kind;
    in.expect("}}");
}

} // namespace

std::optional<SyncReplica> readWrittenBody(std::string_view body, const SyncRuleBook& rules, NewestStamp* newest,
                                           std::uint64_t mostIDs, const ClaimBound* believed) {
    Cursor in(body);
    NewestOf newestOf(newest);
    try {
        SyncReplica replica(rules);
        in.expect(R"({"entities":)");
        // Listed first and then put in the table, sized as the general reader sizes it, so that the
        // table is the same down to its order.
        std::deque<std::pair<SyncTarget, SyncEntity>> entities;
        in.list([&] {
            auto& [target, entity] = entities.emplace_back();
            readEntity(in, newestOf, target, entity);
        });
        in.expect(R"(,"mac":)");
        in.string();
        in.expect(R"(,"seen":)");
        std::vector<Seen> seen;
        SeenBound bound(mostIDs);
        in.list([&] {
            Seen entry;
            in.expect(R"({"incarnation":)");
            entry.incarnation = in.unsignedInteger();
            in.expect(R"(,"mac":)");
            in.string(entry.mac);
            const std::uint64_t most = believed ? believed->mostOf(entry.mac, entry.incarnation) : UINT64_MAX;
            in.expect(R"(,"ranges":)");
            in.list([&] {
                in.expect('[');
                const std::uint64_t first = in.unsignedInteger();
                in.expect(',');
                const std::uint64_t last = in.unsignedInteger();
                in.expect(']');
                if (most == 0) return;
                // A range the general reader passes over, or one past the bound it refuses.
                if (first > last || !bound.takes(entry.mac, first, last)) throw Departs{};
                entry.ranges.push_back({first, last});
            });
            in.expect('}');
            if (most != UINT64_MAX) keepBelieved(entry.ranges, most);
            if (!entry.ranges.empty()) seen.push_back(std::move(entry));
        });
        in.expect(R"(,"version":1})");
        if (!in.atEnd()) throw Departs{};

        replica.entities.reserve(entities.size());
        for (auto& [target, entity] : entities) replica.entities.insert_or_assign(std::move(target), std::move(entity));
        if (replica.entities.size() != entities.size()) newestOf.mayHaveReplaced();
        addSeen(replica.seen, seen);
        newestOf.finish(true);
        return replica;
    } catch (const Departs&) {
        newestOf.finish(false);
        return std::nullopt;
    }
}

} // namespace roza::SyncSnapshot
