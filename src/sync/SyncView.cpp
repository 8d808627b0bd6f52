/*
 * Builds the plain view of a replica and the text and digest that stand for it. The replica's
 * entities are walked once, sorted by kind into id order, and stripped of the orders that decided
 * each value; boards and tags whose names match are folded into the one with the smallest id.
 * Boards, tags and groups are settled first, because the items, filled in parallel afterwards,
 * only look them up. Each item is written at the place its id has in the sorted list, so that
 * list's order is the view's. Long replicas are split into parts over the thread pool, while short
 * ones stay on the calling thread where the walk is concerned.
 */
#include "sync/SyncView.h"

#include "base/Digest.h"
#include "base/PagePrefault.h"
#include "base/ParallelParts.h"
#include "base/ThreadPool.h"
#include "records/SyncCoding.h"
#include "sync/SyncReplica.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace roza {

namespace {

using Kind = SyncTarget::Kind;

// Keeps each field's name and value and drops the order it was set with. The lambda returns a
// reference, so no temporary copy stands between the field and the result.
SyncFields withoutOrders(const SyncEntity::Fields& fields) {
    return SyncFields::mappedFrom(fields,
                                  [](const SyncEntity::Field& field) -> const SyncValue& { return field.value; });
}

// Null both for a missing name and for a value that is not text. The pointer leads into `fields`
// and lasts only as long as that entry does.
const std::string* textOf(const SyncFields& fields, std::string_view name) {
    auto found = fields.find(name);
    return found == fields.end() ? nullptr : std::get_if<std::string>(&found->second.value);
}

// Only none and the empty text count as nothing: a false flag or the number 0 is a real value,
// which another machine's value must not replace.
bool holdsSomething(const SyncValue& value) {
    if (value.isNone()) return false;
    if (auto* text = std::get_if<std::string>(&value.value)) return !text->empty();
    return true;
}

using Live = std::vector<std::pair<std::string_view, const SyncEntity*>>;

// The first eight bytes of an id as a number, zeros after a shorter id: where two ids' numbers differ,
// they order the ids as their bytes do, and the sort reads them without going to the entity.
std::uint64_t leadingBytes(std::string_view id) {
    std::uint64_t lead = 0;
    const std::size_t count = std::min<std::size_t>(id.size(), 8);
    // "ab" gives 0x6162000000000000. The cast to unsigned char keeps bytes from 0x80 up from being
    // sign-extended over the ones already placed.
    for (std::size_t i = 0; i < count; ++i) lead |= std::uint64_t{static_cast<unsigned char>(id[i])} << (56 - 8 * i);
    return lead;
}

// A long replica is walked, and its items viewed, in parts of some 16,000 over the pool.
constexpr std::size_t kEntitiesAPart = 16384;

// The made, unforgotten entities of every kind, each kind in id order, from one walk over the replica
// in parts. Once the walk has counted the live items, `beside(count)` runs alongside the ordering.
std::array<Live, 5> liveByKind(const SyncEntities& entities, const std::function<void(std::size_t)>& beside) {
    // The id and the entity point into the replica, which must stay unchanged until the view has
    // been filled from them.
    struct Keyed {
        std::uint64_t lead;
        std::string_view id;
        const SyncEntity* entity;
    };
    // Each part collects into its own lists and flags, so the walking threads share nothing they
    // write and need no lock.
    struct Part {
        std::array<std::vector<Keyed>, 5> keyed;
        std::array<bool, 5> ascii{true, true, true, true, true};
    };
    // Rounded up, and at least one part even for an empty replica: 40,000 entities make 3 parts.
    const std::size_t parts = std::max<std::size_t>(1, (entities.size() + kEntitiesAPart - 1) / kEntitiesAPart);
    std::vector<Part> walked(parts);
    const auto walk = [&](std::size_t k) {
        // One part's end is computed as the next one's start, so each place is walked exactly
        // once: 40,000 in 3 parts splits at 13,333 and 26,666.
        const std::size_t from = entities.size() * k / parts, to = entities.size() * (k + 1) / parts;
        Part& part = walked[k];
        // Room for the case where the whole part is items, so that list does not grow during the
        // walk; the other kinds grow as needed.
        part.keyed[static_cast<std::size_t>(Kind::item)].reserve(to - from);
        for (std::size_t place = from; place < to; ++place) {
            const auto& [target, entity] = entities.atPlace(place);
            if (!entity.created || entity.forgotten) continue;
            const auto kind = static_cast<std::size_t>(target.kind);
            part.keyed[kind].push_back({leadingBytes(target.id), target.id, &entity});
            // Once one id outside ASCII is found, the part's later ids of that kind need no check.
            if (part.ascii[kind] && hasNonAscii(target.id)) part.ascii[kind] = false;
        }
    };
    if (parts == 1)
        walk(0);
    else
        ThreadPool::userInitiated().parallelFor(parts, walk);
    // Counted only after every part has been walked, as `beside` sizes the view's entries by this
    // number.
    std::size_t items = 0;
    for (const Part& part : walked) items += part.keyed[static_cast<std::size_t>(Kind::item)].size();
    std::array<Live, 5> live;
    // Joins one kind's records from all parts and sorts them. A single id outside ASCII in any
    // part puts the whole kind under the canonical comparison, since leading bytes then no longer
    // tell the order.
    const auto order = [&](std::size_t kind) {
        std::size_t count = 0;
        bool ascii = true;
        // Where each part's records begin in the joined block: parts holding 3, 0 and 5 records
        // start at 0, 3 and 3, and the count ends at 8.
        std::vector<std::size_t> starts;
        for (const Part& part : walked) {
            starts.push_back(count);
            count += part.keyed[kind].size();
            ascii = ascii && part.ascii[kind];
        }
        // Every record is written below: none is cleared first. A million items' records are some 32 MB,
        // whose pages are kept from one view to the next.
        const auto giveBack = [count](Keyed* block) { Allocator::KeepsPages<Keyed>().deallocate(block, count); };
        const std::unique_ptr<Keyed[], decltype(giveBack)> entries(Allocator::KeepsPages<Keyed>().allocate(count),
                                                                   giveBack);
        // The parts' target ranges do not overlap, so they can be copied side by side.
        const auto gather = [&](std::size_t k) {
            std::copy(walked[k].keyed[kind].begin(), walked[k].keyed[kind].end(), entries.get() + starts[k]);
        };
        if (parts == 1)
            gather(0);
        else
            ThreadPool::userInitiated().parallelFor(parts, gather);
        // Ids the program makes are ASCII, whose canonical order is their byte order.
        if (ascii)
            parallelSort(entries.get(), entries.get() + count, [](const Keyed& a, const Keyed& b) {
                // The numbers settle most comparisons without touching the id's text. Equal
                // numbers mean only that the first eight bytes agree, zeros included, so the full
                // ids must then decide.
                return a.lead != b.lead ? a.lead < b.lead : a.id < b.id;
            });
        else
            parallelSort(entries.get(), entries.get() + count,
                         [](const Keyed& a, const Keyed& b) { return canonicalOrder(a.id, b.id) < 0; });
        // Sized before the parallel fill: the threads assign to their own places and must not make
        // the vector grow.
        live[kind].resize(count);
        forEachPart(count, kEntitiesAPart, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) live[kind][i] = {entries[i].id, entries[i].entity};
        });
    };
    const auto orderAll = [&] {
        for (std::size_t kind = 0; kind < live.size(); ++kind) order(kind);
    };
    // With few items the two jobs simply run in turn. With more they run at the same time, so
    // `beside` must not touch anything the ordering reads or writes.
    if (items > kEntitiesAPart) {
        ThreadPool::userInitiated().parallelFor(2, [&](std::size_t k) {
            if (k == 0)
                beside(items);
            else
                orderAll();
        });
    } else {
        beside(items);
        orderAll();
    }
    return live;
}

