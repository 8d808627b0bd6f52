/*
 * Turns the difference between two manifests into a list of sync changes, plus the ids that
 * vanished without being declared. Diff::run fills in missing sides and hands a copy to a Runner,
 * which goes through boards, groups, tags and then items, and appends to the copy's result. Names
 * are matched through the id catalogues of both sides, so a rename shows as a changed field and
 * not as a removal and a creation. Items are matched by their own id. An id minted on the way is
 * remembered, and its Create is appended before the change that needs it.
 */
#include "library/JournalDiff.h"

#include "library/JournalDerivedIds.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace roza::Journal {

namespace {

using Kind = NameIds::Kind;
using IdSet = std::set<std::string, CanonicalLess>;
template <class Value> using NameIndex = std::unordered_map<std::string, Value>;

constexpr Kind kKinds[] = {Kind::board, Kind::tag, Kind::group};

// Names and ids are looked up by canonical equivalence: every map below is keyed by the composed form.
std::string keyOf(std::string_view text) { return nfc(text); }

SyncTarget::Kind targetKind(Kind kind) {
    switch (kind) {
    case Kind::board:
        return SyncTarget::Kind::board;
    case Kind::tag:
        return SyncTarget::Kind::tag;
    case Kind::group:
        return SyncTarget::Kind::group;
    }
    // Reached only by a value that is none of the three kinds.
    return SyncTarget::Kind::board;
}

std::string kindName(Kind kind) { return std::string(NameIds::rawValue(kind)); }

// A standard optional or an item's OptionalText.
template <class Optional> SyncValue optionalText(const Optional& text) {
    // A missing text and an empty one stay distinct: the first becomes none, the second a text of
    // length 0.
    return text ? SyncValue::text(std::string(*text)) : SyncValue::none();
}

// Whole numbers up to 2^53 pass through a double exactly.
SyncValue unsignedNumber(std::uint64_t value) { return SyncValue::number(static_cast<double>(value)); }

SyncValue position(std::size_t index) { return SyncValue::number(static_cast<double>(index)); }

// Gives "400,700" for the texts 400 and 700, and an empty text for an empty list.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += texts[i];
    }
    return out;
}

// Walks both sets side by side, which needs them to iterate their keys in the same order. The size
// test comes first so that the second iterator cannot run past its end.
bool fieldsEqual(const SyncFields& a, const SyncFields& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (!canonicallyEqual(i->first, j->first) || !(i->second == j->second)) return false;
    return true;
}

// Of texts or of items' tags.
template <class Texts> bool textListsEqual(const Texts& a, const Texts& b) {
    // Order counts here: the same tags in another order are unequal. The size test must come
    // first, because std::equal reads as many elements of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const auto& x, const auto& y) { return canonicallyEqual(x, y); });
}

bool valueListsEqual(const std::vector<JSONValue>& a, const std::vector<JSONValue>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.equals(y); });
}

// The catalogue of one side, indexed by composed names, plus the ids it holds.
struct CatalogueIndex {
    // One slot for each kind, reached through index(), so the enumerators of Kind must stay within
    // 0 to 2.
    NameIndex<std::string> byName[3];
    std::unordered_set<std::string> heldIds[3];
    std::unordered_set<std::string> retired;

    explicit CatalogueIndex(const NameIds::Catalogue& catalogue) {
        for (Kind kind : kKinds) {
            for (const auto& [name, id] : catalogue.ids(kind)) {
                // emplace keeps the first entry when two names compose to the same key.
                byName[index(kind)].emplace(keyOf(name), id);
                heldIds[index(kind)].insert(keyOf(id));
            }
        }
        for (const auto& entry : catalogue.retired) retired.insert(keyOf(entry.first));
    }

    static std::size_t index(Kind kind) { return static_cast<std::size_t>(kind); }

    // The pointer leads into the index's own map, which nothing changes after construction, so it
    // holds for as long as the index does.
    const std::string* find(Kind kind, std::string_view name) const {
        const auto& map = byName[index(kind)];
        auto found = map.find(keyOf(name));
        return found == map.end() ? nullptr : &found->second;
    }
};

