#include "sync/SyncJoin.h"

#include "base/Digest.h"
#include "intake/FilePrint.h"
#include "intake/LinkKey.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalDiff.h"
#include "platform/CloudBackup.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace roza::SyncJoin {

namespace {

using KeySet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// An address that normalises to nothing is no address: it would make every such item a copy of
// the others.
std::optional<std::string> addressOf(std::string_view address) {
    std::string key = normalisedLinkKey(address);
    if (key.empty()) return std::nullopt;
    return key;
}

const std::string* textOf(const SyncFields& fields, std::string_view name) {
    const auto found = fields.find(name);
    if (found == fields.end()) return nullptr;
    return std::get_if<std::string>(&found->second.value);
}

// The texts of the fields named `names`, each a plain lower-case word, in one pass over the few
// fields an entity holds: no other text equals such a word canonically, so its bytes find it.
template <std::size_t N>
std::array<const std::string*, N> textsOf(const SyncFields& fields, const std::array<std::string_view, N>& names) {
    std::array<const std::string*, N> out{};
    for (const auto& [name, value] : fields)
        for (std::size_t k = 0; k < N; ++k)
            if (name == names[k]) out[k] = std::get_if<std::string>(&value.value);
    return out;
}

// Name key to id, for every entry with a text "name".
std::unordered_map<std::string, std::string> idsByName(const SyncView::FieldsByID& entries) {
    std::unordered_map<std::string, std::string> out;
    for (const auto& [id, fields] : entries)
        if (const std::string* name = textOf(fields, "name")) out.emplace(SyncView::nameKey(*name), id);
    return out;
}

// Fingerprints or addresses, each marked as held by the synced library or by an item being added:
// open addressing over views of texts that outlive the table, so a look-up is mostly one probe and a
// key costs no allocation (a plan of 100,000 items looks up and adds some 300,000).
class KeyMarks {
public:
    enum class Mark : std::uint8_t { none, synced, adding };

    // A key's mark, and where the key goes when it has none.
    struct Found {
        Mark mark = Mark::none;
        std::size_t place = 0;
        std::uint32_t check = 0;
    };
    Found find(std::string_view key) const {
        if (slots_.empty()) return {};
        const std::size_t hash = TextHash()(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = slots_[at];
            if (slot.mark == Mark::none) return {Mark::none, at, check(hash)};
            if (slot.check == check(hash) && slot.key == key) return {slot.mark, at, check(hash)};
        }
    }
    // Marks a key `find` found unmarked, where it found it: nothing was marked since, and the table
    // was reserved for every key, so the place is still free.
    void markFound(std::string_view key, const Found& found, Mark mark) {
        slots_[found.place] = {key, found.check, mark};
        ++used_;
    }
    // Marks the key unless it is marked already.
    void mark(std::string_view key, Mark mark) {
        if ((used_ + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(64, slots_.size() * 2));
        const std::size_t hash = TextHash()(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            Slot& slot = slots_[at];
            if (slot.mark == Mark::none) {
                slot = {key, check(hash), mark};
                ++used_;
                return;
            }
            if (slot.check == check(hash) && slot.key == key) return;
        }
    }
    void reserve(std::size_t keys) {
        if ((keys + 1) * 2 > slots_.size()) rehash(std::bit_ceil((keys + 1) * 2));
    }

private:
    // A slot keeps the hash's high half, which the place (its low bits) does not tell, to pass over
    // most other keys without reading their text.
    struct Slot {
        std::string_view key;
        std::uint32_t check = 0;
        Mark mark = Mark::none;
    };
    static std::uint32_t check(std::size_t hash) { return static_cast<std::uint32_t>(std::uint64_t(hash) >> 32); }
    std::size_t mask() const { return slots_.size() - 1; }
    void rehash(std::size_t count) {
        std::vector<Slot> old(count);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.mark != Mark::none) {
                const std::size_t hash = TextHash()(slot.key);
                for (std::size_t at = hash & mask();; at = (at + 1) & mask())
                    if (slots_[at].mark == Mark::none) {
                        slots_[at] = slot;
                        break;
                    }
            }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};
using Mark = KeyMarks::Mark;

// The fingerprints (read in place) and addresses of the synced items, marked synced; the items added
// mark theirs beside them.
struct Keys {
    KeyMarks prints, addresses;
    std::vector<std::string> syncedAddresses; // the normalised addresses the marks view