// The live entities of a kind that the presence rule admits, by id.
CanonicalMap<const SyncEntity*> present(const Live& live) {
    // The live list is already in id order, so the hint at the end spares a search for each
    // insertion.
    CanonicalMap<const SyncEntity*> admitted;
    for (const auto& [id, entity] : live)
        if (entity->isPresent()) admitted.emplace_hint(admitted.end(), std::string(id), entity);
    return admitted;
}

TextMap namesOf(const CanonicalMap<const SyncEntity*>& entities) {
    TextMap names;
    for (const auto& [id, entity] : entities) {
        const std::string* name = entity->text("name");
        // An entity without a name text gets the empty name, so all nameless ones share one key
        // and count as one with each other in canonicalIDs.
        names.emplace_hint(names.end(), id, name ? *name : std::string());
    }
    return names;
}

} // namespace

bool SyncView::Item::inTrash() const {
    // A missing "trash" field, or one that is not a flag, means the item is not in the trash.
    auto found = fields.find("trash");
    if (found == fields.end()) return false;
    const bool* flag = std::get_if<bool>(&found->second.value);
    return flag && *flag;
}

std::optional<std::string> SyncView::Item::fingerprint() const {
    if (const std::string* text = textOf(machine, "fingerprint")) return *text;
    return std::nullopt;
}