// One side's board lists, for the board fields.
struct Side {
    const Manifest& manifest;
    // Chooses the lookup for the id of a board's group: idBefore for the old side, idAfter for the
    // new one.
    bool isBefore;
};

// Whether every member Diff::machineFields reads is the same, byte for byte, in the two items: then
// so are the fields it makes, and neither is made.
bool sameMachineMembers(const LibraryItem& a, const LibraryItem& b) {
    // Must name each member that machineFields reads. One added there but not here would go unsent
    // whenever it was the only member to change.
    return a.file == b.file && a.kind == b.kind && a.format == b.format && a.size == b.size && a.bytes == b.bytes &&
           a.width == b.width && a.height == b.height && a.hash == b.hash && a.animated == b.animated &&
           a.palette == b.palette && a.ocr == b.ocr && a.converting == b.converting &&
           a.rare().convertError == b.rare().convertError && a.rare().previewTitle == b.rare().previewTitle &&
           a.rare().previewDescription == b.rare().previewDescription && a.source == b.source && a.date == b.date &&
           a.rare().family == b.rare().family && a.rare().foundry == b.rare().foundry &&
           a.rare().weights == b.rare().weights && a.rare().styles == b.rare().styles &&
           a.rare().setId == b.rare().setId && a.rare().path == b.rare().path && a.rare().viewBox == b.rare().viewBox &&
           a.rare().stroke == b.rare().stroke && a.rare().color == b.rare().color;
}

// Does the work of one run and is used once. It needs both manifests to be set and keeps
// references to them and to the Diff, so all three must outlive it.
class Runner {
public:
    explicit Runner(Diff& diff)
        : d_(diff), before_(*diff.before), after_(*diff.after), idsBefore_(diff.idsBefore), idsAfter_(diff.idsAfter) {
        for (const Declared& entry : d_.declared) {
            // Ids declared gone are gathered up front, composed like the other keys, so that
            // items() can tell a declared loss from an unexplained one.
            if (const auto* gone = std::get_if<Declared::Gone>(&entry.change))
                for (const auto& id : gone->ids) gone_.insert(keyOf(id));
        }
    }

    void run() {
        // The order is part of the result: baseChanges numbers changes by their place in it, so
        // moving a step here changes the ids that a base gets.
        d_.minted.clear();
        names(Kind::board, before_.folders, after_.folders);
        names(Kind::group, groupNames(before_), groupNames(after_));
        names(Kind::tag, before_.tags, after_.tags);
        items();
    }

private:
    static std::vector<std::string> groupNames(const Manifest& manifest) {
        std::vector<std::string> names;
        names.reserve(manifest.boardGroups.size());
        for (const auto& group : manifest.boardGroups) names.push_back(group.name);
        return names;
    }

    // The kind is part of the key, so a board and a tag of the same name do not share a minted id.
    static std::string mintKey(Kind kind, std::string_view name) { return kindName(kind) + "\n" + std::string(name); }

    // The two empty members are the fingerprint and kind of a lost item; only the Forget in
    // items() fills them in.
    void append(SyncTarget target, SyncOp op, bool brake = false) {
        d_.out.changes.push_back(Diff::Change{std::move(target), std::move(op), brake, std::nullopt, std::nullopt});
    }

    // Reports an id that is no longer there and not declared as removed. No change is made for it;
    // the caller finds it in the result.
    void noteAbsent(const std::string& kind, const std::string& id) { d_.out.absent[kind].push_back(id); }

    // --- declared changes and id lookups ------------------------------------------------------

    std::string newNameOf(Kind kind, const std::string& name) const {
        // The first matching declaration wins and is not followed further: with A to B and B to C
        // declared, A gives B.
        for (const Declared& entry : d_.declared)
            if (const auto* renamed = std::get_if<Declared::Renamed>(&entry.change))
                if (renamed->kind == kind && canonicallyEqual(renamed->from, name)) return renamed->to;
        return name;
    }

