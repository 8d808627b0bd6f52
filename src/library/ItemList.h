#pragma once

// A list of items that copies in the time of a short list of pointers: every item is an immutable
// value shared by all the lists that hold it, and the list keeps its places in runs of 512 (chunks)
// that are themselves shared by the lists copied from one another. A list that changes an item
// copies that one item first, and the run holding it when another list holds that run too. So the
// manifest the read cache keeps, the copy a change works on, the journal's turn and last save, the
// search index and the grid's rows all hold one copy of a library's items, a copy of a list of
// 1,000,000 items copies a table of 2,000 plain pointers and 31 shared ones (`SharedBlocks`), and a
// change of one item copies one item, one run of 512 pointers and one block of 64 runs. Two lists that share a run hold
// the same items there: the readers that follow a change (the search index, the counts) pass over the runs two lists
// share without looking inside.
//
// It reads like a vector of items: iterating it and taking an item by place only read, and copy
// nothing, whether the list is const or not. Writing has its own names: `changing(at)` takes the
// item at a place for writing, `changing()` walks the list for writing, `writable(it)` turns a
// reading iterator into a writing one. An item taken for writing is made that list's own first (a
// copy when another list holds it too), so a list never changes what another list holds. A
// reference taken for writing must not be kept across a copy of its list, since the copy then
// shares the item it points at.

#include "base/PlaceIterator.h"
#include "base/SharedBlocks.h"
#include "library/LibraryItem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roza {

class ItemList {
public:
    using Node = std::shared_ptr<const LibraryItem>;
    // How the list keeps an item: made writable, written only while one list holds it.
    using Kept = std::shared_ptr<LibraryItem>;
    using value_type = LibraryItem;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = LibraryItem&;
    using const_reference = const LibraryItem&;

    // The places of a run: every run but the last holds exactly this many.
    static constexpr std::size_t kChunkBits = 9;
    static constexpr std::size_t kChunk = std::size_t(1) << kChunkBits;

    class iterator;
    class const_iterator : public PlaceIterator<const_iterator, const ItemList, const LibraryItem> {
    public:
        const_iterator() = default;
        // The shared item under the iterator.
        Node node() const { return owner()->node(place()); }

    private:
        friend class ItemList;
        friend PlaceIterator;
        const_iterator(const ItemList* list, std::size_t at) : PlaceIterator(list, at) {}
        static const LibraryItem& read(const ItemList& list, std::size_t at) { return list.kept(at); }
    };

    class iterator : public PlaceIterator<iterator, ItemList, LibraryItem> {
    public:
        iterator() = default;
        operator const_iterator() const { return const_iterator(owner(), place()); }
        // Swapping two places swaps their shared items; neither is copied.
        friend void iter_swap(iterator a, iterator b) { a.swapWith(b); }