    Keys(const SyncView::Items& synced, std::size_t adding) {
        const auto addAddress = [&](const std::string* address) {
            if (!address) return;
            if (auto key = addressOf(*address)) syncedAddresses.push_back(std::move(*key));
        };
        prints.reserve(synced.size() + adding);
        for (const auto& [id, item] : synced) {
            const auto [fingerprint, kind, machineSource] = textsOf<3>(item.machine, {"fingerprint", "kind", "source"});
            if (fingerprint) prints.mark(*fingerprint, Mark::synced);
            // A link saved by hand carries its address as "source"; one saved by a library as "url",
            // or as the machine's "source" of a link.
            const auto [source, url] = textsOf<2>(item.fields, {"source", "url"});
            addAddress(source);
            addAddress(url);
            if (kind && *kind == "link") addAddress(machineSource);
        }
        addresses.reserve(syncedAddresses.size() + adding);
        for (const std::string& address : syncedAddresses) addresses.mark(address, Mark::synced);
    }
};

// For each local item, whether a synced item has its id, and that item's fingerprint: one walk of
// the synced items beside the local ids put in the same order.
std::vector<std::optional<const std::string*>> syncedOfIDs(const std::vector<LocalItem>& local,
                                                           const SyncView::Items& synced) {
    std::vector<std::string_view> ids;
    ids.reserve(local.size());
    for (const LocalItem& item : local) ids.push_back(item.id);
    std::vector<std::optional<const std::string*>> out(local.size());
    auto at = synced.begin();
    for (const std::size_t place : canonicalPlaces(ids)) {
        std::strong_ordering order = std::strong_ordering::less;
        while (at != synced.end() && (order = canonicalOrder(at->first, ids[place])) < 0) ++at;
        if (at == synced.end()) break;
        if (order == 0) out[place] = textsOf<1>(at->second.machine, {"fingerprint"})[0];
    }
    return out;
}

} // namespace

bool LocalItem::operator==(const LocalItem& other) const {
    const bool sameRecord = record == other.record || (record && other.record && *record == *other.record);
    return id == other.id && title == other.title && fingerprint == other.fingerprint && address == other.address &&
           board == other.board && tags == other.tags && starred == other.starred && inTrash == other.inTrash &&
           sameRecord;
}

LocalItem localItem(const LibraryItem& item, const std::optional<fs::path>& files) {
    LocalItem local;
    local.id = item.id;
    local.title = item.title;
    local.tags = item.tags.texts();
    local.starred = item.starred;
    local.inTrash = item.deleted;
    local.board = item.folder;
    if (item.hash && isSha256Hex(*item.hash))
        local.fingerprint = item.hash;
    else if (!item.file.empty() && files)
        local.fingerprint = sha256HexOfFileBelow(*files, item.file);
    if (item.url)
        local.address = addressOf(*item.url);
    else if (item.kind == "link")
        local.address = addressOf(item.source);
    local.record = std::make_shared<const LibraryItem>(item);
    return local;
}

Plan plan(const std::vector<LocalItem>& local, const SyncView::Items& synced) {
    const auto sameID = syncedOfIDs(local, synced);
    // Gathered only once an item is not known by its id: adding a library that is already synced
    // never needs them.
    std::optional<Keys> keys;

    std::int64_t inTrash = 0, alreadySynced = 0, copies = 0;
    std::vector<std::size_t> adding;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const LocalItem& item = local[i];
        if (item.inTrash) {
            ++inTrash;
            continue;
        }
        if (const auto same = sameID[i]) {
            const std::string* fingerprint = *same;
            if (!item.fingerprint || (fingerprint && *fingerprint == *item.fingerprint)) {
                ++alreadySynced;
                continue;
            }
        }
        if (!keys) keys.emplace(synced, local.size() - i);
        // A key is marked by the synced library or by an item added, never both: an item holding a
        // synced key is left out.
        const KeyMarks::Found print = item.fingerprint ? keys->prints.find(*item.fingerprint) : KeyMarks::Found{};
        const KeyMarks::Found address = item.address ? keys->addresses.find(*item.address) : KeyMarks::Found{};
        if (print.mark == Mark::synced || address.mark == Mark::synced) {
            ++alreadySynced;
            continue;
        }
        if (print.mark == Mark::adding || address.mark == Mark::adding) {
            ++copies;
            continue;
        }
        adding.push_back(i);
        if (item.fingerprint) keys->prints.markFound(*item.fingerprint, print, Mark::adding);
        if (item.address) keys->addresses.markFound(*item.address, address, Mark::adding);
    }
    Plan out;
    out.add.reserve(adding.size());
    for (const std::size_t i : adding) out.add.emplace_back(local[i]);
    for (const auto& [reason, count] :
         {std::pair{kInTrash, inTrash}, std::pair{kAlreadySynced, alreadySynced}, std::pair{kCopyOfOneAdded, copies}})
        if (count > 0) out.leftOut.emplace(reason, count);
    return out;
}

Plan plan(std::vector<LocalItem>&& local, const SyncView::Items& synced) {
    auto kept = std::make_shared<const std::vector<LocalItem>>(std::move(local));
    Plan out = plan(*kept, synced);
    out.kept = std::move(kept);
    return out;
}

KnownIDs knownIDs(const SyncEntities& entities) {
    using Kind = SyncTarget::Kind;
    return KnownIDs::of(entities, {Kind::item, Kind::board, Kind::tag});
}

