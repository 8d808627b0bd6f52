#pragma once

// The search index of one list of items (as a rule the current library's) and the searches over it:
// `run` answers the window (scopes, filters, orders), `find` answers Ask AI and the MCP server.
// Building prepares, per item, folded byte strings of its searchable text, the colour words of its
// palette and a spelling dictionary of the library's words; an earlier index of the same library
// lends the entries of unchanged items. A built index is immutable apart from its cache of spelling
// fixes, and may be searched from several threads at once. Copies are cheap and share everything.

#include "base/SharedBlocks.h"
#include "base/Text.h"
#include "library/ItemList.h"
#include "library/LibraryFilter.h"
#include "library/LibraryItem.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace roza {

class Calendar;
class JSONValue;
class Meanings;

// Both are looked up by an item's id as it lies in the item, without a copy of it.
using ItemIdSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
// Item id to the text of its picture labels.
using ItemLabels = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// A run of a query index's entries (see `LibraryQuery::Entries`).
struct EntryRun;

class LibraryQuery {
public:
    // The colour words of a palette, as a set over the words `colourWord` gives.
    class ColourSet {
    public:
        void insert(std::string_view word);
        bool contains(std::string_view word) const;
        // Whether it holds the word of that bit (`contains` asks it of the word's bit).
        bool containsBit(int bit) const { return bit >= 0 && (bits_ & (1u << bit)); }
        bool empty() const { return bits_ == 0; }
        bool operator==(const ColourSet&) const = default;

    private:
        std::uint16_t bits_ = 0;
    };

    // The colour words of a palette in its order, four bits each (the bits `ColourSet` gives them):
    // up to fourteen in one number, more beside it.
    class Palette {
    public:
        void push(std::string_view word);
        std::size_t size() const;
        // The bit of the colour word at a place.
        int bitAt(std::size_t place) const;
        std::vector<std::string> words() const;
        bool operator==(const Palette&) const = default;

    private:
        friend struct ::roza::EntryRun;            // keeps the packed word alone where it says everything
        static constexpr std::uint64_t kMany = 15; // the count's value when the words are in `many_`
        std::uint64_t packed_ = 0;                 // the count in the low four bits, then each word's bit
        std::vector<std::uint8_t> many_;           // every word's bit, for a palette of fifteen or more
    };

    // An entry's folded tags in the item's order, packed one after the other, each after its
    // length (seven bits a byte, the last byte's top bit clear), or the first words of a text apart
    // by spaces. A tag list read from an index is a view of its run's bytes; one made from a list
    // holds its own.
    class FoldedTags {
    public:
        class const_iterator {
        public:
            using value_type = std::string_view;
            using difference_type = std::ptrdiff_t;
            const_iterator() = default;
            explicit const_iterator(std::string_view rest, std::size_t spaced = kPacked)
                : rest_(rest), spaced_(spaced) {}
            std::string_view operator*() const;
            const_iterator& operator++();
            const_iterator operator++(int) {
                const_iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const const_iterator& other) const {
                return spaced_ == other.spaced_ && (spaced_ != kPacked || rest_.data() == other.rest_.data());
            }

        private:
            std::string_view rest_;
            std::size_t spaced_ = kPacked; // the tags left of words apart by spaces; kPacked for packed ones
        };
        using iterator = const_iterator;
        using value_type = std::string_view;

        FoldedTags() = default;
        FoldedTags(std::initializer_list<std::string_view> tags);
        // The tags packed in these bytes, which outlive the view.
        static FoldedTags over(std::string_view packed);
        // The first `count` words of a text (which outlives the view), each ended by a space or the
        // text's end: the tags as an entry's rest text begins with them.
        static FoldedTags spaced(std::string_view text, std::size_t count);
        // Adds a tag to packed bytes.
        static void pack(std::string& packed, std::string_view tag);
        bool empty() const { return spaced_ == kPacked ? packed_.empty() : spaced_ == 0; }
        const_iterator begin() const { return const_iterator(packed_, spaced_); }
        const_iterator end() const {
            return spaced_ == kPacked ? const_iterator(packed_.substr(packed_.size())) : const_iterator({}, 0);
        }
        bool operator==(const std::vector<std::string>& tags) const;

    private:
        static constexpr std::size_t kPacked = std::size_t(-1);
        std::string_view packed_;
        std::size_t spaced_ = kPacked;
        std::shared_ptr<const std::string> own_;
    };

    // One item's entry, as its run keeps it: views of the run's texts and tags.
    struct Entry {
        std::int64_t made = 0; // the item's reuse hash when the entry was built
        // The folded bytes of each text, in the index's joined text.
        std::string_view title;
        std::string_view rest; // tags, board, notes, source, format, family, foundry
        std::string_view ocr;
        std::string_view seen; // the picture's labels
        FoldedTags tags;
        Palette palette; // the colour word of each palette colour
        ColourSet families;
        std::vector<std::string> paletteFamilies() const { return palette.words(); }
    };