// The form in which names are compared: spaces and tabs go from both ends, those inside stay, and
// case is folded, so " My Work" with a tab after it gives "my work". A blank name gives an empty
// key.
std::string SyncView::nameKey(std::string_view name) {
    std::size_t from = 0, to = name.size();
    while (from < to && (name[from] == ' ' || name[from] == '\t')) ++from;
    while (to > from && (name[to - 1] == ' ' || name[to - 1] == '\t')) --to;
    return fullLowercased(name.substr(from, to - from));
}

TextMap SyncView::canonicalIDs(const TextMap& namesByID) {
    // The map walks ids in text order, so the first id of a key is its smallest.
    std::unordered_map<std::string, const std::string*> winners;
    winners.reserve(namesByID.size());
    // Holds the winner for each id in walking order, so the second walk need not compute the keys
    // again. The pointers lead to the map's own keys, which stay put because the map is not
    // changed here.
    std::vector<const std::string*> winnerOfEach;
    winnerOfEach.reserve(namesByID.size());
    for (const auto& [id, name] : namesByID) {
        // A key already there keeps its first id: with a1 named "Work" and b2 named " work", both
        // map to a1. Normalizing to NFC makes an accented letter match whether it was stored as
        // one code point or two.
        auto [found, made] = winners.try_emplace(nfc(nameKey(name)), &id);
        winnerOfEach.push_back(found->second);
    }
    TextMap canonical;
    std::size_t index = 0;
    for (const auto& [id, name] : namesByID) canonical.emplace_hint(canonical.end(), id, *winnerOfEach[index++]);
    return canonical;
}

// Merges what the machines recorded about an item. The bundle of its origin is the base, and the
// other machines only fill what is missing or empty there.
SyncFields SyncView::machineBundle(const SyncEntity& item) {
    SyncFields details;
    std::vector<const SyncEntity::Bundle*> others;
    for (const auto& [mac, bundle] : item.machine) {
        if (item.origin && canonicallyEqual(mac, *item.origin))
            details = bundle.bundle;
        else
            others.push_back(&bundle);
    }
    // Newest first, because the first machine to fill a gap keeps it: if the origin's text is
    // empty, the newer machine holds "x" and the older "y", the result is "x".
    std::sort(others.begin(), others.end(), [](const auto* a, const auto* b) { return b->order < a->order; });
    for (const auto* bundle : others) {
        for (const auto& [name, value] : bundle->bundle) {
            // A "convertError" is taken from the origin's bundle alone. Empty values are skipped
            // too, so they cannot take the place an older machine's real value could fill.
            if (name == "convertError" || !holdsSomething(value)) continue;
            auto found = details.find(name);
            if (found == details.end())
                details.emplace(name, value);
            else if (!holdsSomething(found->second))
                found->second = value;
        }
    }
    return details;
}