    bool declaresRenamedFrom(Kind kind, const std::string& name) const {
        for (const Declared& entry : d_.declared)
            if (const auto* renamed = std::get_if<Declared::Renamed>(&entry.change))
                if (renamed->kind == kind && canonicallyEqual(renamed->from, name)) return true;
        return false;
    }

    bool declaresRemoved(Kind kind, const std::string& name) const {
        for (const Declared& entry : d_.declared)
            if (const auto* removed = std::get_if<Declared::Removed>(&entry.change))
                if (removed->kind == kind && canonicallyEqual(removed->name, name)) return true;
        return false;
    }

    bool declaresRestored(Kind kind, const std::string& name) const {
        for (const Declared& entry : d_.declared)
            if (const auto* restored = std::get_if<Declared::Restored>(&entry.change))
                if (restored->kind == kind && canonicallyEqual(restored->name, name)) return true;
        return false;
    }

    // The old catalogue comes first. When it lacks the name, the new catalogue is asked under the
    // declared new name. If "Trips" became "Travel" and only "Travel" has an id, b7, then "Trips"
    // is b7 as well, and names() sees one renamed board.
    std::optional<std::string> idBefore(Kind kind, const std::string& name) const {
        if (const auto* id = idsBefore_.find(kind, name)) return *id;
        if (const auto* id = idsAfter_.find(kind, newNameOf(kind, name))) return *id;
        return std::nullopt;
    }

    // Asks the new catalogue, then the ids minted earlier in this run, so a second item with the
    // same new tag reuses the id.
    std::optional<std::string> idAfter(Kind kind, const std::string& name) const {
        if (const auto* id = idsAfter_.find(kind, name)) return *id;
        auto minted = minted_.find(keyOf(mintKey(kind, name)));
        if (minted != minted_.end()) return minted->second;
        return std::nullopt;
    }

    // Gives an id for a name of the new side, minting one if neither the catalogue nor this run
    // has it. Without a mint function, or when it declines, there is no id and callers leave the
    // name out.
    std::optional<std::string> idOrMint(Kind kind, const std::string& name) {
        if (auto id = idAfter(kind, name)) return id;
        if (!d_.mint) return std::nullopt;
        auto id = d_.mint(kind, name);
        if (!id) return std::nullopt;
        // Kept twice: in d_.minted under the name as written, and in minted_ under the composed
        // form, so that another spelling of the same name finds it.
        d_.minted[mintKey(kind, name)] = *id;
        minted_[keyOf(mintKey(kind, name))] = *id;
        SyncFields fields;
        fields["name"] = SyncValue::text(name);
        // Appended before this returns, so the Create stands ahead of the change for which the id
        // was asked.
        append(SyncTarget{targetKind(kind), *id}, SyncOp{SyncOp::Create{std::move(fields)}});
        return id;
    }

    // --- boards, groups and tags --------------------------------------------------------------

    SyncFields boardFields(const std::string& name, const Side& side) const {
        const Manifest& m = side.manifest;
        SyncFields fields;
        fields["name"] = SyncValue::text(name);
        const BoardGroup* holder = nullptr;
        std::size_t place = 0;
        for (const auto& group : m.boardGroups) {
            // The first group that lists the board is its holder, and its place counts from 0: in
            // a group of A, B and C, board C has groupPlace 2. A board in no group has none.
            auto found = std::find_if(group.boards.begin(), group.boards.end(),
                                      [&](const std::string& board) { return canonicallyEqual(board, name); });
            if (found != group.boards.end()) {
                holder = &group;
                place = static_cast<std::size_t>(found - group.boards.begin());
                break;
            }
        }
        fields["groupPlace"] = holder ? position(place) : SyncValue::none();
        auto color = m.folderColors.find(name);
        fields["color"] = color != m.folderColors.end() ? SyncValue::text(color->second) : SyncValue::none();
        auto icon = m.folderIcons.find(name);
        fields["icon"] = icon != m.folderIcons.end() ? SyncValue::text(icon->second) : SyncValue::none();
        std::optional<std::string> groupId;
        // The group's name belongs to this side's manifest, so its id must come from the same
        // side; otherwise a renamed group would look like a move of its boards.
        if (holder) groupId = side.isBefore ? idBefore(Kind::group, holder->name) : idAfter(Kind::group, holder->name);
        fields["group"] = optionalText(groupId);
        return fields;
    }