    // Each item's first place by its id, in a flat table of places found by the id's hash (open
    // addressing), four bytes a slot beside the list whose ids they are: a map of views would keep
    // some 56 bytes an item. Found like a map's entries: `find(id)->second` or `end()`.
    class FirstPlaces {
    public:
        class Found {
        public:
            const std::pair<std::string_view, std::size_t>* operator->() const { return &pair_; }
            bool operator==(const Found& other) const {
                return found_ == other.found_ && (!found_ || pair_.second == other.pair_.second);
            }

        private:
            friend class FirstPlaces;
            std::pair<std::string_view, std::size_t> pair_;
            bool found_ = false;
        };

        FirstPlaces() = default;
        explicit FirstPlaces(ItemList items);
        Found find(std::string_view id) const;
        Found end() const { return {}; }
        bool contains(std::string_view id) const { return find(id) != end(); }
        // The place of an id the table holds (std::out_of_range otherwise).
        std::size_t at(std::string_view id) const;
        // The distinct ids.
        std::size_t size() const { return distinct_; }
        bool empty() const { return distinct_ == 0; }
        // The list the places were made from, which holds the ids.
        const ItemList& owner() const { return owner_; }

    private:
        // The slot holding the id's place, or the empty one where it would go.
        std::size_t slotOf(std::string_view id) const;

        ItemList owner_;
        std::vector<std::uint32_t> slots_; // a place plus one; 0 is an empty slot
        std::size_t distinct_ = 0;
    };

    // The entries of an index, one per item, read by place. They are kept in runs of
    // `ItemList::kChunk`, each run shared by the indices of one library that hold the same items
    // there, so that an index built after a change shares every run the change did not touch.
    class Entries {
    public:
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        Entry operator[](std::size_t at) const;
        // An entry's colour words alone, for the passes over every item that ask nothing else.
        ColourSet families(std::size_t at) const;
        Palette palette(std::size_t at) const;

    private:
        friend class LibraryQuery;
        Entries(const SharedBlocks<const EntryRun>* runs, std::size_t count) : runs_(runs), count_(count) {}
        const SharedBlocks<const EntryRun>* runs_ = nullptr;
        std::size_t count_ = 0;
    };

    // The words of the library's searchable text with how often each occurs. A dictionary extended
    // by a few changed entries is a small layer over the one it extends, which it shares: a change
    // of one item copies the words changes have added since the last full build, not the library's.
    class Spelling {
    public:
        struct Word {
            std::string bytes;
            std::uint32_t letters = 0; // bit (b & 31) for every byte b
            std::int32_t count = 0;
        };
        static constexpr std::size_t kShortest = 3;
        static constexpr std::size_t kLongest = 40;

        Spelling() = default;
        // Counts the words of the entries of items that are not deleted, in parallel slices.
        static Spelling build(const Entries& entries, const ItemList& items);
        // A dictionary to extend: `earlier`'s words, sharing what it can of it.
        static Spelling extending(const std::shared_ptr<const Spelling>& earlier);
        // Counts the word once more (adding it when new).
        void add(std::string_view word, std::int32_t times = 1);
        // Counts every word of an entry once more.
        void addWordsOf(const Entry& entry);
        // The same words and counts in one layer, when the layer over the shared one has grown large.
        void settle();

        bool contains(std::string_view word) const;
        // The words of a length with their counts, in the dictionary's own order.
        std::vector<Word> ofLength(std::size_t length) const;
        std::size_t size() const { return known_; }
        // Up to five words one or two edits from the word, nearest and commonest first, then by their bytes.
        std::vector<std::string> fixes(std::string_view word) const;

        // Calls `take` for every word of the entry's title, rest, ocr and seen texts, in order.
        template <class Take> static void eachWord(const Entry& entry, Take&& take);

    private:
        // A word as its length's list keeps it.
        struct WordView {
            std::string_view bytes;
            std::uint32_t letters = 0;
            std::int32_t count = 0;
        };
        // The words of one length: their bytes one after the other, each one's letters and count.
        // Eight bytes a word beside its bytes, where a list of `Word`s would keep forty.
        class Words {
        public:
            class const_iterator {
            public:
                const_iterator(const Words* words, std::size_t at) : words_(words), at_(at) {}
                WordView operator*() const { return (*words_)[at_]; }
                const_iterator& operator++() {
                    ++at_;
                    return *this;
                }
                bool operator==(const const_iterator& other) const { return at_ == other.at_; }

            private:
                const Words* words_;
                std::size_t at_;
            };
            std::size_t size() const { return counts_.size(); }
            WordView operator[](std::size_t k) const {
                return {std::string_view(bytes_).substr(k * length_, length_), letters_[k], counts_[k]};
            }
            std::int32_t& countAt(std::size_t k) { return counts_[k]; }
            void reserve(std::size_t words, std::size_t length);
            void push(std::string_view word, std::uint32_t letters, std::int32_t count);
            const_iterator begin() const { return {this, 0}; }
            const_iterator end() const { return {this, size()}; }

