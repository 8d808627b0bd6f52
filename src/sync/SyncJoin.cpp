#include "sync/SyncJoin.h"

#include "intake/FilePrint.h"
#include "intake/LinkKey.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalDiff.h"
#include "platform/CloudBackup.h"
#include "sync/SyncFolderFiles.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace roza::SyncJoin {

namespace {

using KeySet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
// Fingerprints or addresses held by the items they belong to, which outlive the set.
using ViewSet = std::unordered_set<std::string_view, TextHash>;

bool isFingerprint(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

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

void addAddress(KeySet& addresses, const std::string* address) {
    if (!address) return;
    if (auto key = addressOf(*address)) addresses.insert(std::move(*key));
}

// Name key to id, for every entry with a text "name".
std::unordered_map<std::string, std::string> idsByName(const SyncView::FieldsByID& entries) {
    std::unordered_map<std::string, std::string> out;
    for (const auto& [id, fields] : entries)
        if (const std::string* name = textOf(fields, "name")) out.emplace(SyncView::nameKey(*name), id);
    return out;
}

// The fingerprints (read in place) and addresses of the synced items.
struct SyncedKeys {
    ViewSet prints;
    KeySet addresses;

    explicit SyncedKeys(const SyncView::Items& synced) {
        prints.reserve(synced.size());
        for (const auto& [id, item] : synced) {
            if (const std::string* fingerprint = textOf(item.machine, "fingerprint")) prints.insert(*fingerprint);
            // A link saved by hand carries its address as "source"; one saved by a library as "url",
            // or as the machine's "source" of a link.
            addAddress(addresses, textOf(item.fields, "source"));
            addAddress(addresses, textOf(item.fields, "url"));
            const std::string* kind = textOf(item.machine, "kind");
            if (kind && *kind == "link") addAddress(addresses, textOf(item.machine, "source"));
        }
    }
};

// For each local item, whether a synced item has its id, and that item's fingerprint: one walk of
// the synced items beside the local ids put in the same order.
std::vector<std::optional<const std::string*>> syncedOfIDs(const std::vector<LocalItem>& local,
                                                           const SyncView::Items& synced) {
    // Plain ASCII ids order by their bytes; the first eight of them, held beside each id, settle most
    // comparisons without reading the id itself.
    struct Entry {
        std::uint64_t head = 0;
        std::string_view id;
        std::size_t index = 0;
    };
    std::vector<Entry> order;
    order.reserve(local.size());
    bool ascii = true;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const std::string& id = local[i].id;
        ascii = ascii && !hasNonAscii(id);
        Entry entry{0, id, i};
        for (std::size_t k = 0; k < 8; ++k)
            entry.head = (entry.head << 8) | (k < id.size() ? static_cast<unsigned char>(id[k]) : 0u);
        order.push_back(entry);
    }
    if (ascii)
        std::sort(order.begin(), order.end(),
                  [](const Entry& a, const Entry& b) { return a.head != b.head ? a.head < b.head : a.id < b.id; });
    else
        std::sort(order.begin(), order.end(),
                  [](const Entry& a, const Entry& b) { return canonicalOrder(a.id, b.id) < 0; });
    std::vector<std::optional<const std::string*>> out(local.size());
    auto at = synced.begin();
    for (const Entry& entry : order) {
        while (at != synced.end() && canonicalOrder(at->first, entry.id) < 0) ++at;
        if (at == synced.end()) break;
        if (canonicalOrder(at->first, entry.id) == 0) out[entry.index] = textOf(at->second.machine, "fingerprint");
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
    local.tags = item.tags;
    local.starred = item.starred;
    local.inTrash = item.deleted;
    local.board = item.folder;
    if (item.hash && isFingerprint(*item.hash))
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
    std::optional<SyncedKeys> keys;

    Plan out;
    std::int64_t inTrash = 0, alreadySynced = 0, copies = 0;
    ViewSet addingPrints, addingAddresses;
    addingPrints.reserve(local.size());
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
        const auto anyIn = [&](const auto& prints, const auto& addresses) {
            return (item.fingerprint && prints.count(*item.fingerprint)) ||
                   (item.address && addresses.count(*item.address));
        };
        if (!keys) keys.emplace(synced);
        if (anyIn(keys->prints, keys->addresses)) {
            ++alreadySynced;
            continue;
        }
        if (anyIn(addingPrints, addingAddresses)) {
            ++copies;
            continue;
        }
        out.add.push_back(item);
        if (item.fingerprint) addingPrints.insert(*item.fingerprint);
        if (item.address) addingAddresses.insert(*item.address);
    }
    for (const auto& [reason, count] :
         {std::pair{kInTrash, inTrash}, std::pair{kAlreadySynced, alreadySynced}, std::pair{kCopyOfOneAdded, copies}})
        if (count > 0) out.leftOut.emplace(reason, count);
    return out;
}

KnownIDs knownIDs(const SyncEntities& entities) {
    using Kind = SyncTarget::Kind;
    return KnownIDs::of(entities, {Kind::item, Kind::board, Kind::tag});
}

std::vector<SyncChange> changes(const std::vector<LocalItem>& toAdd, const SyncView::Items& items,
                                const SyncView::FieldsByID& boards, const SyncView::FieldsByID& tags,
                                const KnownIDs& known, SyncAuthor& author, std::int64_t now, std::int64_t mono) {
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

fs::path newFolder(std::string_view name, const fs::path& parent) {
    return parent / freeFileName(CloudBackup::safeName(name), "", parent, 999);
}

} // namespace roza::SyncJoin