// Lists the later copies among items that share a fingerprint, leaving out the copy made first.
// Trashed items take no part, so a copy in the trash does not turn the remaining one into a later
// copy.
std::vector<std::string> SyncView::fingerprintGroups(const Items& items) {
    std::map<std::string, std::vector<std::pair<const SyncOrder*, const std::string*>>, CanonicalLess> groups;
    for (const auto& [id, item] : items) {
        if (item.inTrash()) continue;
        if (const std::string* print = textOf(item.machine, "fingerprint"))
            groups[*print].emplace_back(&item.created, &id);
    }
    std::vector<std::string> later;
    for (auto& [print, copies] : groups) {
        if (copies.size() < 2) continue;
        // Ids come into the comparison beside the creation orders, so that machines holding the
        // same items pick the same first copy.
        std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
            return SyncOrder::precedes(*a.first, *a.second, *b.first, *b.second);
        });
        // Starts at 1 to pass over the earliest: copies made in the order a, b, c give b and c.
        for (std::size_t i = 1; i < copies.size(); ++i) later.push_back(*copies[i].second);
    }
    // So far the ids stand grouped by fingerprint; the caller gets them in id order.
    std::sort(later.begin(), later.end(), [](const auto& a, const auto& b) { return canonicalOrder(a, b) < 0; });
    return later;
}

// Unlike fingerprintGroups, this counts trashed items as well.
std::map<std::string, std::int64_t, CanonicalLess> SyncView::fingerprintCounts(const Items& items) {
    std::map<std::string, std::int64_t, CanonicalLess> counts;
    for (const auto& [id, item] : items)
        if (const std::string* print = textOf(item.machine, "fingerprint")) ++counts[*print];
    return counts;
}

// Sorts by the number in "place", then by id, so equal places still give one fixed order. An id
// without an entry, or whose place is missing or not a number, counts as 0 and so comes before
// positive places.
bool SyncView::placeOrder(std::string_view a, std::string_view b, const FieldsByID& entries) {
    const auto place = [&](std::string_view id) {
        auto entry = entries.find(id);
        if (entry == entries.end()) return 0.0;
        auto found = entry->second.find("place");
        if (found == entry->second.end()) return 0.0;
        const double* number = std::get_if<double>(&found->second.value);
        return number ? *number : 0.0;
    };
    const double placeA = place(a), placeB = place(b);
    if (placeA != placeB) return placeA < placeB;
    return canonicalOrder(a, b) < 0;
}

std::vector<std::string> SyncView::boardOrder() const {
    std::vector<std::string> ids;
    ids.reserve(boards.size());
    for (const auto& [id, fields] : boards) ids.push_back(id);
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const std::string& a, const std::string& b) { return placeOrder(a, b, boards); });
    return ids;
}

// The marks keep values of different kinds apart: true is T, the number 1 is #1, and the text T
// stands in quotes. Without them, views holding different values could give the same digest.
std::string digestValueText(const SyncValue& value) {
    if (value.isNone()) return "-";
    if (const bool* flag = std::get_if<bool>(&value.value)) return *flag ? "T" : "F";
    if (const double* number = std::get_if<double>(&value.value)) return "#" + shortestNumberText(*number);
    std::string out = "\"";
    for (char c : std::get<std::string>(value.value)) {
        // A backslash or quote inside the text is escaped, so it cannot be taken for the closing
        // quote.
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    out += '"';
    return out;
}

std::string digestFieldText(const SyncFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += ',';
        out += name;
        out += '=';
        out += digestValueText(value);
    }
    return out;
}

// Writes one line for each entry, such as: item a1 {name="Song"} tags[red] comments{} machine{}.
// Neither an item's creation order nor `thingMade` goes in, so views that differ only there have
// the same digest.
std::string SyncView::canonicalText() const {
    std::string text;
    // Line breaks go between entries and not after the last one; an empty view gives an empty
    // text.
    const auto newLine = [&] {
        if (!text.empty()) text += '\n';
    };
    for (const auto& [id, item] : items) {
        newLine();
        text += "item ";
        text += id;
        text += " {";
        text += digestFieldText(item.fields);
        text += "} tags[";
        bool first = true;
        for (const auto& tag : item.tags) {
            if (!first) text += ',';
            first = false;
            text += tag;
        }
        text += "] comments{";
        text += digestFieldText(item.comments);
        text += "} machine{";
        text += digestFieldText(item.machine);
        text += '}';
    }
    const auto entries = [&](std::string_view word, const FieldsByID& map) {
        for (const auto& [id, fields] : map) {
            newLine();
            text += word;
            text += ' ';
            text += id;
            text += " {";
            text += digestFieldText(fields);
            text += '}';
        }
    };
    // The order of these calls is part of the text: changing it, or one of the words, changes the
    // digest of views that hold such entries.
    entries("board", boards);
    entries("group", groups);
    entries("tag", tags);
    entries("thing", things);
    return text;
}