        private:
            std::string bytes_;
            std::vector<std::uint32_t> letters_;
            std::vector<std::int32_t> counts_;
            std::size_t length_ = 0;
        };

        // The slot of `where_` that holds the word, or the empty one where it would go.
        std::size_t slotOf(std::string_view word) const;
        // This layer's place of a word (as `where_` keeps it), or 0.
        std::uint32_t ownPlace(std::string_view word) const;
        // Room in `where_` for this many words in all.
        void makeRoom(std::size_t words);
        // This layer's count of a word, and the whole count of a word of the shared layer.
        std::int32_t countOf(const WordView& shared) const;

        // This layer's words. Over a shared layer, a word the shared layer holds too counts what
        // was added to it here, and a word only here counts all of it.
        Words byLength_[kLongest + 1];
        // Every word's place, found by the word's hash (open addressing, a power of two of slots):
        // its length in the low six bits, its place in its length's list above them; 0 is an empty
        // slot, no word being that short. Four bytes a slot instead of a map's copy of every word.
        std::vector<std::uint32_t> where_;
        std::shared_ptr<const Spelling> shared_; // the layer beneath, which has none beneath it
        std::size_t ownCount_ = 0;               // the words of this layer
        std::size_t known_ = 0;                  // the distinct words of both layers
    };

    // The cache of spelling fixes per asked word, shared by every copy of one index.
    class Fixes {
    public:
        std::vector<std::string> of(std::string_view word, const Spelling& spelling);
        std::size_t size();

    private:
        std::mutex lock_;
        std::unordered_map<std::string, std::vector<std::string>> known_;
    };

    // One asked word of a search.
    struct Asked {
        std::string word; // folded bytes, without the "#" of a tag word
        bool tag = false;
        std::optional<std::string> colour;
        std::vector<std::string> fixes;
        std::vector<std::string> meanings;
    };

    struct Match {
        std::size_t index = 0;
        std::int64_t total = 0;
        int matched = 0;
    };

    struct Scored {
        std::vector<Match> records;
        std::vector<int> hits; // per asked word, the candidates it matched
    };

    // What a build takes in: every word (the search), or only what the scopes, filters and orders
    // ask, which builds in a small part of the time and finds no words: a window shows a reading's
    // cards with it while the words are indexed, and a search waits for them.
    enum class Depth { words, orders };

    // An index of no items.
    LibraryQuery();
    // Builds the index. `previous` may lend entries of unchanged items and its dictionary: the runs
    // of places whose items it holds too (the very same runs of the item list) come as they are,
    // without a look inside, when the labels are the very same map; the items of the other runs
    // that are the very same items are lent their entries without working out their hashes.
    LibraryQuery(ItemList items, std::string locale, const ItemLabels& labels = {},
                 const LibraryQuery* previous = nullptr, Depth depth = Depth::words);
    // Labels held by several indices (the very same map lets a run be shared unread).
    struct SharedLabels {
        explicit SharedLabels(std::shared_ptr<const ItemLabels> labels) : map(std::move(labels)) {}
        std::shared_ptr<const ItemLabels> map;
    };
    LibraryQuery(ItemList items, std::string locale, SharedLabels labels, const LibraryQuery* previous = nullptr,
                 Depth depth = Depth::words);

    const ItemList& items() const { return data_->items; }
    // The labels the entries were made with.
    const std::shared_ptr<const ItemLabels>& labels() const { return data_->labels; }
    Entries entries() const { return Entries(&whole().runs, data_->items.size()); }
    Entry entry(std::size_t at) const;
    // Each item's first place by its id; the ids are views of items the index holds or held. Made
    // on first use, or taken from the earlier index when the change kept every id in its place.
    const FirstPlaces& firstById() const;
    const Spelling& spelling() const { return *data_->spelling; }
    const std::string& locale() const { return data_->locale; }
    // How many entries the last build made anew (not lent by the earlier index).
    std::size_t freshCount() const { return data_->fresh; }
    // Whether the build extended the earlier index's dictionary rather than building one.
    bool spellingWasExtended() const { return data_->spellingExtended; }
    // Whether the index holds the words of its items (an orders-only one finds none).
    bool findsWords() const { return data_->depth == Depth::words; }
    // Makes the newest, oldest and name orders of every item now, as a reading's work off the main
    // thread does; otherwise each is made when a search first asks for it.
    void makeOrders() const;

