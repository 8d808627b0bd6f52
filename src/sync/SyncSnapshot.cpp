/*
 * Turns a replica into sealed bytes and back. Going out, encode compresses the JSON that bodyText
 * writes and appends the digest; coming in, decode checks the digest, decompresses, tries
 * readWrittenBody on the exact layout written here, and hands anything else to readBody. The
 * writers append to one shared string, so the order of calls is the order of bytes. The reading
 * helpers report bad input by throwing Refused, which readBody catches and turns into a refusal.
 * Change ids pass through Seen lists both ways: seenList makes them from a SyncSeen, addSeen puts
 * them back.
 */
#include "sync/SyncSnapshot.h"

#include "base/Digest.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "base/Lzfse.h"
#include "records/SyncCoding.h"
#include "sync/SyncNotes.h"
#include "sync/SyncOrder.h"
#include "sync/SyncSnapshotReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace roza::SyncSnapshot {

namespace {

// --- writing ------------------------------------------------------------------------------------------

// Members written in the order their writer gives, which is the sorted order of their keys.
class Members {
public:
    explicit Members(std::string& out) : out_(out) { out_ += '{'; }
    // The closing brace comes from the end of the scope, so an inner Members must be destroyed
    // before the outer one gets its next key. That is why nested objects below sit in blocks of
    // their own.
    ~Members() { out_ += '}'; }
    // A copy would write a second closing brace into the same string when it was destroyed.
    Members(const Members&) = delete;
    Members& operator=(const Members&) = delete;