    SyncFields fieldsOf(Kind kind, const std::string& name, const Side& side) const {
        // Only boards have fields beyond their name; their place in the list is handled in
        // names().
        if (kind == Kind::board) return boardFields(name, side);
        SyncFields fields;
        fields["name"] = SyncValue::text(name);
        return fields;
    }

    // Indexes the old names by id, then walks the new names. An id on both sides gives a Set for
    // each differing field, a new one a Create or Restore, and one left over a Remove or a report
    // as absent. A name without an id is passed over on either side.
    void names(Kind kind, const std::vector<std::string>& beforeNames, const std::vector<std::string>& afterNames) {
        struct Entry {
            std::string id;
            std::string name;
            std::size_t place;
        };
        // Before index: id to (name, place); a later name with the same id replaces the earlier.
        NameIndex<std::size_t> slotOf; // composed id to its entry
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < beforeNames.size(); ++i) {
            auto id = idBefore(kind, beforeNames[i]);
            if (!id) continue;
            auto [slot, fresh] = slotOf.emplace(keyOf(*id), entries.size());
            if (fresh)
                entries.push_back({*id, beforeNames[i], i});
            else
                entries[slot->second] = {*id, beforeNames[i], i};
        }

        const Side beforeSide{before_, true};
        const Side afterSide{after_, false};
        std::unordered_set<std::string> seen;
        const SyncTarget::Kind target = targetKind(kind);
        for (std::size_t j = 0; j < afterNames.size(); ++j) {
            const std::string& name = afterNames[j];
            auto id = idAfter(kind, name);
            if (!id) continue;
            // Noted for known and new ids alike; the last loop takes an old id that is not in this
            // set as vanished.
            seen.insert(keyOf(*id));
            SyncFields afterFields = fieldsOf(kind, name, afterSide);
            auto known = slotOf.find(keyOf(*id));
            if (known != slotOf.end()) {
                const Entry& was = entries[known->second];
                SyncFields beforeFields = fieldsOf(kind, was.name, beforeSide);
                for (const auto& [key, value] : afterFields) {
                    // The name is left to the canonical comparison below, so a mere change between
                    // composed and decomposed letters is not sent.
                    if (key == "name") continue;
                    auto old = beforeFields.find(key);
                    if (old == beforeFields.end() || !(old->second == value))
                        append({target, *id}, SyncOp{SyncOp::Set{key, value}});
                }
                if (!canonicallyEqual(name, was.name))
                    append({target, *id}, SyncOp{SyncOp::Set{"name", SyncValue::text(name)}});
                // Places are positions in the whole list, so one move can touch several entries:
                // A, B, C turned into C, A, B sends places 1, 2 and 0. Tags have no place.
                if (kind != Kind::tag && j != was.place)
                    append({target, *id}, SyncOp{SyncOp::Set{"place", position(j)}});
                continue;
            }
            SyncFields creation = std::move(afterFields);
            if (kind != Kind::tag) creation["place"] = position(j);
            // A declared restore brings the id back with Restore and then sets each field, its
            // name and place included, without a Create.
            if (declaresRestored(kind, name)) {
                append({target, *id}, SyncOp{SyncOp::Restore{}});
                for (const auto& [key, value] : creation) append({target, *id}, SyncOp{SyncOp::Set{key, value}});
            } else {
                append({target, *id}, SyncOp{SyncOp::Create{std::move(creation)}});
                // The id is new to the list but not to the old catalogue, where it was retired or
                // still held, so a Restore follows the Create in case the id had been removed
                // earlier.
                const std::string composed = keyOf(*id);
                if (idsBefore_.retired.count(composed) ||
                    idsBefore_.heldIds[CatalogueIndex::index(kind)].count(composed))
                    append({target, *id}, SyncOp{SyncOp::Restore{}});
            }
        }