    // The window's search: the scope's items that pass the filter, in result order.
    ItemList run(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, const ItemIdSet& saved,
                 const ItemIdSet& hidden, const std::vector<std::string>& recent, double nowSeconds,
                 const Calendar& calendar) const;
    ItemList run(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, const ItemIdSet& saved,
                 const std::vector<std::string>& recent, double nowSeconds, const Calendar& calendar) const;
    // The same as places of the index's items, shared: a plain search (a scope other than the saved,
    // the recent or one with hidden ids, an order, nothing typed or filtered) is worked out once per
    // index, and taken over by an index built over this one after a change that kept every item's
    // traits and time (and title, for the name order).
    std::shared_ptr<const std::vector<std::uint32_t>> runPlaces(LibraryScope scope, const LibraryFilter& filter,
                                                                LibrarySort sort, const ItemIdSet& saved,
                                                                const ItemIdSet& hidden,
                                                                const std::vector<std::string>& recent,
                                                                double nowSeconds, const Calendar& calendar) const;
    // The place in a list of places of each of an index's items, plus one (0 for an item not in the
    // list): a table made once, by the first to ask; or, for a search worked out again after an edit
    // from an earlier one's places (see `runPlaces`), that earlier table read through what the
    // edits moved, which a look-up counts in the few places they took or left.
    class PlaceTable {
    public:
        PlaceTable() = default;
        // The whole table, made once (of a table of its own only).
        const std::vector<std::uint32_t>& of(const std::vector<std::uint32_t>& places, std::size_t count);
        // The place plus one of the item at `index` (0 when the list does not hold it).
        std::uint32_t at(const std::vector<std::uint32_t>& places, std::size_t count, std::size_t index);

    private:
        friend class LibraryQuery;
        // What a search worked out again moved from the earlier list: the earlier places it left
        // (sorted), the places the items it took stand at (sorted), and the place plus one (0 for
        // none) of each item the edits changed, by index.
        struct Moved {
            std::shared_ptr<PlaceTable> earlier;
            std::shared_ptr<const std::vector<std::uint32_t>> earlierPlaces;
            std::vector<std::uint32_t> left;
            std::vector<std::uint32_t> taken;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> changed;
        };
        std::once_flag made_;
        std::vector<std::uint32_t> at_;
        std::shared_ptr<const Moved> moved_;
    };
    // The table of the places of the plain search the index keeps, when these are they (else
    // none). It goes with them to the next index, and is made where they are made off the main
    // thread, so that a look-up by place in the window's list walks none of it.
    std::shared_ptr<PlaceTable> placeTableOf(const std::shared_ptr<const std::vector<std::uint32_t>>& places) const;
    // Takes over the plain search (and its table), the kept run and the orders of an index of the
    // very same items.
    void takePlainRunOf(const LibraryQuery& same) const;
    // Gives an index of the very same items, which has none yet, this one's first places by id
    // (made here first when need be), so that whoever finds ids through it does not make them again.
    void lendFirstPlacesTo(const LibraryQuery& same) const;
    // For the saved scope's `saved`: the items marked saved, read from each item's own mark. The same
    // as the set of their ids where no id is held twice (as the window's search asks it then).
    static const ItemIdSet& markedSaved();
    // The same as item indices.
    std::vector<std::size_t> runIndices(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort,
                                        const ItemIdSet& saved, const ItemIdSet& hidden,
                                        const std::vector<std::string>& recent, double nowSeconds,
                                        const Calendar& calendar) const;

    // Ask AI's and the MCP server's search: every live item (of the kind, when given) matching any
    // word, those matching more words first, then by score, newer, earlier.
    ItemList find(const std::vector<std::string>& words, const std::optional<std::string>& kind = std::nullopt) const;
    // The first `limit` of the same: only the best are sorted and taken.
    ItemList find(const std::vector<std::string>& words, const std::optional<std::string>& kind,
                  std::size_t limit) const;
    // The places of the same in `items()`: nothing copied. A caller that takes them as a set asks
    // for them in any order, and the best `limit` are put apart from the rest but not sorted.
    enum class Placed { bestFirst, anyOrder };
    std::vector<std::size_t> findPlaces(const std::vector<std::string>& words, const std::optional<std::string>& kind,
                                        std::size_t limit, Placed placed = Placed::bestFirst) const;

    // The steps of the searches.
    std::vector<std::size_t> candidates(LibraryScope scope, bool narrowing, const ItemIdSet& saved,
                                        const ItemIdSet& hidden, const std::vector<std::string>& recent) const;
    // The candidates a search of words looks at: a list of places, or every place whose traits (one
    // byte a place, the bits of `Trait` in the source) hold all of `need` and none of `refuse`, as
    // a scope of an index's traits alone gives them, listed only when a step asks for the list.
    // Either outlives the candidates.
    class Candidates {
    public:
        Candidates(const std::vector<std::size_t>& list) : listed_(&list) {}
        Candidates(const std::vector<std::uint8_t>& traits, std::uint8_t need, std::uint8_t refuse)
            : traits_(&traits), need_(need), refuse_(refuse) {}
        Candidates(const Candidates&) = delete;
        Candidates& operator=(const Candidates&) = delete;
        // The places in order, ascending where told by traits.
        const std::vector<std::size_t>& list() const;
        std::size_t size() const;
        // Whether the traits tell them, and then whether a place of these traits is one.
        bool byTraits() const { return traits_ != nullptr; }
        bool holds(std::uint8_t traits) const { return (traits & need_) == need_ && !(traits & refuse_); }
        const std::vector<std::uint8_t>& traits() const { return *traits_; }