    // Writes the comma, the name and the colon, then hands back the string for the value. The
    // caller must append exactly one JSON value before the next call; neither that nor the order
    // of the names is checked here.
    std::string& key(std::string_view name) {
        if (!first_) out_ += ',';
        first_ = false;
        appendJSONString(out_, name, true);
        out_ += ':';
        return out_;
    }

private:
    std::string& out_;
    bool first_ = true;
};

// The callback gets the element alone, so it must append to the same string as `out`. Callers
// capture that string and pass it here, often by way of Members::key, which returns the same
// reference. An empty list gives [].
template <class List, class Write> void writeList(std::string& out, const List& list, Write&& write) {
    out += '[';
    bool first = true;
    for (const auto& element : list) {
        if (!first) out += ',';
        first = false;
        write(element);
    }
    out += ']';
}

// The parts of a change, written as the peers write them, straight into the body: a body holds
// hundreds of thousands of them.
void writeDecimal(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so to_chars always has room and its error code needs
    // no check. It writes no terminator; the returned pointer marks the end of the digits.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void writeText(std::string& out, std::string_view text) { PeerText::text(out, text); }

// readOrder in the straight reader expects these very pieces, byte for byte. Another spacing or
// key order here would still be valid JSON, but would send each body that holds an order to the
// slower general reader.
void writeOrder(std::string& out, const SyncOrder& order) {
    out += R"({"id":)";
    PeerText::id(out, order.id);
    out += R"(,"stamp":)";
    PeerText::stamp(out, order.stamp);
    out += '}';
}

template <class OrderedField> void writeField(std::string& out, const OrderedField& field) {
    Members members(out);
    writeOrder(members.key("order"), field.order);
    PeerText::value(members.key("value"), field.value);
}

// Names come out in the map's own order. The straight reader counts on them ascending to append
// each one at the end of its map.
template <class Fields> void writeFields(std::string& out, const Fields& fields) {
    Members members(out);
    for (const auto& [name, field] : fields) writeField(members.key(name), field);
}

template <class IDs> void writeIDs(std::string& out, const IDs& ids) {
    writeList(out, ids, [&](const ChangeID& id) { PeerText::id(out, id); });
}

// An entity's merge state, a snapshot's entity or the replica's own (whose sets are already in the
// orders the body lists them in), written the same way.
template <class AnyEntity> void writeEntity(std::string& out, const SyncTarget& target, const AnyEntity& entity) {
    Members members(out);
    writeFields(members.key("comments"), entity.comments);
    // An absent optional writes no member at all rather than null. The straight reader tests for
    // these keys with `take`, while it demands the others, which are written even when empty.
    if (entity.created) writeOrder(members.key("created"), *entity.created);
    writeFields(members.key("fields"), entity.fields);
    members.key("forgotten") += entity.forgotten ? "true" : "false";
    {
        Members machine(members.key("machine"));
        for (const auto& [mac, work] : entity.machine) {
            Members record(machine.key(mac));
            {
                // The block closes the bundle's object before "order" is written. Without it the
                // order would land inside the bundle.
                Members bundle(record.key("bundle"));
                for (const auto& [name, value] : work.bundle) PeerText::value(bundle.key(name), value);
            }
            writeOrder(record.key("order"), work.order);
        }
    }
    if (entity.origin) writeText(members.key("origin"), *entity.origin);
    if (entity.removed) writeOrder(members.key("removed"), *entity.removed);
    writeList(members.key("removedComments"), entity.removedComments,
              [&](std::string_view key) { writeText(out, key); });
    writeIDs(members.key("removedTagAdds"), entity.removedTagAdds);
    if (entity.restored) writeOrder(members.key("restored"), *entity.restored);
    {
        Members tags(members.key("tagAdds"));
        for (const auto& [tag, ids] : entity.tagAdds) writeIDs(tags.key(tag), ids);
    }
    PeerText::target(members.key("target"), target);
}

// Incarnation 3 of machine "A" holding counters 1 to 5 and 7 gives
// {"incarnation":3,"mac":"A","ranges":[[1,5],[7,7]]}. A single counter is still written as a pair.
void writeSeen(std::string& out, const Seen& seen) {
    Members members(out);
    writeDecimal(members.key("incarnation"), seen.incarnation);
    writeText(members.key("mac"), seen.mac);
    writeList(members.key("ranges"), seen.ranges, [&](const std::vector<std::uint64_t>& range) {
        writeList(out, range, [&](std::uint64_t counter) { writeDecimal(out, counter); });
    });
}

// Where a kind stands when targets are ordered: by its name ("board", "group", "item", "tag", "thing").
int kindPlace(SyncTarget::Kind kind) {
    // The places are spelled out so that the text does not depend on how the enumerators are
    // declared. A new kind needs its place by name here, or it falls to 5 and sorts after the
    // others.
    switch (kind) {
    case SyncTarget::Kind::board:
        return 0;
    case SyncTarget::Kind::group:
        return 1;
    case SyncTarget::Kind::item:
        return 2;
    case SyncTarget::Kind::tag:
        return 3;
    case SyncTarget::Kind::thing:
        return 4;
    }
    return 5;
}

// --- reading ------------------------------------------------------------------------------------------

// Any refusal while a body is read.
struct Refused {};

// Moves the value out if the decoding gave one; the other alternative, whatever it says, is
// dropped and becomes a plain Refused.
template <class T> T accepted(SyncDecoded<T> decoded) {
    if (auto* value = std::get_if<T>(&decoded)) return std::move(*value);
    throw Refused{};
}

template <class T> T present(std::optional<T> value) {
    if (!value) throw Refused{};
    return std::move(*value);
}

JSONElement required(const JSONElement& object, std::string_view key) { return present(object.member(key)); }

std::string text(const JSONElement& element) { return std::string(present(element.string())); }

// Missing, null and wrongly typed members are all refused, so the containers read through this and
// arrayIn are required even when empty. Compare optionalOrder, where missing and null both mean
// none.
JSONElement objectIn(const std::optional<JSONElement>& member) {
    if (!member || !member->isObject()) throw Refused{};
    return *member;
}

JSONElement arrayIn(const std::optional<JSONElement>& member) {
    if (!member || !member->isArray()) throw Refused{};
    return *member;
}

std::optional<SyncOrder> optionalOrder(const std::optional<JSONElement>& member) {
    if (!member || member->isNull()) return std::nullopt;
    return accepted(readSyncOrder(*member));
}

SyncEntity::Field readField(const JSONElement& element) {
    if (!element.isObject()) throw Refused{};
    static constexpr std::string_view keys[] = {"order", "value"};
    std::optional<JSONElement> slot[2];
    element.collectMembers(keys, 2, slot);
    // The slots follow the order of `keys`, so slot[1] is the value and slot[0] the order, while
    // Field takes the value first.
    return {accepted(readSyncValue(present(slot[1]))), accepted(readSyncOrder(present(slot[0])))};
}

SyncEntity::Fields readFields(const std::optional<JSONElement>& member) {
    SyncEntity::Fields fields;
    for (auto [name, element] : objectIn(member).members())
        fields.insert_or_assign(std::string(name), readField(element));
    return fields;
}

template <class Set> void readIDs(const JSONElement& array, Set& ids) {
    if (!array.isArray()) throw Refused{};
    for (auto element : array.elements()) ids.insert(accepted(readChangeID(element)));
}

// One entity of the body, straight into the replica's form: lists become sets, a repeated element
// one.
std::pair<SyncTarget, SyncEntity> readEntity(const JSONElement& element) {
    if (!element.isObject()) throw Refused{};
    // The names unpacked from `slot` below must stand in this same order. Two swapped names would
    // still compile and would read one member as another.
    static constexpr std::string_view keys[] = {"comments",       "created",  "fields",  "forgotten",
                                                "machine",        "origin",   "removed", "removedComments",
                                                "removedTagAdds", "restored", "tagAdds", "target"};
    std::optional<JSONElement> slot[std::size(keys)];
    element.collectMembers(keys, std::size(keys), slot);
    const auto& [comments, created, fields, forgotten, machine, origin, removed, removedComments, removedTagAdds,
                 restored, tagAdds, target] = slot;
    SyncTarget where = accepted(readSyncTarget(present(target)));
    SyncEntity entity = SyncEntity::fresh(where.kind);
    entity.created = optionalOrder(created);
    if (origin && !origin->isNull()) entity.origin = text(*origin);
    entity.fields = readFields(fields);
    // Here a tag named twice gathers the ids of both lists, whereas a repeated field, comment or
    // machine keeps its later value. A tag with an empty list still gets its entry, since the
    // subscript makes it first.
    for (auto [tag, ids] : objectIn(tagAdds).members()) readIDs(ids, entity.tagAdds[std::string(tag)]);
    readIDs(arrayIn(removedTagAdds), entity.removedTagAdds);
    entity.comments = readFields(comments);
    for (auto key : arrayIn(removedComments).elements()) entity.removedComments.insert(text(key));
    for (auto [mac, record] : objectIn(machine).members()) {
        if (!record.isObject()) throw Refused{};
        SyncEntity::Bundle work;
        for (auto [name, value] : objectIn(record.member("bundle")).members())
            work.bundle.insert_or_assign(std::string(name), accepted(readSyncValue(value)));
        work.order = accepted(readSyncOrder(required(record, "order")));
        entity.machine.insert_or_assign(std::string(mac), std::move(work));
    }
    entity.removed = optionalOrder(removed);
    entity.restored = optionalOrder(restored);
    entity.forgotten = present(present(forgotten).boolean());
    return {std::move(where), std::move(entity)};
}

// Checks types, not the sense of a range: [5] and [9,3] pass here and are dropped later by
// `readable`, while a bound that is no unsigned integer refuses the whole body.
Seen readSeen(const JSONElement& element) {
    if (!element.isObject()) throw Refused{};
    Seen seen;
    seen.mac = text(required(element, "mac"));
    seen.incarnation = present(required(element, "incarnation").unsignedInteger());
    for (auto range : arrayIn(element.member("ranges")).elements()) {
        if (!range.isArray()) throw Refused{};
        std::vector<std::uint64_t> bounds;
        for (auto bound : range.elements()) bounds.push_back(present(bound.unsignedInteger()));
        seen.ranges.push_back(std::move(bounds));
    }
    return seen;
}

// The ranges that read: exactly two bounds, the first not above the second.
bool readable(const std::vector<std::uint64_t>& range) { return range.size() == 2 && range[0] <= range[1]; }

} // namespace

// Copies the state rather than moving it, so the replica's entity stays as it was. Sets become
// vectors in the order they iterate, which makes two results comparable element by element.
Entity makeEntity(const SyncTarget& target, const SyncEntity& entity) {
    Entity made;
    made.target = target;
    made.created = entity.created;
    made.origin = entity.origin;
    for (const auto& [name, field] : entity.fields) made.fields.emplace(name, Field{field.value, field.order});
    for (const auto& [tag, ids] : entity.tagAdds)
        made.tagAdds.emplace(tag, std::vector<ChangeID>(ids.begin(), ids.end()));
    made.removedTagAdds.assign(entity.removedTagAdds.begin(), entity.removedTagAdds.end());
    for (const auto& [key, comment] : entity.comments) made.comments.emplace(key, Field{comment.value, comment.order});
    made.removedComments.assign(entity.removedComments.begin(), entity.removedComments.end());
    for (const auto& [mac, bundle] : entity.machine) made.machine.emplace(mac, Work{bundle.bundle, bundle.order});
    made.removed = entity.removed;
    made.restored = entity.restored;
    made.forgotten = entity.forgotten;
    return made;
}

std::vector<Seen> seenList(const SyncSeen& seen) {
    // A machine written in two forms is listed once, under the form met first, with the runs of both.
    std::map<std::string, std::map<std::uint64_t, CounterRuns>, CanonicalLess> grouped;
    seen.forEachGroup([&](const std::string& mac, std::uint64_t incarnation, const CounterRuns& counters) {
        // Leaving before the lookup keeps an incarnation with no counters from being listed with
        // empty ranges.
        if (counters.empty()) return;
        auto byMac = grouped.find(mac);
        if (byMac == grouped.end()) byMac = grouped.try_emplace(mac).first;
        byMac->second[incarnation].insert(counters);
    });
    std::vector<Seen> list;
    for (auto& [mac, incarnations] : grouped)
        for (auto& [incarnation, counters] : incarnations) {
            Seen entry{mac, incarnation, {}};
            entry.ranges.reserve(counters.runs().size());
            for (const CounterRuns::Run& run : counters.runs()) entry.ranges.push_back({run.first, run.last});
            list.push_back(std::move(entry));
        }
    return list;
}

std::string bodyText(const SyncEntities& entities, const SyncSeen& seen, std::string_view mac) {
    // Targets in order of kind, then of id.
    std::vector<std::pair<const SyncTarget*, const SyncEntity*>> held;
    // `ids` and `kinds` run parallel to `held`: the places that canonicalPlaces returns index all
    // three, so each loop step must add to every one. The ids are views into the keys of
    // `entities`, which must stay unchanged until the sorting is done.
    std::vector<std::string_view> ids;
    std::vector<std::uint8_t> kinds;
    held.reserve(entities.size());
    ids.reserve(entities.size());
    kinds.reserve(entities.size());
    for (const auto& [target, entity] : entities) {
        held.emplace_back(&target, &entity);
        ids.push_back(target.id);
        kinds.push_back(static_cast<std::uint8_t>(kindPlace(target.kind)));
    }
    std::vector<std::pair<const SyncTarget*, const SyncEntity*>> sorted;
    sorted.reserve(held.size());
    for (const std::size_t place : canonicalPlaces(ids, kinds)) sorted.push_back(held[place]);

    std::string out;
    // A first guess of 512 bytes an entity; it limits nothing, and the sample below corrects it
    // for large bodies.
    out.reserve(256 + entities.size() * 512);
    {
        // Opened in a block so that the final brace is in the string before `out` is returned.
        Members body(out);
        // Once the first entities are written, room for all of them as large as those: a body of
        // 100,000 items is over 100 MB, which grown by doubling is copied and laid out twice again.
        constexpr std::size_t kSampled = 512;
        std::size_t written = 0;
        writeList(body.key("entities"), sorted, [&](const auto& pair) {
            writeEntity(out, *pair.first, *pair.second);
            // The average size so far times the number of entities, plus an eighth. If the first
            // 512 take 512,000 bytes, that is 1,000 each; for 100,000 entities it reserves
            // 112,500,000. The equality makes this happen once, and bodies of up to 1,024 entities
            // skip it.
            if (++written == kSampled && sorted.size() > 2 * kSampled)
                out.reserve(out.size() / kSampled * sorted.size() / 8 * 9);
        });
        writeText(body.key("mac"), mac);
        writeList(body.key("seen"), seenList(seen), [&](const Seen& entry) { writeSeen(out, entry); });
        body.key("version") += "1";
    }
    return out;
}

std::string encode(const SyncEntities& entities, const SyncSeen& seen, std::string_view mac) {
    std::string sealed = Lzfse::encode(bodyText(entities, seen, mac));
    // The digest is taken before the line feed goes on, because decode hashes just the bytes ahead
    // of that line feed.
    const std::string digest = SyncNotes::hexString(sha256(sealed));
    sealed += '\n';
    sealed += digest;
    return sealed;
}

bool SeenBound::takes(std::string_view mac, std::uint64_t first, std::uint64_t last) {
    if (most_ == kAnyIDs) return true;
    // The span is one less than the count, so the full 64-bit range cannot wrap to zero here. With
    // a bound of 10, [1,10] has span 9 and passes, while [1,11] has span 10 and fails without
    // being counted.
    const std::uint64_t span = last - first;
    if (span >= most_) return false;
    // Ranges of one machine usually follow each other, so its count is looked up once. The kept
    // pointer stays good as other machines are added, since a std::map does not move its elements.
    if (!last_ || lastMac_ != mac) {
        auto found = named_.find(mac);
        if (found == named_.end()) found = named_.emplace(std::string(mac), 0).first;
        last_ = &found->second;
        lastMac_ = mac;
    }
    // At most the bound before and a span below it: the sum cannot wrap.
    *last_ += span + 1;
    return *last_ <= most_;
}

std::string refusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::unsealed:
        return "it was cut or changed on its way";
    case Refusal::notAStream:
        return "its body is no whole stream of at most " + groupedWhole(std::int64_t(kLargestBody), "en") + " bytes";
    case Refusal::notABody:
        return "its body does not read";
    case Refusal::tooManyIDs:
        return "it names more than " + groupedWhole(std::int64_t(kMostSeenIDs), "en") + " changes of one computer";
    case Refusal::tooManyHeld:
        return "with the changes held here it would name more than " + groupedWhole(std::int64_t(kMostSeenIDs), "en") +
               " changes of one computer";
    }
    return {};
}

