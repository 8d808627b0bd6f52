#include "sync/SyncJoin.h"

#include "base/Digest.h"
#include "base/ParallelParts.h"
#include "base/ThreadPool.h"
#include "intake/FilePrint.h"
#include "intake/LinkKey.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalDiff.h"
#include "platform/CloudBackup.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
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

// Texts (ids, fingerprints, addresses) of local items, each with the places of the items that hold
// it, in tables by their hash's top bits: open addressing over views of texts that outlive the
// tables, each slot the hash's high half beside the text's place in its table's list, so that a
// look-up passes over other texts without reading them and the slots of a million fit in 16 MB.
// The texts are gathered in parts of the list on the pool, and the tables filled side by side; then
// the synced items' texts are looked up in them, also on the pool. `Same` says which texts are one.
template <class Same> class LocalTexts {
public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    static constexpr std::size_t kShards = 16;

    // A text with its hash and the place of the item holding it.
    struct Held {
        std::string_view text;
        std::size_t hash = 0;
        std::uint32_t owner = 0;
    };
    // A part's texts, by the table each goes to.
    struct Gathered {
        std::array<std::vector<Held>, kShards> shards;
        Gathered() = default;
        // Room for a part of `count` texts, an eighth over each table's even share.
        explicit Gathered(std::size_t count) {
            for (auto& shard : shards) shard.reserve(count / kShards + count / (8 * kShards) + 8);
        }
        void add(const Held& held) { shards[shardOf(held.hash)].push_back(held); }
    };

    // Takes in the parts' texts, part by part in their order, the items' places below `owners`.
    LocalTexts(const std::vector<Gathered>& parts, std::size_t owners) : next_(owners, kNone), shared_(owners, 0) {
        ThreadPool::userInitiated().parallelFor(kShards, [&](std::size_t shard) {
            Table& table = tables_[shard];
            std::size_t count = 0;
            for (const Gathered& part : parts) count += part.shards[shard].size();
            table.reserve(count);
            constexpr std::size_t kAhead = 16;
            for (const Gathered& part : parts) {
                const std::vector<Held>& texts = part.shards[shard];
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    if (i + kAhead < texts.size()) table.prefetch(texts[i + kAhead].hash);
                    const Held& held = texts[i];
                    const auto [entry, place] = table.find(held.text, held.hash);
                    if (!entry) {
                        table.add(held, place);
                        continue;
                    }
                    // Every holder of one text is filled in by this thread: the text's table is its own.
                    shared_[entry->owner] = shared_[held.owner] = 1;
                    next_[entry->last] = held.owner;
                    entry->last = held.owner;
                }
            }
        });
    }

    // Calls visit(place) for each item holding the text, first to last.
    template <class Visit> void forEachHolder(std::string_view text, std::size_t hash, Visit visit) const {
        const auto [entry, place] = tables_[shardOf(hash)].find(text, hash);
        if (!entry) return;
        for (std::uint32_t owner = entry->owner; owner != kNone; owner = next_[owner]) visit(owner);
    }
    // Whether another item holds the text the item at `owner` holds here.
    bool shared(std::uint32_t owner) const { return shared_[owner] != 0; }
    void prefetch(std::size_t hash) const { tables_[shardOf(hash)].prefetch(hash); }

private:
    // The top bits, which the place in a table (its low bits) does not use.
    static std::size_t shardOf(std::size_t hash) { return std::uint64_t(hash) >> 60; }

    struct Entry {
        std::string_view text;
        std::uint32_t owner = 0; // the first item holding it
        std::uint32_t last = 0;  // the last one so far
    };
    class Table {
    public:
        std::pair<Entry*, std::size_t> find(std::string_view text, std::size_t hash) const {
            const std::uint32_t check = checkOf(hash);
            for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
                const Slot& slot = slots_[at];
                if (slot.entry == 0) return {nullptr, at};
                Entry& entry = entries_[slot.entry - 1];
                if (slot.check == check && Same()(entry.text, text)) return {&entry, at};
            }
        }
        // Adds a text `find` found missing, where it found it: the table was reserved for every text.
        void add(const Held& held, std::size_t place) {
            entries_.push_back({held.text, held.owner, held.owner});
            slots_[place] = {checkOf(held.hash), static_cast<std::uint32_t>(entries_.size())};
        }
        void reserve(std::size_t count) {
            entries_.reserve(count);
            slots_.assign(std::bit_ceil((count + 1) * 2), Slot{});
        }
        void prefetch(std::size_t hash) const {
            if (!slots_.empty()) __builtin_prefetch(slots_.data() + (hash & mask()));
        }

    private:
        struct Slot {
            std::uint32_t check = 0;
            std::uint32_t entry = 0; // the text's place in entries_ plus one; 0 for an empty slot
        };
        static std::uint32_t checkOf(std::size_t hash) { return static_cast<std::uint32_t>(std::uint64_t(hash) >> 32); }
        std::size_t mask() const { return slots_.size() - 1; }

        mutable std::vector<Entry> entries_;
        std::vector<Slot> slots_ = std::vector<Slot>(2);
    };

    std::array<Table, kShards> tables_;
    std::vector<std::uint32_t> next_;  // per item, the next item holding its text here
    std::vector<std::uint8_t> shared_; // per item, whether another item holds its text here
};