    private:
        const std::vector<std::size_t>* listed_ = nullptr;
        const std::vector<std::uint8_t>* traits_ = nullptr;
        std::uint8_t need_ = 0, refuse_ = 0;
        mutable std::optional<std::vector<std::size_t>> made_;
        mutable std::optional<std::size_t> count_;
    };
    // What a search takes of the match records: every candidate that matches any word, or only
    // those that match the most words (every word, or failing any, all but one), which the records
    // may then be limited to.
    enum class Wanted { anyWord, mostWords };
    // Match records of the candidates for the words, widened by fixes and meanings, ascending by
    // index; and the number of asked words; with `hits`, how many candidates each asked word
    // matched before any was widened (none is when each word that `widens` matched more than nine).
    // Where the most words are wanted, a count may be found among the candidates another word
    // matched alone, and so be fewer than all: it is then more than nine.
    std::pair<std::vector<Match>, std::size_t> askWords(const Candidates& candidates,
                                                        const std::vector<std::string>& words, Wanted wanted,
                                                        std::vector<int>* hits = nullptr) const;
    // The asked words as a search reads them, before fixes and meanings widen them.
    static std::vector<Asked> askedOf(const std::vector<std::string>& words);
    // Whether a search widens an asked word by fixes or meanings when it matches so many candidates.
    static bool widens(const Asked& asked, int hits) { return !asked.tag && !asked.colour && hits <= 9; }
    // Field scores of a needle for every entry, kept for the length of one search.
    using FieldScores = std::unordered_map<std::string, std::vector<std::uint8_t>>;
    Scored scoreAll(const std::vector<std::size_t>& candidates, const std::vector<Asked>& asked,
                    FieldScores* scanned = nullptr) const;
    // The records a search of most of the library wants, led by one of its plain words: the
    // candidates whose texts hold it, found in one pass over the text, each then looked at for the
    // other words. Nothing when that does not tell the search's records (a word would be widened,
    // no candidate matches every word where the most are wanted, the candidates are few or a list
    // not ascending), and the search scores every candidate.
    std::optional<Scored> scoreLed(const Candidates& candidates, const std::vector<Asked>& asked, Wanted wanted) const;
    // The candidates matching every word (or, failing any, all but one), and the scores by item index.
    std::pair<std::vector<std::size_t>, std::vector<std::int64_t>>
    matchWords(const std::vector<std::size_t>& candidates, const std::vector<std::string>& words) const;
    static std::int64_t score(const Entry& entry, const Asked& asked);

    // Orders.
    std::vector<std::size_t> colourRank(const std::vector<std::size_t>& list, std::string_view colour) const;
    double colourCloseness(std::size_t index, std::string_view colour) const;
    // How close a palette comes to the colour word of that bit (`ColourSet`'s bits).
    static double paletteCloseness(const Palette& palette, int colourBit);
    // Sorted ascending by the three-way comparison (negative, zero, positive); ties keep their order.
    template <class Compare>
    static std::vector<std::size_t> stableSorted(std::vector<std::size_t> list, Compare compare);

    // The reuse hash of an item with its label text.
    static std::int64_t madeHash(const LibraryItem& item, std::string_view labels);
    // The text of one note: a text, or the "text" member of an object when that member is truthy.
    static std::string noteText(const JSONValue& note);
    // The folded form of a text: folded (lower case, no accents, no width forms) UTF-8 bytes.
    static std::string folded(std::string_view text);
    // Uses another source of words near in meaning than the process's one (for checks).
    void useMeanings(Meanings* meanings) { meanings_ = meanings; }

private:
    // One order of every item: the items in it, and each item's place in it. Ties keep the items'
    // own order, so the items of an ascending list come out in that order as a stable sort of the
    // list by the same comparison would put them. An order that is the list's own, or the list
    // backwards, keeps neither: most lists stand in the order of their times, and the newest and
    // oldest orders of a million items held 16 MB to say so.
    class Order {
    public:
        enum class Form : std::uint8_t { listed, same, backwards };
        Order() = default;
        explicit Order(std::vector<std::uint32_t> items);
        // The list's own order of `count` items, or that turned round (`form` is not `listed`).
        Order(std::size_t count, Form form) : form_(form), count_(count) {}
        std::size_t size() const { return count_; }
        Form form() const { return form_; }
        // The item at a place of the order, and an item's place in it.
        std::uint32_t itemAt(std::size_t place) const {
            return form_ == Form::listed ? items_[place]
                   : form_ == Form::same ? std::uint32_t(place)
                                         : std::uint32_t(count_ - 1 - place);
        }
        std::uint32_t placeOf(std::size_t item) const {
            return form_ == Form::listed ? place_[item]
                   : form_ == Form::same ? std::uint32_t(item)
                                         : std::uint32_t(count_ - 1 - item);
        }
        // The items in the order.
        std::vector<std::uint32_t> items() const;

