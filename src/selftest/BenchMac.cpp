/*
 * Makes random edits on a bench machine and keeps, for each kind, an ordered index of live ids to
 * draw them from. A step draws its case and ids and then goes through make, which notes the edited
 * target; the next look at the index settles just the noted targets against the replica. The
 * replica's address and the sizes of its seen and entities tell whether something came in past
 * make, and then the index is dropped and built anew. The number and order of draws matter,
 * because the same generator state has to lead to the same edits whichever machine runs them.
 */
#include "selftest/BenchMac.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace roza::SelfTest {

namespace {

using Kind = SyncTarget::Kind;

// A missing id becomes the explicit none value, so the field is still written: an item moved while
// there is no board to draw gets a board of none.
SyncValue textOrNone(const std::optional<std::string>& id) { return id ? SyncValue::text(*id) : SyncValue::none(); }

} // namespace

bool BenchMac::IDOrder::operator()(const std::string& a, const std::string& b) const {
    // Two ids may be canonically equal and still differ in bytes; without the byte comparison the
    // tree would take them for one key and drop the second.
    const auto order = canonicalOrder(a, b);
    return order != 0 ? order < 0 : a < b;
}

void BenchMac::make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) {
    // Both sizes are read before the change, to be held against the index's own; read afterwards
    // they could already include this very change.
    const std::size_t seenBefore = replica().seen.size(), entitiesBefore = replica().entities.size();
    // The target takes a copy of the id, because the id itself is moved away on the next line.
    SyncTarget target{kind, id};
    makeChange(kind, std::move(id), std::move(op), t);
    // The index follows this change only when nothing else came in since it was brought up to date.
    if (!live_) return;
    const SyncReplica& now = replica();
    // With 10 change ids accounted for and 10 seen before this change, the index is kept and its
    // count moves on. Had a sync brought in 2 more, 12 would not match 10 and the index would be
    // dropped.
    if (&now == live_->replica && seenBefore == live_->seen && entitiesBefore == live_->entities) {
        // Whether the target is live is not asked here but at the next look, so edits without a
        // draw between them do no work on the trees.
        live_->touched.push_back(std::move(target));
        live_->seen = now.seen.size();
        live_->entities = now.entities.size();
    } else {
        live_.reset();
    }
}

const BenchMac::LiveIndex& BenchMac::liveIndex() const {
    const SyncReplica& now = replica();
    if (live_ && (&now != live_->replica || now.seen.size() != live_->seen || now.entities.size() != live_->entities))
        live_.reset();
    if (!live_) {
        // A new index starts with an empty touched list, so the early return below leaves nothing
        // unsettled.
        live_.emplace();
        for (const auto& [target, entity] : now.entities)
            if (entity.isLive(target.kind)) live_->byKind[std::size_t(target.kind)].insert(target.id);
        live_->replica = &now;
        live_->seen = now.seen.size();
        live_->entities = now.entities.size();
        return *live_;
    }
    // Each target is looked up as it stands now, not as one change left it. A target noted twice
    // is therefore harmless: inserting an id that is there, or erasing one that is not, leaves the
    // tree as it was.
    for (const SyncTarget& target : live_->touched) {
        // The kind's numeric value is its place in byKind, so kinds must stay numbered below the
        // array's length of 5.
        OrderedIDs& ids = live_->byKind[std::size_t(target.kind)];
        const auto found = now.entities.find(target);
        if (found != now.entities.end() && found->second.isLive(target.kind))
            ids.insert(target.id);
        else
            ids.erase(target.id);
    }
    live_->touched.clear();
    return *live_;
}

std::vector<std::string> BenchMac::liveIDs(SyncTarget::Kind kind) const {
    const OrderedIDs& ids = liveIndex().byKind[std::size_t(kind)];
    return {ids.begin(), ids.end()};
}

std::optional<std::string> BenchMac::randomLiveID(SyncTarget::Kind kind, SplitMix64& generator) const {
    const OrderedIDs& ids = liveIndex().byKind[std::size_t(kind)];
    if (ids.empty()) return std::nullopt;
    // The tree counts the nodes under each node, so the id at a place is found in logarithmic
    // time; place 3 is the fourth id in text order.
    return *ids.find_by_order(generator.below(ids.size()));
}