    private:
        friend class ItemList;
        friend PlaceIterator;
        iterator(ItemList* list, std::size_t at) : PlaceIterator(list, at) {}
        static LibraryItem& read(ItemList& list, std::size_t at) { return list.changing(at); }
        void swapWith(const iterator& other) const { owner()->swapPlaces(place(), other.place()); }
    };

    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ItemList() = default;
    ItemList(const ItemList&) = default;
    ItemList(ItemList&& other) noexcept : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
    ItemList& operator=(const ItemList&) = default;
    ItemList& operator=(ItemList&& other) noexcept {
        chunks_ = std::move(other.chunks_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    // The items of a plain list, each made a shared value.
    ItemList(std::vector<LibraryItem> items) {
        reserve(items.size());
        for (LibraryItem& item : items) push_back(std::move(item));
    }
    ItemList(std::initializer_list<LibraryItem> items) {
        reserve(items.size());
        for (const LibraryItem& item : items) push_back(item);
    }
    template <class Iterator, class = typename std::iterator_traits<Iterator>::iterator_category>
    ItemList(Iterator first, Iterator last) {
        for (; first != last; ++first) push_back(*first);
    }
    ItemList(const_iterator first, const_iterator last) { appendPlaces(*first.owner(), first.place(), last.place()); }
    ItemList(iterator first, iterator last) { appendPlaces(*first.owner(), first.place(), last.place()); }

    // The items as a plain list (a copy of each), for callers that keep a few items of their own.
    operator std::vector<LibraryItem>() const { return toVector(); }
    std::vector<LibraryItem> toVector() const {
        std::vector<LibraryItem> out;
        out.reserve(size_);
        for (const LibraryItem& item : *this) out.push_back(item);
        return out;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const {
        return chunks_.empty() ? 0 : (chunks_.size() - 1) * kChunk + chunks_.back()->capacity();
    }
    void reserve(std::size_t count) { chunks_.reserve((count + kChunk - 1) / kChunk); }
    void shrink_to_fit() {
        if (!chunks_.empty() && chunks_.back()->size() < chunks_.back()->capacity()) ownRun(chunks_.size() - 1);
        if (!chunks_.empty()) chunks_.back()->shrink_to_fit();
        chunks_.shrink_to_fit();
    }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }

    // Reading by place never copies, through a list that is const or not.
    const LibraryItem& operator[](std::size_t at) const { return kept(at); }
    const LibraryItem& at(std::size_t at) const {
        if (at >= size_) throw std::out_of_range("ItemList::at");
        return kept(at);
    }
    const LibraryItem& front() const { return kept(0); }
    const LibraryItem& back() const { return kept(size_ - 1); }
    // The item at a place for writing: made this list's own first (a copy when another list holds it).
    LibraryItem& changing(std::size_t at) { return own(ownRun(at >> kChunkBits)[at & (kChunk - 1)]); }

    // The shared item at a place, and putting one taken from a list there, without copying it.
    Node node(std::size_t at) const { return slot(at); }
    const LibraryItem* nodeAddress(std::size_t at) const { return slot(at).get(); }
    void setNode(std::size_t at, const Node& node) {
        ownRun(at >> kChunkBits)[at & (kChunk - 1)] = std::const_pointer_cast<LibraryItem>(node);
    }
    void pushNode(Node node) { pushKept(std::const_pointer_cast<LibraryItem>(std::move(node))); }
    // Moves every item of `nodes` to the end, in their order, a run's worth at a time; `nodes` is
    // left empty.
    void appendKept(std::vector<Kept>& nodes) {
        for (std::size_t at = 0; at < nodes.size();) {
            if (chunks_.empty() || chunks_.back()->size() == kChunk) {
                auto run = std::make_shared<Run>();
                run->reserve(kChunk);
                chunks_.push_back(std::move(run));
            }
            Run& run = ownRun(chunks_.size() - 1);
            const std::size_t taken = std::min(kChunk - run.size(), nodes.size() - at);
            const auto first = nodes.begin() + std::ptrdiff_t(at);
            run.insert(run.end(), std::make_move_iterator(first),
                       std::make_move_iterator(first + std::ptrdiff_t(taken)));
            at += taken;
            size_ += taken;
        }
        nodes.clear();
    }
    // Places for `count` more items at the end, for writers that fill stretches of them from any threads: the
    // writer of the stretch [from, to) calls `room.make(from, to)` first, then writes each of its places once
    // (`room[place] = node`). `cuts` are where the stretches begin, in order, the first at 0: the runs that
    // reach over a cut are made here, the rest by the stretch that holds them, so that the writers make their
    // runs beside their reading rather than one after another before it. A place holds no item until written;
    // the room holds the list's runs, and is used before the list changes again.
    class Room {
    public:
        Kept& operator[](std::size_t place) const {
            const std::size_t at = start_ + place;
            return (*runs_[(at >> kChunkBits) - firstChunk_])[at & (kChunk - 1)];
        }
        // Makes the runs whose places in the room all lie in the stretch [from, to): those that reach over
        // either end were made with the room.
        void make(std::size_t from, std::size_t to) const {
            const std::size_t begin = start_ + from, end = start_ + to;
            for (std::size_t run = (begin + kChunk - 1) >> kChunkBits;
                 (run << kChunkBits) < end && std::min((run + 1) << kChunkBits, end_) <= end; ++run)
                fill(run);
        }

    private:
        friend class ItemList;
        void fill(std::size_t run) const {
            std::vector<Kept>& places = *runs_[run - firstChunk_];
            places.reserve(kChunk);
            places.resize(std::min(kChunk, end_ - (run << kChunkBits)));
        }
        std::vector<std::vector<Kept>*> runs_; // the runs (Run) it reaches into
        std::size_t start_ = 0, end_ = 0, firstChunk_ = 0;
    };
    Room appendRoom(std::size_t count, const std::vector<std::size_t>& cuts) {
        Room room;
        room.start_ = size_;
        room.end_ = size_ + count;
        room.firstChunk_ = size_ >> kChunkBits;
        if (count == 0) return room;
        room.runs_.reserve(((room.end_ + kChunk - 1) >> kChunkBits) - room.firstChunk_);
        for (std::size_t chunk = room.firstChunk_; chunk << kChunkBits < room.end_; ++chunk) {
            if (chunk == chunks_.size()) chunks_.push_back(std::make_shared<Run>());
            room.runs_.push_back(&ownRun(chunk));
        }
        // Each run a cut falls inside: the list's last among them, where the room begins inside it.
        for (std::size_t cut : cuts)
            if (const std::size_t at = size_ + cut; at & (kChunk - 1) && at < room.end_) room.fill(at >> kChunkBits);
        size_ = room.end_;
        return room;
    }
    // Moves every item of `parts` lists (`itemsOf(i)` the i-th), in their order, to the end, as
    // appendKept does list by list, each list left empty: `spread(parts, body)` calls body(i) once for
    // every i below `parts`, from any threads, each moving one list's items into places no other call
    // writes. A million items read in slices were moved on one thread while the others waited (some
    // 20 ms, twice that on a busy machine).
    template <class ItemsOf, class Spread> void appendKeptParts(std::size_t parts, ItemsOf&& itemsOf, Spread&& spread) {
        std::vector<std::size_t> starts(parts + 1, 0);
        for (std::size_t at = 0; at < parts; ++at) starts[at + 1] = starts[at] + itemsOf(at).size();
        if (starts[parts] == 0) return;
        const Room room = appendRoom(starts[parts], {starts.begin(), starts.end() - 1});
        spread(parts, [&](std::size_t part) {
            std::vector<Kept>& nodes = itemsOf(part);
            std::size_t at = starts[part];
            room.make(at, starts[part + 1]);
            for (Kept& node : nodes) room[at++] = std::move(node);
            std::vector<Kept>().swap(nodes);
        });
    }

    // The runs of places: how many, and whether another list holds the very same run at the same
    // place (and so the same items there). Run r covers places r * kChunk up to (r + 1) * kChunk.
    std::size_t chunkCount() const { return chunks_.size(); }
    bool sharesChunk(const ItemList& other, std::size_t chunk) const { return chunks_.sameAt(other.chunks_, chunk); }
    // The first run from `from` on that the other list does not share (the run count when none),
    // found without a look at each of the runs the two share.
    std::size_t nextUnsharedChunk(const ItemList& other, std::size_t from) const {
        return chunks_.nextDifference(other.chunks_, from);
    }
    // Visits, in order, each place below `end` whose item is not the very one the other list holds
    // there, looking only into the runs the two do not share (`end` at most the shorter list's
    // length); stops at the first place `visit` answers false for, and answers whether it went through.
    template <class Visit> bool eachChangedPlace(const ItemList& other, std::size_t end, Visit&& visit) const {
        for (std::size_t run = nextUnsharedChunk(other, 0); run < chunkCount();
             run = nextUnsharedChunk(other, run + 1)) {
            const std::size_t runEnd = std::min(end, (run + 1) * kChunk);
            for (std::size_t at = run * kChunk; at < runEnd; ++at)
                if (nodeAddress(at) != other.nodeAddress(at) && !visit(at)) return false;
        }
        return true;
    }
    // Puts in each place the very item `earlier` holds of the same id where the two are identical
    // (LibraryItem::isIdentical), and then takes `earlier`'s very run where a run holds its items in
    // its places: a list read again after another program rewrote its file holds the earlier
    // reading's items but for the ones changed, so that whatever follows the change looks at those
    // alone. `spread(count, body)` calls body(i) for every i below count, on as many threads as it
    // likes; each call writes only its own run, so the list must hold its runs alone (as a list just
    // read does) or they are copied first.
    template <class Spread> void takeIdenticalItems(const ItemList& earlier, Spread&& spread) {
        if (empty() || earlier.empty()) return;
        const std::size_t runs = chunkCount();
        for (std::size_t run = 0; run < runs; ++run) ownRun(run);
        // Which places hold the earlier list's item now.
        std::vector<std::uint8_t> taken(size(), 0);
        // The earlier list's item at `at` in place of `mine` (at `place`) where the two are identical.
        const auto take = [&](Kept& mine, std::size_t place, std::size_t at) {
            if (mine == earlier.slot(at)) {
                taken[place] = 1;
            } else if (mine->isIdentical(earlier[at])) {
                mine = earlier.slot(at);
                taken[place] = 1;
            }
        };
        // First by place, where a list rewritten by another program mostly holds its items still.
        std::vector<std::uint8_t> astray(runs, 0); // runs with a place the earlier list holds another id in
        spread(runs, [&](std::size_t run) {
            Run& mine = *chunks_[run];
            for (std::size_t p = 0, at = run * kChunk; p < mine.size(); ++p, ++at) {
                if (at >= earlier.size() || mine[p]->id != earlier[at].id)
                    astray[run] = 1;
                else
                    take(mine[p], at, at);
            }
        });
        // Then the rest by id, through a table made only when items came, went or moved.
        if (std::find(astray.begin(), astray.end(), 1) != astray.end()) {
            std::unordered_map<std::string_view, std::size_t> placeOf;
            placeOf.reserve(earlier.size());
            for (std::size_t at = 0; at < earlier.size(); ++at) placeOf.emplace(earlier[at].id, at);
            spread(runs, [&](std::size_t run) {
                if (!astray[run]) return;
                Run& mine = *chunks_[run];
                for (std::size_t p = 0, at = run * kChunk; p < mine.size(); ++p, ++at) {
                    if (at < earlier.size() && mine[p]->id == earlier[at].id) continue;
                    if (const auto found = placeOf.find(mine[p]->id); found != placeOf.end())
                        take(mine[p], at, found->second);
                }
            });
        }
        // A list just read holds its items in blocks of the slices read together (ItemBlock), each
        // alive while any of its items is: where most of a run's items are now the earlier list's, the
        // few left, the changed ones, are copied out of their blocks, so that a rewrite of a few items
        // does not keep the blocks of all the others' second reading.
        spread(runs, [&](std::size_t run) {
            Run& mine = *chunks_[run];
            const std::size_t first = run * kChunk;
            std::size_t kept = 0;
            for (std::size_t p = 0; p < mine.size(); ++p) kept += taken[first + p];
            if (kept == 0 || 2 * kept < mine.size()) return;
            for (std::size_t p = 0; p < mine.size(); ++p)
                if (!taken[first + p]) mine[p] = std::make_shared<LibraryItem>(*mine[p]);
        });
        for (std::size_t run = 0; run < runs && run < earlier.chunkCount(); ++run)
            if (!sharesChunk(earlier, run) && *chunks_[run] == *earlier.chunks_[run])
                chunks_.set(run, earlier.chunks_.shared(run));
    }

    // Whether the other list holds the very same runs in every place (a copy of this one, unchanged).
    bool sharesEveryChunk(const ItemList& other) const {
        return size_ == other.size_ && chunks_.sameEverywhere(other.chunks_);
    }

    // Iteration reads: the shared items themselves, none copied.
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The list walked for writing: every item the walk reaches becomes this list's own. A change of
    // a few items of a long list takes them by place instead.
    struct Changing {
        iterator first, last;
        iterator begin() const { return first; }
        iterator end() const { return last; }
    };
    Changing changing() { return {iterator(this, 0), iterator(this, size_)}; }
    // The place of an iterator, for writing.
    iterator writable(const_iterator at) { return iterator(this, at.place()); }

    void push_back(const LibraryItem& item) { pushKept(std::make_shared<LibraryItem>(item)); }
    void push_back(LibraryItem&& item) { pushKept(std::make_shared<LibraryItem>(std::move(item))); }
    template <class... Args> LibraryItem& emplace_back(Args&&... args) {
        pushKept(std::make_shared<LibraryItem>(LibraryItem(std::forward<Args>(args)...)));
        return changing(size_ - 1);
    }
    void pop_back() {
        ownRun(chunks_.size() - 1).pop_back();
        if (chunks_.back()->empty()) chunks_.pop_back();
        --size_;
    }
    iterator insert(const_iterator at, LibraryItem item) {
        std::vector<Kept> one{std::make_shared<LibraryItem>(std::move(item))};
        return splice(at.place(), 0, std::move(one));
    }
    iterator insert(const_iterator at, const_iterator first, const_iterator last) {
        std::vector<Kept> nodes;
        nodes.reserve(last.place() - first.place());
        for (std::size_t p = first.place(); p < last.place(); ++p) nodes.push_back(first.owner()->slot(p));
        return splice(at.place(), 0, std::move(nodes));
    }
    iterator erase(const_iterator at) { return splice(at.place(), 1, {}); }
    iterator erase(const_iterator first, const_iterator last) {
        return splice(first.place(), last.place() - first.place(), {});
    }

    // Item by item, as LibraryItem::isEqual compares them; one shared item is equal to itself, and
    // a run two lists share holds equal items.
    bool operator==(const ItemList& other) const {
        if (size_ != other.size_) return false;
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            if (chunks_[c] == other.chunks_[c]) continue;
            const std::vector<Kept>& mine = *chunks_[c];
            const std::vector<Kept>& theirs = *other.chunks_[c];
            for (std::size_t p = 0; p < mine.size(); ++p)
                if (mine[p] != theirs[p] && !mine[p]->isEqual(*theirs[p])) return false;
        }
        return true;
    }

private:
    using Run = std::vector<Kept>;

    const Kept& slot(std::size_t at) const { return (*chunks_[at >> kChunkBits])[at & (kChunk - 1)]; }
    const LibraryItem& kept(std::size_t at) const { return *slot(at); }

    // The item of a place, made this list's own first when another list shares it.
    static LibraryItem& own(Kept& node) {
        if (node.use_count() != 1) node = std::make_shared<LibraryItem>(std::as_const(*node));
        afterOtherHoldersLetGo(node);
        return *node;
    }

    // A run made this list's own first when another list shares it (a copy of its pointers).
    Run& ownRun(std::size_t chunk) {
        return chunks_.own(chunk, [](const Run& shared) {
            auto copy = std::make_shared<Run>();
            copy->reserve(kChunk);
            copy->assign(shared.begin(), shared.end());
            return copy;
        });
    }

    void pushKept(Kept node) {
        if (chunks_.empty() || chunks_.back()->size() == kChunk) {
            auto run = std::make_shared<Run>();
            run->reserve(kChunk);
            chunks_.push_back(std::move(run));
        }
        ownRun(chunks_.size() - 1).push_back(std::move(node));
        ++size_;
    }

    void appendPlaces(const ItemList& from, std::size_t first, std::size_t last) {
        reserve(size_ + (last - first));
        for (std::size_t p = first; p < last; ++p) pushKept(from.slot(p));
    }

    void swapPlaces(std::size_t a, std::size_t b) {
        Kept& first = ownRun(a >> kChunkBits)[a & (kChunk - 1)];
        Kept& second = ownRun(b >> kChunkBits)[b & (kChunk - 1)];
        first.swap(second);
    }

    // Replaces `removed` places from `at` with `added`: the runs before the one holding `at` stay
    // shared, the rest are laid out again.
    iterator splice(std::size_t at, std::size_t removed, std::vector<Kept> added) {
        const std::size_t firstRun = at >> kChunkBits;
        std::vector<Kept> tail;
        tail.reserve(size_ - firstRun * kChunk - removed + added.size());
        for (std::size_t p = firstRun * kChunk; p < at; ++p) tail.push_back(slot(p));
        for (Kept& node : added) tail.push_back(std::move(node));
        for (std::size_t p = at + removed; p < size_; ++p) tail.push_back(slot(p));
        chunks_.truncate(firstRun);
        size_ = firstRun * kChunk;
        for (Kept& node : tail) pushKept(std::move(node));
        return iterator(this, at);
    }

    // The runs, shared in blocks: a copy of a list of 1,000,000 items copies 2,000 plain pointers
    // and 31 shared ones.
    SharedBlocks<Run> chunks_;
    std::size_t size_ = 0;
};

} // namespace roza