    private:
        Form form_ = Form::same;
        std::size_t count_ = 0;
        std::vector<std::uint32_t> items_; // only for a listed order
        std::vector<std::uint32_t> place_;
    };
    // One order of every item, made once by the first search that asks for it. Indices of the very
    // same times (or titles) hold the one slot: a search of one that asks while another makes it
    // waits for that order rather than making it beside it (at launch, the reading that follows the
    // first one made the name order of a million titles a second time, and held its keys, at once).
    struct OrderSlot {
        std::mutex lock;
        std::condition_variable madeOne;
        bool making = false;
        std::shared_ptr<const Order> order;
        // The order when it is made.
        std::shared_ptr<const Order> made() {
            std::lock_guard guard(lock);
            return order;
        }
        // Whether it is made or being made.
        bool asked() {
            std::lock_guard guard(lock);
            return making || order;
        }
    };

    // The last search of an index that an edit's index may work out again from it (see
    // `runPlaces`), kept beside the index it was worked out over.
    struct KeptRun;
    // What a search told of itself, for a kept run.
    struct RunTold;

    struct Data {
        ItemList items;
        // The entries in runs of `ItemList::kChunk` places (see `Entries`), shared in blocks: an
        // index built after a change copies the earlier one's and builds the runs it touched.
        SharedBlocks<const EntryRun> runs;
        // The labels the entries were made with: the same map lets a run be shared unread.
        std::shared_ptr<const ItemLabels> labels;
        // Per item, what the scopes ask of it (the bits of `Trait` in the source), and `addedAt`
        // as the orders compare it: shared with the earlier index while a change keeps them.
        std::shared_ptr<const std::vector<std::uint8_t>> traitsShared;
        std::shared_ptr<const std::vector<double>> addedShared;
        const std::vector<std::uint8_t>& traits() const { return *traitsShared; }
        const std::vector<double>& added() const { return *addedShared; }
        // The places of the last plain search (a scope and an order, nothing typed or filtered): the
        // next index takes them over while the change kept the traits and times they follow.
        struct PlainRun {
            LibraryScope scope = LibraryScope::all;
            LibrarySort sort = LibrarySort::newest;
            std::shared_ptr<const std::vector<std::uint32_t>> places;
            std::shared_ptr<PlaceTable> table;
        };
        mutable std::mutex plainLock;
        mutable std::optional<PlainRun> plain;
        // The last search that an index after an edit works out again from its places, the edit's
        // items alone looked at (under the same lock; taken over from the earlier index).
        mutable std::shared_ptr<const KeptRun> kept;
        // The first places by id, made on first use under the lock (or shared with the earlier
        // index), and how many places changed their items since they were made.
        mutable std::mutex idsLock;
        mutable std::shared_ptr<const FirstPlaces> ids;
        std::size_t idsChanged = 0;
        // The orders of every item, each made on first use (or lent by an earlier index of the same
        // times or titles), once per index, then read by every search: newest and oldest first by
        // `added`, and by title as the locale collates titles. The slots are set as the index is
        // made and never replaced after.
        std::shared_ptr<OrderSlot> newest = std::make_shared<OrderSlot>();
        std::shared_ptr<OrderSlot> oldest = std::make_shared<OrderSlot>();
        std::shared_ptr<OrderSlot> name = std::make_shared<OrderSlot>();
        std::shared_ptr<const Spelling> spelling;
        std::string locale;
        std::size_t fresh = 0;
        bool spellingExtended = false;
        Depth depth = Depth::words;
        // An index without words makes its entries on first use, so that a reading's cards need
        // not wait for them.
        bool entriesLater = false;
        mutable std::once_flag entriesMade;
    };

    // The data with its entries made.
    const Data& whole() const;
    // Builds the entries of the runs of `data`'s items, sharing or lending what `previous` holds, and
    // gives how many it made anew. `fresh` gets their places when they are few enough for the
    // dictionary to be extended by their words, and is left empty otherwise.
    std::size_t buildRuns(Data& data, const LibraryQuery* previous, std::vector<std::size_t>& fresh) const;
    // The first places by id of `previous`, when they hold for `data`'s items as they stand.
    static std::shared_ptr<const FirstPlaces> idsKept(Data& data, const LibraryQuery& previous);