// Ids are one when canonically equal, and hashed so; fingerprints and addresses by their bytes.
struct SameID {
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
    static std::size_t hash(std::string_view id) { return canonicalHash(id); }
};
struct SameBytes {
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    static std::size_t hash(std::string_view text) { return TextHash()(text); }
};

// A long list is worked on in parts of some 16,000 items over the pool; a short one where it is.
constexpr std::size_t kItemsAPart = 16384;

// The texts of items [0, count) gathered in parts on the pool for N tables: `texts(i, add)` adds
// each of item i's with add(which table, text, owner).
template <class Same, std::size_t N, class Texts>
std::array<std::vector<typename LocalTexts<Same>::Gathered>, N> gather(std::size_t count, Texts texts) {
    using Gathered = typename LocalTexts<Same>::Gathered;
    const std::size_t parts = std::max<std::size_t>(1, (count + kItemsAPart - 1) / kItemsAPart);
    std::array<std::vector<Gathered>, N> gathered;
    for (auto& each : gathered) each.resize(parts);
    ThreadPool::userInitiated().parallelFor(parts, [&](std::size_t k) {
        const std::size_t from = count * k / parts, to = count * (k + 1) / parts;
        for (auto& each : gathered) each[k] = Gathered(to - from);
        for (std::size_t i = from; i < to; ++i)
            texts(i, [&](std::size_t which, std::string_view text, std::size_t owner) {
                gathered[which][k].add({text, Same::hash(text), static_cast<std::uint32_t>(owner)});
            });
    });
    return gathered;
}

// Calls look(synced item, hashes) for the synced items on the pool, in parts, each item's texts'
// hashes (`hashes(item)`, an array of them) worked out some items ahead, with `fetch(hashes)` asking
// for the slots they look at, so that the slots come in meanwhile.
template <class Hashes, class Fetch, class Look>
void acrossSynced(const SyncView::Items& synced, Hashes hashes, Fetch fetch, Look look) {
    forEachPart(synced.size(), kItemsAPart, [&](std::size_t from, std::size_t to) {
        constexpr std::size_t kAhead = 16;
        using Hashed = decltype(hashes(*synced.begin()));
        std::array<Hashed, kAhead> ahead{};
        for (std::size_t i = from; i < to + kAhead; ++i) {
            if (i >= from + kAhead) look(synced.begin()[std::ptrdiff_t(i - kAhead)], ahead[(i - kAhead) % kAhead]);
            if (i < to) {
                ahead[i % kAhead] = hashes(synced.begin()[std::ptrdiff_t(i)]);
                fetch(ahead[i % kAhead]);
            }
        }
    });
}