bool mergeFits(const SyncSeen& held, const SyncSeen& incoming) {
    // Uses the fixed bound, whatever `mostIDs` the snapshot was decoded with.
    return held.eachMachineWithin(incoming, kMostSeenIDs);
}

std::uint64_t ClaimBound::mostOf(std::string_view mac, std::uint64_t incarnation) const {
    // UINT64_MAX means no limit, and the readers then skip keepBelieved. A 0 from `believed_`
    // makes them leave the entry out entirely.
    return mac == writer_ ? UINT64_MAX : believed_(mac, incarnation);
}

void keepBelieved(std::vector<std::vector<std::uint64_t>>& ranges, std::uint64_t most) {
    std::erase_if(ranges, [&](std::vector<std::uint64_t>& range) {
        // With `most` 10, [1,4] stays, [8,15] becomes [8,10] and [11,20] goes. A list that is not
        // a pair goes too, so range[1] exists below.
        if (range.size() != 2 || range[0] > most) return true;
        range[1] = std::min(range[1], most);
        return false;
    });
}

std::optional<SyncReplica> decode(std::string_view bytes, const SyncRuleBook& rules, NewestStamp* newest,
                                  Refusal* refusal, std::uint64_t mostIDs, const ClaimBound* believed) {
    const auto refuse = [&](Refusal why) -> std::optional<SyncReplica> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    // The compressed bytes may themselves contain line feeds, so the last one is the separator;
    // the hexadecimal digits after it have none. One more line feed after the digest leaves an
    // empty tail, which does not match, and the snapshot counts as unsealed.
    const std::size_t lineFeed = bytes.rfind('\n');
    if (lineFeed == std::string_view::npos) return refuse(Refusal::unsealed);
    const std::string_view sealed = bytes.substr(0, lineFeed);
    if (bytes.substr(lineFeed + 1) != SyncNotes::hexString(sha256(sealed))) return refuse(Refusal::unsealed);
    auto json = Lzfse::decode(sealed, kLargestBody);
    if (!json) return refuse(Refusal::notAStream);
    // Our own bodies read straight; a peer's in another layout, or a damaged one, the general way.
    if (auto replica = readWrittenBody(*json, rules, newest, mostIDs, believed)) return replica;
    return readBody(*json, rules, refusal, mostIDs, believed);
}