    // The field score (0 to 100) of each needle in every entry, from passes over the whole text.
    std::vector<std::vector<std::uint8_t>> scan(const std::vector<std::string_view>& needles) const;
    // The match records of the candidates that match every word, or failing any, all but one.
    std::vector<Match> matchRecords(const Candidates& candidates, const std::vector<std::string>& words) const;
    // The results of a search of words over its candidates, in result order, telling what a kept run
    // needs when asked.
    std::vector<std::size_t> wordsRun(const Candidates& candidates, const std::vector<std::string>& asked,
                                      LibraryScope scope, const LibraryFilter& filter, LibrarySort sort,
                                      RunTold* told) const;
    // Tells a kept run the order its places follow, as `ordered` picks it for a search without a colour.
    void tellOrder(RunTold& told, LibrarySort sort, bool byScore) const;
    std::vector<std::size_t> ordered(std::vector<std::size_t> list, LibraryScope scope, const LibraryFilter& filter,
                                     LibrarySort sort, const std::vector<Match>* scored) const;
    std::vector<std::size_t> byName(std::vector<std::size_t> list) const;
    // The order kept in the slot, made by `make` when none is (kept by the first to make it).
    const Order& keptOrder(OrderSlot& slot, const std::function<Order()>& make) const;
    const Order& newestOrder() const;
    const Order& oldestOrder() const;
    const Order& nameOrder() const;
    // The order a search in `sort` lists its results in.
    const Order& sortOrder(LibrarySort sort) const;
    Order makeNewest() const;
    Order makeName() const;
    // The order made so far that a search in `sort` (or by score) ranks its results by, if any.
    std::shared_ptr<const Order> madeOrder(LibrarySort sort, bool byScore = false) const;
    // The orders an earlier index has made that hold for this one's items.
    void lendOrders(const LibraryQuery& previous);
    // The earlier index's plain search, when it holds for this one's items (see `runPlaces`).
    void lendPlainRun(const LibraryQuery& previous);
    // The search behind `runIndices`, telling what a kept run needs when asked.
    std::vector<std::size_t> runIndicesTelling(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort,
                                               const ItemIdSet& saved, const ItemIdSet& hidden,
                                               const std::vector<std::string>& recent, double nowSeconds,
                                               const Calendar& calendar, RunTold* told) const;
    // The places of a search worked out from the kept run of an earlier index (none when it does
    // not hold for this one's items, or the edit changed too many of them), kept for the next.
    std::shared_ptr<const std::vector<std::uint32_t>> patchedPlaces(const KeptRun& kept) const;
    // Brings the kept run of a lent plain search over to this index's items.
    void keepLentRun(const Data::PlainRun& run) const;
    // Keeps a search worked out in full for the next index.
    void keepRun(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, bool savedByMark, double nowSeconds,
                 const Calendar& calendar, const RunTold& told,
                 const std::shared_ptr<const std::vector<std::uint32_t>>& places,
                 const std::shared_ptr<PlaceTable>& table) const;
    // The items of an order with every bit of `need` among their traits and none of `refuse`, in the order.
    std::vector<std::uint32_t> placesInOrder(std::uint8_t need, std::uint8_t refuse, const Order& order) const;
    // The items of an ascending list of distinct indices, in an order.
    std::vector<std::size_t> inOrder(const std::vector<std::size_t>& ascending, const Order& order) const;
    // The items of ascending match records by score, highest first, ties newest first.
    std::vector<std::size_t> byScore(const std::vector<Match>& records) const;
    ItemList itemsAt(const std::vector<std::size_t>& indices) const;

    std::shared_ptr<const Data> data_;
    std::shared_ptr<Fixes> fixes_;
    Meanings* meanings_ = nullptr;
};

// Places in a run's text, each of two bytes once the run is finished with a text shorter than 64 KB
// (as the text of a run of a library's entries most often is), else of four: a million entries'
// places of their texts and tags held 12 MB more at four bytes each.
class RunOffsets {
public:
    void reserve(std::size_t count) { wide_.reserve(count); }
    void push(std::size_t at) { wide_.push_back(static_cast<std::uint32_t>(at)); }
    // Made narrow when every place fits two bytes; nothing is pushed after.
    void finish();
    std::size_t size() const { return narrow_ ? short_.size() : wide_.size(); }
    std::uint32_t operator[](std::size_t k) const { return narrow_ ? short_[k] : wide_[k]; }
    std::uint32_t back() const { return (*this)[size() - 1]; }
    // The places for a pass that reads many: calls `read` with a pointer to the first, of either width.
    template <class Read> decltype(auto) read(Read&& read) const {
        return narrow_ ? read(short_.data()) : read(wide_.data());
    }

private:
    std::vector<std::uint32_t> wide_;
    std::vector<std::uint16_t> short_;
    bool narrow_ = false;
};

// A run of entries with their texts: each entry's title, rest, ocr and seen texts, each ended by a
// zero byte, one entry after the other, and where each of those texts starts (four per entry, then
// the end). A word is looked for in one pass over a run's text, and its entries' texts are views of
// it. Its entries' tags are packed one entry after the other in the same way, out of the words' way.
// A million entries are kept in a few hundred bytes each: the texts themselves, then some 27 bytes.
struct EntryRun {
    // What an entry holds beside its texts, each in a list of its own (18 bytes an entry, where a
    // record of the three took 24): its reuse hash, its palette's packed word (one of fifteen colours
    // or more is kept in `longPalettes`, its place there above the word's count), its colour words.
    std::vector<std::int64_t> madeHashes;
    std::vector<std::uint64_t> paletteWords;
    std::vector<LibraryQuery::ColourSet> colourSets;
    std::string text;
    RunOffsets starts;
    // An entry's tags are most often the first words of its rest text, which begins with them apart
    // by spaces: kept as their count alone (some 16 MB of a million entries' tags otherwise). Those of
    // an entry whose tags hold a space, or fold otherwise joined, are packed in `tags` (and counted
    // kPackedTags), where `tagStarts` places them; a run with none keeps no places.
    static constexpr std::uint8_t kPackedTags = 255;
    std::vector<std::uint8_t> tagCounts;
    std::string tags;
    RunOffsets tagStarts; // one per entry, then the end
    std::vector<LibraryQuery::Palette> longPalettes;