namespace {

// Of the items of `toAdd`, held or named.
template <class Items>
std::vector<SyncChange> changesOf(const Items& toAdd, const SyncView::Items& items, const SyncView::FieldsByID& boards,
                                  const SyncView::FieldsByID& tags, const KnownIDs& known, SyncAuthor& author,
                                  std::int64_t now, std::int64_t mono) {
    using Kind = SyncTarget::Kind;
    std::unordered_map<std::string, std::string> boardIDs = idsByName(boards);
    std::unordered_map<std::string, std::string> tagIDs = idsByName(tags);
    const std::string prefix = author.mac().substr(0, 6);
    std::vector<SyncChange> out;
    KeySet madeBoards, madeTags, madeItems;

    const auto append = [&](SyncTarget target, SyncOp op) {
        out.push_back(author.make(std::move(target), std::move(op), now, mono));
    };
    // "b-" or "t-", the prefix and the number of changes so far; a number an entity of that kind
    // already uses (a board made by an earlier add, or one removed since) is skipped.
    const auto freshID = [&](std::string_view letter, const SyncView::FieldsByID& existing,
                             const std::set<std::string, CanonicalLess>& used, KeySet& made) {
        for (std::size_t n = out.size();; ++n) {
            std::string id = std::string(letter) + "-" + prefix + "-" + std::to_string(n);
            if (!existing.count(id) && !used.count(id) && !made.count(id)) {
                made.insert(id);
                return id;
            }
        }
    };
    const auto idTaken = [&](const std::string& id) {
        return items.count(id) || known.items.count(id) || madeItems.count(id);
    };
    const auto makeNamed = [&](Kind kind, const std::string& name, std::unordered_map<std::string, std::string>& ids,
                               const SyncView::FieldsByID& existing, KeySet& made) {
        const std::string key = SyncView::nameKey(name);
        if (const auto found = ids.find(key); found != ids.end()) return found->second;
        std::string id =
            kind == Kind::board ? freshID("b", existing, known.boards, made) : freshID("t", existing, known.tags, made);
        append({kind, id}, SyncOp{SyncOp::Create{SyncFields{{"name", SyncValue::text(name)}}}});
        ids.emplace(key, id);
        return id;
    };

    for (const LocalItem& item : toAdd) {
        std::optional<std::string> board;
        if (item.board && !item.board->empty())
            board = makeNamed(Kind::board, *item.board, boardIDs, boards, madeBoards);

        std::string id = item.id;
        if (idTaken(id)) {
            const std::string renamed = item.id + "-" + prefix;
            id = renamed;
            for (int n = 2; idTaken(id); ++n) id = renamed + "-" + std::to_string(n);
        }
        madeItems.insert(id);
        const SyncTarget target{Kind::item, id};

        if (item.record) {
            // What a save of this item journals, out of the Trash, with its board's synced id.
            SyncFields fields = Journal::Diff::itemFields(*item.record, board);
            fields["trash"] = SyncValue::flag(false);
            fields["trashedAt"] = SyncValue::none();
            append(target, SyncOp{SyncOp::Create{std::move(fields)}});
            SyncFields machine = Journal::Diff::machineFields(*item.record);
            machine["fingerprint"] = item.fingerprint ? SyncValue::text(*item.fingerprint) : SyncValue::none();
            append(target, SyncOp{SyncOp::Machine{std::move(machine)}});
        } else {
            SyncFields fields{{"title", SyncValue::text(item.title)},
                              {"board", board ? SyncValue::text(*board) : SyncValue::none()},
                              {"starred", SyncValue::flag(item.starred)},
                              {"trash", SyncValue::flag(false)}};
            if (item.address) fields["source"] = SyncValue::text(*item.address);
            append(target, SyncOp{SyncOp::Create{std::move(fields)}});
            if (item.fingerprint)
                append(target,
                       SyncOp{SyncOp::Machine{SyncFields{{"fingerprint", SyncValue::text(*item.fingerprint)}}}});
        }
        for (const std::string& tag : item.tags) {
            std::string tagID = makeNamed(Kind::tag, tag, tagIDs, tags, madeTags);
            append(target, SyncOp{SyncOp::TagAdd{std::move(tagID)}});
        }
        if (item.record)
            for (const auto& [commentID, note] : Journal::commentIds(item.record->notes))
                append(target, SyncOp{SyncOp::CommentAdd{commentID, Journal::commentValue(note)}});
    }
    return out;
}

} // namespace

std::vector<SyncChange> changes(const std::vector<LocalItem>& toAdd, const SyncView::Items& items,
                                const SyncView::FieldsByID& boards, const SyncView::FieldsByID& tags,
                                const KnownIDs& known, SyncAuthor& author, std::int64_t now, std::int64_t mono) {
    return changesOf(toAdd, items, boards, tags, known, author, now, mono);
}

std::vector<SyncChange> plannedChanges(const Plan& plan, const SyncView::Items& items,
                                       const SyncView::FieldsByID& boards, const SyncView::FieldsByID& tags,
                                       const KnownIDs& known, SyncAuthor& author, std::int64_t now, std::int64_t mono) {
    return changesOf(plan.add, items, boards, tags, known, author, now, mono);
}

fs::path newFolder(std::string_view name, const fs::path& parent) {
    return parent / freeFileName(CloudBackup::safeName(name), "", parent, 999);
}

} // namespace roza::SyncJoin