std::optional<SyncReplica> readBody(std::string& json, const SyncRuleBook& rules, Refusal* refusal,
                                    std::uint64_t mostIDs, const ClaimBound* believed) {
    const auto refuse = [&](Refusal why) -> std::optional<SyncReplica> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    JSONParser parser(JSONShape::manyValues);
    const auto root = parser.parseInPlace(json);
    if (!root || !root->isObject()) return refuse(Refusal::notABody);
    // The helpers throw Refused from any depth, and the catch below turns it into notABody. Too
    // many ids is returned directly, so it keeps its own reason.
    try {
        if (present(required(*root, "version").signedInteger()) > 1) return refuse(Refusal::notABody);
        text(required(*root, "mac")); // read, and takes no part in the replica
        std::vector<Seen> seen;
        SeenBound bound(mostIDs);
        for (auto element : arrayIn(root->member("seen")).elements()) {
            Seen entry = readSeen(element);
            const std::uint64_t most = believed ? believed->mostOf(entry.mac, entry.incarnation) : UINT64_MAX;
            // The entry was already read in full, so a malformed one refuses the body even when
            // nothing it claims is believed.
            if (most == 0) continue;
            std::erase_if(entry.ranges, [](const auto& range) { return !readable(range); });
            // Counting comes before cutting, so the claim is measured as written: with the default
            // bound, [1,20000000] is refused even where belief ends at 100.
            for (const auto& range : entry.ranges)
                if (!bound.takes(entry.mac, range[0], range[1])) return refuse(Refusal::tooManyIDs);
            if (most != UINT64_MAX) keepBelieved(entry.ranges, most);
            if (!entry.ranges.empty()) seen.push_back(std::move(entry));
        }

        SyncReplica replica(rules);
        const JSONElement entities = arrayIn(root->member("entities"));
        // The straight reader reserves by the same count, which keeps the two tables in the same
        // order. Change one and the other must follow.
        replica.entities.reserve(entities.count());
        for (auto element : entities.elements()) {
            auto [target, entity] = readEntity(element);
            replica.entities.insert_or_assign(std::move(target), std::move(entity));
        }
        addSeen(replica.seen, seen);
        return replica;
    } catch (const Refused&) {
        return refuse(Refusal::notABody);
    }
}