        std::vector<const Entry*> vanished;
        // Pointers into entries hold from here on, since nothing is added to it any more.
        for (const Entry& entry : entries) vanished.push_back(&entry);
        // Entries can be out of place order: when names at places 0 and 2 share an id, the slot
        // made for place 0 holds place 2.
        std::sort(vanished.begin(), vanished.end(), [](const Entry* a, const Entry* b) { return a->place < b->place; });
        for (const Entry* entry : vanished) {
            // A renamed name keeps its id and was seen above, so it does not count as vanished.
            if (seen.count(keyOf(entry->id))) continue;
            // A declared rename whose id is still missing, as when the new name belongs to another
            // id, ends the old id just as a declared removal does.
            if (declaresRenamedFrom(kind, entry->name) || declaresRemoved(kind, entry->name))
                append({target, entry->id}, SyncOp{SyncOp::Remove{}});
            else
                noteAbsent(kindName(kind), entry->id);
        }
    }

    // --- items ---------------------------------------------------------------------------------

    void items() {
        // Walks both lists side by side while ids agree, then matches the rest by id. With 1, 2,
        // 3, 4 before and 1, 3, 4, 5 after, the walk stops at 2 against 3; then 3 and 4 are
        // compared, 5 is added and 2 is lost. A changed order alone gives no change.
        const auto& a = before_.items;
        const auto& b = after_.items;
        std::size_t i = 0;
        // One item shared by both lists is the same item: an unchanged one costs a comparison of two
        // addresses, and a run of places both lists share (ItemList::sharesChunk) none at all.
        while (i < a.size() && i < b.size()) {
            // A run can be skipped only from its first place, and only if names are untouched: a
            // changed name or id can alter the board id of an item that is itself the same.
            if (!d_.touchesNames && i % ItemList::kChunk == 0 && a.sharesChunk(b, i / ItemList::kChunk)) {
                // The last run may be short, so the step is cut to the sizes of both lists.
                i = std::min({a.size(), b.size(), i + ItemList::kChunk});
                continue;
            }
            if (&a[i] != &b[i] && !canonicallyEqual(a[i].id, b[i].id)) break;
            item(a[i], b[i]);
            ++i;
        }
        if (i == a.size() && i == b.size()) return;

        NameIndex<std::size_t> leftover; // composed id to its position in before
        // With a repeated id the last position wins, so that one is compared.
        for (std::size_t k = i; k < a.size(); ++k) leftover[keyOf(a[k].id)] = k;
        for (std::size_t k = i; k < b.size(); ++k) {
            auto found = leftover.find(keyOf(b[k].id));
            if (found != leftover.end()) {
                const LibraryItem& was = a[found->second];
                // Each id is matched once; a second new item with the same id is treated as added.
                leftover.erase(found);
                item(was, b[k]);
            } else {
                addItem(b[k]);
            }
        }
        // Every item whose id is still left is gone, each of a repeated id with its own fingerprint.
        for (std::size_t k = i; k < a.size(); ++k) {
            if (!leftover.count(keyOf(a[k].id))) continue;
            const LibraryItem& lost = a[k];
            // Only a declared loss becomes a Forget. It carries the brake mark and the fingerprint
            // and kind of the lost item; an undeclared loss is only reported.
            if (gone_.count(keyOf(lost.id))) {
                d_.out.changes.push_back(Diff::Change{SyncTarget{SyncTarget::Kind::item, lost.id},
                                                      SyncOp{SyncOp::Forget{}}, true, lost.hash, lost.kind});
            } else {
                noteAbsent("item", lost.id);
            }
        }
    }

    std::optional<std::string> tagIdAfter(const std::string& tag) { return idOrMint(Kind::tag, tag); }

    void item(const LibraryItem& a, const LibraryItem& b) {
        // An equal item is still examined when names were touched, because its board may now go by
        // another id.
        if (!d_.touchesNames && (&a == &b || a.isEqual(b))) return;
        const SyncTarget target{SyncTarget::Kind::item, b.id};
        std::optional<std::string> boardBefore = a.folder ? idBefore(Kind::board, *a.folder) : std::nullopt;
        // May append the Create of a board, which then stands before this item's own changes.
        std::optional<std::string> boardAfter = b.folder ? idOrMint(Kind::board, *b.folder) : std::nullopt;

        SyncFields was = Diff::itemFields(a, boardBefore);
        for (const auto& [key, value] : Diff::itemFields(b, boardAfter)) {
            auto old = was.find(key);
            if (old != was.end() && old->second == value) continue;
            // Only a move into the trash carries the brake mark; taking an item out does not.
            bool brake = key == "trash" && value == SyncValue::flag(true);
            append(target, SyncOp{SyncOp::Set{key, value}}, brake);
        }

        // Texts are compared first and ids looked up only if they differ. The sets of ids then
        // decide: a renamed tag keeps its id on both sides, and a new order leaves the sets alike,
        // so neither gives a change.
        if (!textListsEqual(a.tags, b.tags)) {
            IdSet beforeIds, afterIds;
            for (const std::string& tag : a.tags.texts()) {
                // The tag's own Remove speaks for a removed tag, so its items do not each send a
                // TagRemove.
                if (declaresRemoved(Kind::tag, tag)) continue;
                if (auto id = idBefore(Kind::tag, tag)) beforeIds.insert(*id);
            }
            for (const std::string& tag : b.tags.texts())
                if (auto id = tagIdAfter(tag)) afterIds.insert(*id);
            for (const auto& id : afterIds)
                if (!beforeIds.count(id)) append(target, SyncOp{SyncOp::TagAdd{id}});
            for (const auto& id : beforeIds)
                if (!afterIds.count(id)) append(target, SyncOp{SyncOp::TagRemove{id, {}}});
        }

        // A note's id comes from its content, so an edited note counts as two: a CommentAdd for
        // the new text and a CommentRemove for the old. Notes that only change places give
        // nothing.
        if (!valueListsEqual(a.notes, b.notes)) {
            auto old = commentIds(a.notes);
            auto now = commentIds(b.notes);
            std::unordered_set<std::string> oldIds, newIds;
            for (const auto& pair : old) oldIds.insert(pair.first);
            for (const auto& pair : now) newIds.insert(pair.first);
            for (const auto& [id, note] : now)
                if (!oldIds.count(id)) append(target, SyncOp{SyncOp::CommentAdd{id, commentValue(note)}});
            for (const auto& [id, note] : old)
                if (!newIds.count(id)) append(target, SyncOp{SyncOp::CommentRemove{id}});
        }

        if (sameMachineMembers(a, b)) return;
        // Machine fields travel as one set: if only the width differs, all the fields of the new
        // item are sent.
        SyncFields machine = Diff::machineFields(b);
        if (!fieldsEqual(Diff::machineFields(a), machine)) append(target, SyncOp{SyncOp::Machine{std::move(machine)}});
    }

    // The Create comes first among the item's own changes, then the machine fields, tags and notes
    // that refer to it. The board's id is fetched before that, so a minted board is created ahead
    // of the item.
    void addItem(const LibraryItem& b) {
        const SyncTarget target{SyncTarget::Kind::item, b.id};
        std::optional<std::string> board = b.folder ? idOrMint(Kind::board, *b.folder) : std::nullopt;
        append(target, SyncOp{SyncOp::Create{Diff::itemFields(b, board)}});
        append(target, SyncOp{SyncOp::Machine{Diff::machineFields(b)}});
        for (const std::string& tag : b.tags.texts())
            if (auto id = tagIdAfter(tag)) append(target, SyncOp{SyncOp::TagAdd{*id}});
        for (const auto& [id, note] : commentIds(b.notes))
            append(target, SyncOp{SyncOp::CommentAdd{id, commentValue(note)}});
    }

    Diff& d_;
    const Manifest& before_;
    const Manifest& after_;
    CatalogueIndex idsBefore_;
    CatalogueIndex idsAfter_;
    std::unordered_set<std::string> gone_;
    NameIndex<std::string> minted_; // the record's minted ids, by composed key
};

} // namespace