std::string SyncView::digest() const { return hexLower(sha256(canonicalText())); }

SyncView::~SyncView() {
    // Short views are left to the members' own destructors; handing them to the pool would bring
    // little.
    if (items.size() <= kEntitiesAPart) return;
    forEachPart(items.size(), kEntitiesAPart, [&](std::size_t from, std::size_t to) {
        for (auto entry = items.begin() + std::ptrdiff_t(from); entry != items.begin() + std::ptrdiff_t(to); ++entry) {
            // Emptying the keys breaks the map's order, which is acceptable only because nothing
            // looks anything up in it again. The costly freeing happens here in parallel, and the
            // map's own destructor then meets empty entries.
            std::string().swap(entry->first);
            entry->second = Item();
        }
    });
}

SyncView SyncReplica::view() const {
    SyncView view;
    // The view's entries are made while the entities are put in order: a million items' entries are
    // some 230 MB, whose pages, where they are fresh, are faulted in on the pool (in large pages where
    // the system has them free) as they are made.
    SyncView::Items::entries_type viewed;
    const std::array<Live, 5> live = liveByKind(entities, [&](std::size_t count) {
        // Reserved first, so that the block's address is settled before its pages are faulted in,
        // and the resize below builds the entries in that same block.
        viewed.reserve(count);
        std::optional<PagePrefault> prefault;
        // The size is that of all the entries to come, though none exists yet: only the memory is
        // touched ahead of time, the entries are made by the resize.
        if (count > kEntitiesAPart)
            prefault.emplace(std::vector<PagePrefault::Range>{{viewed.data(), count * sizeof(viewed[0])}}, true);
        viewed.resize(count);
    });
    const Live& items = live[static_cast<std::size_t>(Kind::item)];

    CanonicalMap<const SyncEntity*> boards = present(live[static_cast<std::size_t>(Kind::board)]);
    if (rules.deletedBoardSave == SyncRuleBook::DeletedBoardSave::bringsBoardBack) {
        // Looks through the items for each removed board. It comes back if some item's "board"
        // names it with a later order than the removal: removed at 5 and saved at 7 returns it,
        // saved at 3 does not.
        for (const auto& [id, board] : live[static_cast<std::size_t>(Kind::board)]) {
            if (board->isPresent()) continue;
            const bool broughtBack = std::any_of(items.begin(), items.end(), [&](const auto& item) {
                auto field = item.second->fields.find("board");
                if (field == item.second->fields.end()) return false;
                const std::string* text = std::get_if<std::string>(&field->second.value.value);
                return text && canonicallyEqual(*text, id) && *board->removed < field->second.order;
            });
            // No hint here: the board may belong anywhere among those already admitted.
            if (broughtBack) boards.emplace(std::string(id), board);
        }
    }
    // Worked out after boards have been brought back, so that a returned board can win its name or
    // be folded into another.
    const TextMap boardIDs = SyncView::canonicalIDs(namesOf(boards));
    const CanonicalMap<const SyncEntity*> tags = present(live[static_cast<std::size_t>(Kind::tag)]);
    const TextMap tagIDs = SyncView::canonicalIDs(namesOf(tags));
    const CanonicalMap<const SyncEntity*> groups = present(live[static_cast<std::size_t>(Kind::group)]);

    // What an item's "board" text shows as, by the board id it holds: the board it counts as one with,
    // none for a board not there. And the name of the tag each tag id counts as one with.
    SyncFields boardShown;
    // Holds an entry for every admitted board, folded ones included, so an item naming a folded
    // board shows the winner's id.
    for (const auto& [id, canonical] : boardIDs)
        boardShown.emplace_hint(boardShown.end(), id, SyncValue::text(canonical));
    // Kept outside the loop because the field mapping returns a reference to it.
    const SyncValue noBoard = SyncValue::none();
    CanonicalFlatMap<const std::string*> tagNames;
    // The lookup cannot miss, as the winning ids come from `tags` itself. A tag whose winner has
    // no name text gets no entry, and items carrying it show nothing for it.
    for (const auto& [id, canonical] : tagIDs)
        if (const std::string* name = tags.at(canonical)->text("name")) tagNames.emplace_hint(tagNames.end(), id, name);

    // The items side by side on the pool, each in its place of the view, which is in id order. Each
    // field is copied once, the board's as the board it shows.
    forEachPart(items.size(), kEntitiesAPart, [&](std::size_t from, std::size_t to) {
        // `viewed` was sized by the count of this same list, so each item must fill its place: one
        // skipped here would leave an entry with an empty id in the view.
        for (std::size_t at = from; at < to; ++at) {
            const auto& [id, entity] = items[at];
            auto& [key, item] = viewed[at];
            key = id;
            // Read without a check, since liveByKind lets through only entities that have been
            // made.
            item.created = *entity->created;
            const auto board = entity->fields.find("board");
            const std::string* boardText =
                board == entity->fields.end() ? nullptr : std::get_if<std::string>(&board->second.value.value);
            item.fields =
                SyncFields::mappedFrom(entity->fields, [&](const SyncEntity::Field& field) -> const SyncValue& {
                    // The board field is recognized by its address, which spares comparing every
                    // field's name. A board value that is not text passes through as it is.
                    if (!boardText || &field != &board->second) return field.value;
                    const auto shown = boardShown.find(*boardText);
                    return shown == boardShown.end() ? noBoard : shown->second;
                });
            for (const auto& [tagID, adds] : entity->tagAdds) {
                // An id with no adds left is a tag the item no longer carries.
                if (adds.empty()) continue;
                // Tag ids that count as one give the same name here, and a tag that is not
                // admitted finds none and is left out.
                if (const auto name = tagNames.find(tagID); name != tagNames.end()) item.tags.insert(*name->second);
            }
            item.comments = withoutOrders(entity->comments);
            item.machine = SyncView::machineBundle(*entity);
        }
    });
    // The filled entries are taken over as already ordered, which holds because each was written
    // at its item's place in the sorted list.
    view.items = SyncView::Items::ofOrdered(std::move(viewed));
    for (const auto& [id, board] : boards) {
        // Only a board that is its own winner gets an entry; the ones folded into it live on
        // through the items that show its id.
        if (!canonicallyEqual(boardIDs.at(id), id)) continue;
        SyncFields fields = withoutOrders(board->fields);
        if (auto group = fields.find("group"); group != fields.end()) {
            const std::string* text = std::get_if<std::string>(&group->second.value);
            // A group that is not present is shown as none, so the view's boards do not point to a
            // missing one.
            if (text && !groups.contains(*text)) group->second = SyncValue::none();
        }
        view.boards.emplace_hint(view.boards.end(), id, std::move(fields));
    }
    // Groups are not folded by name: two with the same name both stay.
    for (const auto& [id, group] : groups)
        view.groups.emplace_hint(view.groups.end(), id, withoutOrders(group->fields));
    for (const auto& [id, tag] : tags)
        if (canonicallyEqual(tagIDs.at(id), id))
            view.tags.emplace_hint(view.tags.end(), id, withoutOrders(tag->fields));
    const Live& things = live[static_cast<std::size_t>(Kind::thing)];
    view.things.reserve(things.size());
    view.thingMade.reserve(things.size());
    for (const auto& [id, thing] : things) {
        // The presence check comes here rather than through present(), so both maps are filled in
        // one pass without a map between.
        if (!thing->isPresent()) continue;
        view.things.emplace_hint(view.things.end(), std::string(id), withoutOrders(thing->fields));
        // Kept under the same id because withoutOrders drops the orders, and the view's fields
        // alone would no longer tell when a thing was made.
        view.thingMade.emplace_hint(view.thingMade.end(), std::string(id), *thing->created);
    }
    return view;
}

} // namespace roza