void addSeen(SyncSeen& seen, const std::vector<Seen>& list) {
    // The ranges of one machine's incarnation, from however many entries, become its runs at once;
    // machines come in the order they are first listed, as a form of a machine takes the ids it lists
    // first.
    std::vector<std::pair<const Seen*, std::vector<CounterRuns::Run>>> ranges;
    // Maps a machine and incarnation to its place in `ranges`. The keys are views into `list`,
    // which outlives the map.
    std::map<std::pair<std::string_view, std::uint64_t>, std::size_t> at;
    for (const Seen& entry : list) {
        // For entries A [1,3], B [5,5], A [4,6] of one incarnation, A gets place 0 and B place 1;
        // the third finds place 0 and adds its run there. `ranges` then holds A with two runs,
        // followed by B with one.
        auto [found, fresh] = at.try_emplace({entry.mac, entry.incarnation}, ranges.size());
        if (fresh) ranges.emplace_back(&entry, std::vector<CounterRuns::Run>{});
        auto& runs = ranges[found->second].second;
        // Filters again because a list may come from elsewhere than readBody, which has already
        // dropped such ranges.
        for (const auto& range : entry.ranges)
            if (readable(range)) runs.push_back({range[0], range[1]});
    }
    for (auto& [entry, runs] : ranges)
        seen.insert(MacID(entry->mac), entry->incarnation, CounterRuns::of(std::move(runs)));
}

std::map<std::string, std::int64_t> covered(const SyncSeen& seen, std::string_view mac) {
    // Runs are gathered per incarnation before measuring, since the set may hand over one
    // incarnation in several groups.
    std::map<std::uint64_t, CounterRuns> counters;
    seen.forEachGroup([&](const std::string& groupMac, std::uint64_t incarnation, const CounterRuns& runs) {
        if (groupMac == mac) counters[incarnation].insert(runs);
    });
    std::map<std::string, std::int64_t> result;
    for (const auto& [incarnation, runs] : counters)
        if (!runs.empty()) result.emplace(std::to_string(incarnation), std::int64_t(runs.unbrokenFromOne()));
    return result;
}

} // namespace roza::SyncSnapshot