    std::size_t size() const { return madeHashes.size(); }
    // Room for this many entries' fixed parts.
    void reserveEntries(std::size_t count);
    LibraryQuery::Entry at(std::size_t i) const;
    LibraryQuery::Palette paletteAt(std::size_t i) const;
    // Adds an entry: its four texts, its tags, and the rest.
    void add(std::int64_t made, const LibraryQuery::Palette& palette, LibraryQuery::ColourSet families,
             std::initializer_list<std::string_view> texts, const LibraryQuery::FoldedTags& folded);
    // Adds an entry of another run as it stands.
    void addFrom(const EntryRun& other, std::size_t i);
    // Adds an entry whose tags' form is known: their count, or kPackedTags.
    void addCounted(std::int64_t made, const LibraryQuery::Palette& palette, LibraryQuery::ColourSet families,
                    std::initializer_list<std::string_view> texts, const LibraryQuery::FoldedTags& folded,
                    std::uint8_t tagCount);
    // Ends the run: the last texts' ends, and no room kept beyond what it holds.
    void finish();
};

inline LibraryQuery::FoldedTags LibraryQuery::FoldedTags::over(std::string_view packed) {
    FoldedTags tags;
    tags.packed_ = packed;
    return tags;
}

inline LibraryQuery::FoldedTags LibraryQuery::FoldedTags::spaced(std::string_view text, std::size_t count) {
    FoldedTags tags;
    tags.packed_ = text;
    tags.spaced_ = count;
    return tags;
}

inline LibraryQuery::Palette EntryRun::paletteAt(std::size_t i) const {
    const std::uint64_t packed = paletteWords[i];
    if ((packed & 15) == LibraryQuery::Palette::kMany) return longPalettes[packed >> 4];
    LibraryQuery::Palette palette;
    palette.packed_ = packed;
    return palette;
}

inline LibraryQuery::Entry EntryRun::at(std::size_t i) const {
    const std::string_view all = text;
    const auto field = [&](std::size_t f) {
        const std::uint32_t from = starts[4 * i + f];
        return all.substr(from, starts[4 * i + f + 1] - from - 1);
    };
    LibraryQuery::Entry entry;
    entry.made = madeHashes[i];
    entry.title = field(0);
    entry.rest = field(1);
    entry.ocr = field(2);
    entry.seen = field(3);
    entry.tags = tagCounts[i] != kPackedTags ? LibraryQuery::FoldedTags::spaced(entry.rest, tagCounts[i])
                                             : LibraryQuery::FoldedTags::over(std::string_view(tags).substr(
                                                   tagStarts[i], tagStarts[i + 1] - tagStarts[i]));
    entry.palette = paletteAt(i);
    entry.families = colourSets[i];
    return entry;
}

inline LibraryQuery::Entry LibraryQuery::Entries::operator[](std::size_t at) const {
    return (*runs_)[at >> ItemList::kChunkBits]->at(at & (ItemList::kChunk - 1));
}

inline LibraryQuery::ColourSet LibraryQuery::Entries::families(std::size_t at) const {
    return (*runs_)[at >> ItemList::kChunkBits]->colourSets[at & (ItemList::kChunk - 1)];
}

inline LibraryQuery::Palette LibraryQuery::Entries::palette(std::size_t at) const {
    return (*runs_)[at >> ItemList::kChunkBits]->paletteAt(at & (ItemList::kChunk - 1));
}

inline LibraryQuery::Entry LibraryQuery::entry(std::size_t at) const { return entries()[at]; }

template <class Take> void LibraryQuery::Spelling::eachWord(const Entry& entry, Take&& take) {
    for (const std::string_view bytes : {entry.title, entry.rest, entry.ocr, entry.seen}) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            while (at < bytes.size() && !isWordByte(static_cast<unsigned char>(bytes[at]))) ++at;
            const std::size_t start = at;
            while (at < bytes.size() && isWordByte(static_cast<unsigned char>(bytes[at]))) ++at;
            const std::size_t length = at - start;
            if (length >= kShortest && length <= kLongest) take(bytes.substr(start, length));
        }
    }
}

template <class Compare>
std::vector<std::size_t> LibraryQuery::stableSorted(std::vector<std::size_t> list, Compare compare) {
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return compare(a, b) < 0; });
    return list;
}

} // namespace roza