Diff::Result Diff::run() const {
    static const Manifest empty;
    // Runner writes its result into the Diff it is given, so a const run works on a copy, and the
    // caller's Diff can be run again.
    Diff copy = *this;
    // A missing side counts as an empty library. The static manifest outlives the run, so the
    // pointer to it stays good.
    if (!copy.before) copy.before = &empty;
    if (!copy.after) copy.after = &empty;
    Runner(copy).run();
    return std::move(copy.out);
}

// Declines each name, so names without an id are left out of the result instead of getting a new
// one.
Diff::Mint Diff::noMint() {
    return [](NameIds::Kind, const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// Each key is present for each item, with none where a value is missing, so item() compares like
// with like and a cleared value is sent as none. The board goes in as an id, so renaming a board
// does not touch its items.
SyncFields Diff::itemFields(const LibraryItem& item, const std::optional<std::string>& boardId) {
    SyncFields fields;
    fields["title"] = SyncValue::text(item.title);
    fields["starred"] = SyncValue::flag(item.starred);
    fields["trash"] = SyncValue::flag(item.deleted);
    fields["trashedAt"] = item.rare().deletedAt ? unsignedNumber(*item.rare().deletedAt) : SyncValue::none();
    fields["url"] = optionalText(item.url);
    fields["board"] = optionalText(boardId);
    fields["addedAt"] = unsignedNumber(item.addedAt);
    return fields;
}

// The fields that item() compares and sends as one set. sameMachineMembers must cover the members
// read here, so change the two together.
SyncFields Diff::machineFields(const LibraryItem& item) {
    SyncFields fields;
    fields["file"] = SyncValue::text(item.file);
    fields["kind"] = SyncValue::text(item.kind);
    fields["format"] = SyncValue::text(item.format);
    fields["size"] = SyncValue::text(item.size);
    fields["bytes"] = unsignedNumber(item.bytes);
    fields["width"] = unsignedNumber(item.width);
    fields["height"] = unsignedNumber(item.height);
    fields["fingerprint"] = optionalText(item.hash);
    fields["animated"] = SyncValue::flag(item.animated);
    fields["palette"] = SyncValue::text(joined(item.palette));
    fields["words"] = optionalText(item.ocr);
    fields["converting"] = SyncValue::flag(item.converting);
    fields["convertError"] = optionalText(item.rare().convertError);
    fields["linkTitle"] = optionalText(item.rare().previewTitle);
    fields["linkDescription"] = optionalText(item.rare().previewDescription);
    fields["source"] = SyncValue::text(item.source);
    fields["date"] = SyncValue::text(item.date);
    fields["family"] = optionalText(item.rare().family);
    fields["foundry"] = optionalText(item.rare().foundry);
    // No weights at all gives none, while an empty list gives an empty text, so the two compare as
    // different.
    fields["weights"] = item.rare().weights ? SyncValue::text(joined(*item.rare().weights)) : SyncValue::none();
    fields["styles"] = item.rare().styles ? unsignedNumber(*item.rare().styles) : SyncValue::none();
    fields["set"] = optionalText(item.rare().setId);
    fields["drawing"] = optionalText(item.rare().path);
    fields["viewBox"] = optionalText(item.rare().viewBox);
    fields["stroke"] = item.rare().stroke ? SyncValue::number(*item.rare().stroke) : SyncValue::none();
    fields["color"] = optionalText(item.rare().color);
    return fields;
}

} // namespace roza::Journal