void randomStep(BenchMac& mac, std::int64_t t, SplitMix64& generator, IDSet& saved, IDSet& forgotten) {
    // Every case draws its ids before it makes a change, so each draw sees the library as the step found it.
    const Kind items = Kind::item, boards = Kind::board, tags = Kind::tag, things = Kind::thing, groups = Kind::group;
    const std::string name = mac.mac();
    // Read once, before any change, so both changes of a saved item carry the same number. With
    // the machine's name it forms the new ids.
    const std::string n = std::to_string(mac.madeCount());
    const auto pick = [&](Kind kind) { return mac.randomLiveID(kind, generator); };
    const auto draw = [&] { return generator.next(); };
    const auto make = [&](Kind kind, const std::string& id, SyncOp op) { mac.make(kind, id, std::move(op), t); };
    const auto set = [&](Kind kind, const std::string& id, std::string field, SyncValue value) {
        make(kind, id, {SyncOp::Set{std::move(field), std::move(value)}});
    };
    const auto create = [&](Kind kind, const std::string& id, SyncFields fields) {
        make(kind, id, {SyncOp::Create{std::move(fields)}});
    };

    // Cases 0 to 14 are named and 15 falls to the default. A pick that finds no live id ends its
    // case without a change, but the draws made before it stay spent.
    switch (draw() % 16) {
    case 0: { // save a new item
        const auto board = pick(boards);
        const std::uint64_t d = draw();
        const std::string id = name + "-item-" + n;
        SyncFields fields;
        fields["title"] = SyncValue::text("Save " + n);
        fields["board"] = textOrNone(board);
        fields["trash"] = SyncValue::flag(false);
        create(Kind::item, id, std::move(fields));
        SyncFields work;
        // One of four texts, f0 to f3, so items saved on different machines can share a
        // fingerprint; d = 10 gives f2.
        work["fingerprint"] = SyncValue::text("f" + std::to_string(d % 4));
        make(Kind::item, id, {SyncOp::Machine{std::move(work)}});
        saved.insert(id);
        break;
    }
    case 1: // retitle
        if (const auto item = pick(items)) set(Kind::item, *item, "title", SyncValue::text(name + " " + n));
        break;
    case 2: // star
        if (const auto item = pick(items)) set(Kind::item, *item, "starred", SyncValue::flag(draw() % 2 == 0));
        break;
    case 3: // move to a board
        if (const auto item = pick(items)) set(Kind::item, *item, "board", textOrNone(pick(boards)));
        break;
    case 4: // trash
        if (const auto item = pick(items)) set(Kind::item, *item, "trash", SyncValue::flag(draw() % 2 == 0));
        break;
    case 5: // tag
        if (const auto item = pick(items))
            if (const auto tag = pick(tags)) make(Kind::item, *item, {SyncOp::TagAdd{*tag}});
        break;
    case 6: // untag
        // The removal carries the add ids this machine's own replica holds for the tag, so an add
        // it has not seen yet is not among them. The tag is drawn from all live tags, whether or
        // not the item has it.
        if (const auto item = pick(items))
            if (const auto tag = pick(tags))
                make(Kind::item, *item,
                     {SyncOp::TagRemove{*tag, SyncReplica::tagAddIDs(mac.replica().entities, *item, *tag)}});
        break;
    case 7: // comment
        if (const auto item = pick(items))
            make(Kind::item, *item, {SyncOp::CommentAdd{name + "-c" + n, SyncValue::text("Note " + n)}});
        break;
    case 8: { // remove a comment
        const auto item = pick(items);
        if (!item) break;
        std::vector<std::string> keys;
        // The keys are copied out first, so the draw and the change work on a list of their own
        // and not on the replica's comments.
        if (auto found = mac.replica().entities.find({Kind::item, *item}); found != mac.replica().entities.end())
            for (const auto& [key, comment] : found->second.comments) keys.push_back(key);
        if (const auto key = randomElement(keys, generator)) make(Kind::item, *item, {SyncOp::CommentRemove{*key}});
        break;
    }
    case 9: // delete forever
        // The chance is drawn before the id, so two times in three the step ends here after that
        // single draw.
        if (draw() % 3 == 0)
            if (const auto item = pick(items)) {
                make(Kind::item, *item, {SyncOp::Forget{}});
                forgotten.insert(*item);
            }
        break;
    case 10: // a board
        if (draw() % 2 == 0) {
            static constexpr std::array<const char*, 3> names = {"Mood", "mood", "Ideas"};
            // Two statements fix the order of the two draws. Among the names, "Mood" and "mood"
            // differ only in case, so boards can meet whose names match once case is ignored.
            const std::uint64_t d2 = draw(), d3 = draw();
            SyncFields fields;
            fields["name"] = SyncValue::text(names[d2 % 3]);
            fields["place"] = SyncValue::number(double(d3 % 10));
            create(Kind::board, name + "-board-" + n, std::move(fields));
        } else if (const auto board = pick(boards)) {
            static constexpr std::array<const char*, 3> names = {"Film", "Fonts", "Mood"};
            set(Kind::board, *board, "name", SyncValue::text(names[draw() % 3]));
        }
        break;
    case 11: { // edit a board
        const auto board = pick(boards);
        if (!board) break;
        switch (draw() % 5) {
        case 0:
            make(Kind::board, *board, {SyncOp::Remove{}});
            break;
        case 1:
            set(Kind::board, *board, "group", textOrNone(pick(groups)));
            break;
        // Two of the five values lead here, so a new place is twice as likely as each other edit.
        // Places go in halves from 0 to 4.5: a draw of 7 gives 3.5, between the whole numbers new
        // boards get.
        case 2:
        case 3:
            set(Kind::board, *board, "place", SyncValue::number(double(draw() % 10) / 2));
            break;
        default:
            make(Kind::board, *board, {SyncOp::Restore{}});
        }
        break;
    }
    case 12: // tags
        if (draw() % 2 == 0) {
            SyncFields fields;
            fields["name"] = SyncValue::text(draw() % 2 == 0 ? "red" : "Blue");
            create(Kind::tag, name + "-tag-" + n, std::move(fields));
        } else if (const auto tag = pick(tags)) {
            if (draw() % 3 == 0)
                make(Kind::tag, *tag, {SyncOp::Remove{}});
            else
                set(Kind::tag, *tag, "name", SyncValue::text("green"));
        }
        break;
    case 13: // groups
        if (draw() % 2 == 0) {
            SyncFields fields;
            fields["name"] = SyncValue::text("Clients");
            create(Kind::group, name + "-group-" + n, std::move(fields));
        } else if (const auto group = pick(groups)) {
            if (draw() % 3 == 0)
                make(Kind::group, *group, {SyncOp::Remove{}});
            else
                set(Kind::group, *group, "name", SyncValue::text("Personal"));
        }
        break;
    case 14: // canvas things
        if (draw() % 3 == 0) {
            SyncFields fields;
            fields["board"] = textOrNone(pick(boards));
            fields["x"] = SyncValue::number(0);
            create(Kind::thing, name + "-thing-" + n, std::move(fields));
        } else if (const auto thing = pick(things)) {
            if (draw() % 4 == 0) {
                make(Kind::thing, *thing, {SyncOp::Remove{}});
            } else {
                // Drawn ahead of the call because C++ leaves the order in which arguments are
                // evaluated open; with both draws inside it, field and number could swap their
                // draws between builds.
                const std::uint64_t d3 = draw(), d4 = draw();
                set(Kind::thing, *thing, d3 % 2 == 0 ? "x" : "y", SyncValue::number(double(d4 % 500)));
            }
        }
        break;
    default: // machine work
        if (const auto item = pick(items)) {
            SyncFields work;
            // The texts m0 to m3 never equal the f0 to f3 given at saving, and the words hold the
            // machine's name, so a merged item shows whose work stands.
            work["fingerprint"] = SyncValue::text("m" + std::to_string(draw() % 4));
            work["words"] = SyncValue::text(name);
            make(Kind::item, *item, {SyncOp::Machine{std::move(work)}});
        }
    }
}

} // namespace roza::SelfTest