// For each local item, whether a synced item has its id, and that item's fingerprint: the local ids in
// tables, each synced id looked up in them.
std::vector<std::optional<const std::string*>> syncedOfIDs(const std::vector<LocalItem>& local,
                                                           const SyncView::Items& synced) {
    std::vector<std::optional<const std::string*>> out(local.size());
    if (local.empty() || synced.empty()) return out;
    const LocalTexts<SameID> ids(
        gather<SameID, 1>(local.size(), [&](std::size_t i, auto add) { add(0, local[i].id, i); })[0], local.size());
    // Synced ids are canonically distinct, so each local item is written for by one of them alone.
    acrossSynced(
        synced, [](const auto& entry) { return std::array{SameID::hash(entry.first)}; },
        [&](const auto& hashes) { ids.prefetch(hashes[0]); },
        [&](const auto& entry, const auto& hashes) {
            ids.forEachHolder(entry.first, hashes[0], [&](std::uint32_t owner) {
                out[owner] = textsOf<1>(entry.second.machine, {"fingerprint"})[0];
            });
        });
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

    // What each item's own facts and the synced library decide, item by item on the pool: in the
    // Trash, already synced (by its id, or a key the synced library holds), or weighed against the
    // items chosen before it, which makes it chosen or a copy.
    enum class Step : std::uint8_t { inTrash, synced, weighed, copy, chosen };
    std::vector<Step> steps(local.size());
    std::atomic<bool> anyWeighed = false;
    forEachPart(local.size(), kItemsAPart, [&](std::size_t from, std::size_t to) {
        bool weighed = false;
        for (std::size_t i = from; i < to; ++i) {
            const LocalItem& item = local[i];
            Step step = Step::weighed;
            if (item.inTrash) {
                step = Step::inTrash;
            } else if (const auto same = sameID[i]) {
                const std::string* fingerprint = *same;
                if (!item.fingerprint || (fingerprint && *fingerprint == *item.fingerprint)) step = Step::synced;
            }
            steps[i] = step;
            weighed = weighed || step == Step::weighed;
        }
        if (weighed) anyWeighed = true;
    });

    // Gathered only once an item is not known by its id: adding a library that is already synced
    // never needs them.
    if (anyWeighed) {
        std::vector<std::size_t> weighed;
        for (std::size_t i = 0; i < local.size(); ++i)
            if (steps[i] == Step::weighed) weighed.push_back(i);
        const auto keys = gather<SameBytes, 2>(weighed.size(), [&](std::size_t w, auto add) {
            const LocalItem& item = local[weighed[w]];
            if (item.fingerprint) add(0, *item.fingerprint, w);
            if (item.address) add(1, *item.address, w);
        });
        const LocalTexts<SameBytes> prints(keys[0], weighed.size()), addresses(keys[1], weighed.size());
        // An item holding a fingerprint or address of a synced item is synced.
        std::vector<std::atomic<std::uint8_t>> heldBySynced(weighed.size());
        const auto synce = [&](std::uint32_t w) { heldBySynced[w].store(1, std::memory_order_relaxed); };
        acrossSynced(
            synced,
            [](const auto& entry) {
                const auto fingerprint = textsOf<1>(entry.second.machine, {"fingerprint"})[0];
                return std::array{fingerprint ? SameBytes::hash(*fingerprint) : 0};
            },
            [&](const auto& hashes) { prints.prefetch(hashes[0]); },
            [&](const auto& entry, const auto& hashes) {
                const SyncView::Item& item = entry.second;
                const auto [fingerprint, kind, machineSource] =
                    textsOf<3>(item.machine, {"fingerprint", "kind", "source"});
                if (fingerprint) prints.forEachHolder(*fingerprint, hashes[0], synce);
                // A link saved by hand carries its address as "source"; one saved by a library as
                // "url", or as the machine's "source" of a link.
                const auto addAddress = [&](const std::string* address) {
                    if (!address) return;
                    if (auto key = addressOf(*address)) addresses.forEachHolder(*key, SameBytes::hash(*key), synce);
                };
                const auto [source, url] = textsOf<2>(item.fields, {"source", "url"});
                addAddress(source);
                addAddress(url);
                if (kind && *kind == "link") addAddress(machineSource);
            });
        // An item sharing no fingerprint or address with another weighed item is chosen whatever
        // came before it; the others in order, as only the items chosen before an item count: a key
        // is held by the first item chosen with it, and an item holding a key held already is a copy.
        std::vector<std::size_t> sharing;
        for (std::size_t w = 0; w < weighed.size(); ++w) {
            const std::size_t i = weighed[w];
            const auto owner = static_cast<std::uint32_t>(w);
            if (heldBySynced[w].load(std::memory_order_relaxed))
                steps[i] = Step::synced;
            else if (prints.shared(owner) || addresses.shared(owner))
                sharing.push_back(i);
            else
                steps[i] = Step::chosen;
        }
        std::unordered_set<std::string_view> chosenPrints, chosenAddresses;
        for (const std::size_t i : sharing) {
            const LocalItem& item = local[i];
            if ((item.fingerprint && chosenPrints.contains(*item.fingerprint)) ||
                (item.address && chosenAddresses.contains(*item.address))) {
                steps[i] = Step::copy;
                continue;
            }
            steps[i] = Step::chosen;
            if (item.fingerprint) chosenPrints.insert(*item.fingerprint);
            if (item.address) chosenAddresses.insert(*item.address);
        }
    }

    std::int64_t inTrash = 0, alreadySynced = 0, copies = 0;
    Plan out;
    for (std::size_t i = 0; i < local.size(); ++i) {
        switch (steps[i]) {
        case Step::inTrash:
            ++inTrash;
            break;
        case Step::synced:
            ++alreadySynced;
            break;
        case Step::copy:
            ++copies;
            break;
        case Step::chosen:
            out.add.emplace_back(local[i]);
            break;
        case Step::weighed:
            break;
        }
    }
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
