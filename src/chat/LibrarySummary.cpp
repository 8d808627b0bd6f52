// The counted facts of a library that a question about the library is answered from.

#include "base/BestKept.h"
#include "base/Calendar.h"
#include "base/Text.h"
#include "chat/AskSearch.h"
#include "chat/Chat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace roza {

namespace {

constexpr std::array<std::string_view, 58> kSummaryStopWords = {
    "how",   "many",   "much",     "number",    "count", "save",    "saved",   "saving",    "add",       "added",
    "week",  "month",  "today",    "yesterday", "last",  "this",    "past",    "library",   "board",     "total",
    "time",  "recent", "recently", "lately",    "kind",  "kinds",   "summary", "summarise", "summarize", "overview",
    "did",   "got",    "day",      "days",      "ago",   "current", "stat",    "stats",     "biggest",   "largest",
    "most",  "latest", "newest",   "oldest",    "thing", "thi",     "big",     "summari",   "item",      "everything",
    "stuff", "whole",  "tell",     "quick",     "give",  "ive",     "i've",    "save"};

constexpr std::array<std::string_view, 11> kKindWords = {"font",  "typeface", "icon", "glyph", "image",  "picture",
                                                         "photo", "video",    "clip", "link",  "website"};

using Counts = std::vector<std::pair<std::string, std::size_t>>;

// By count, most first; ties by name.
void sortCounts(Counts& counts) {
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return canonicalOrder(a.first, b.first) < 0;
    });
}

std::string countsText(const Counts& counts) {
    std::string out;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (k) out += ", ";
        out += counts[k].first + " (" + std::to_string(counts[k].second) + ")";
    }
    return out;
}

bool contains(const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
}

// The kinds first named in a kind summary; the others follow in the order of their bytes.
constexpr std::array<std::string_view, 5> kFirstKinds = {"image", "video", "font", "icon", "link"};

// "12 pictures, 2 videos, 1 font" of the count of each kind (each kind once, in any order).
std::string kindsText(std::vector<std::pair<std::string_view, std::size_t>> counts) {
    const auto rank = [](std::string_view kind) {
        return std::size_t(std::find(kFirstKinds.begin(), kFirstKinds.end(), kind) - kFirstKinds.begin());
    };
    std::sort(counts.begin(), counts.end(), [&](const auto& a, const auto& b) {
        const std::size_t ra = rank(a.first), rb = rank(b.first);
        return ra != rb ? ra < rb : a.first < b.first;
    });
    std::string out;
    for (const auto& [kind, count] : counts) {
        if (count == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(count) + " " + (kind == "image" ? std::string("picture") : std::string(kind)) +
               (count == 1 ? "" : "s");
    }
    return out;
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// A live item as the summary counts it: its kind, board, source and address as places in the
// tables of its `SaveRun`, so that a question reads short arrays instead of the items.
struct Save {
    const LibraryItem* item = nullptr;
    std::uint64_t addedAt = 0;
    std::uint32_t place = 0;      // in the list
    std::uint32_t kind = 0;       // in `kinds`
    std::uint32_t folder = kNone; // in `folders`, when it has a board
    std::uint32_t source = 0;     // in `texts`
    std::uint32_t url = kNone;    // in `texts`, when it has an address
};

// Newest first; equal times by id in the standard order, then by place.
bool newer(const Save& a, const Save& b) {
    if (a.addedAt != b.addedAt) return a.addedAt > b.addedAt;
    if (const std::strong_ordering byId = canonicalOrder(a.item->id, b.item->id); byId != 0) return byId < 0;
    return a.place < b.place;
}

// How many of a group's newest saves a summary lists at most (a board's).
constexpr std::size_t kMostListed = 15;
// How many saves ahead of the one read a pass over scattered saves asks for.
constexpr std::size_t kAhead = 8;

// The live saves of one run of the list's places (`ItemList::kChunk` of them), with what a question
// asks of the run as a whole worked out once: the count of each kind, the newest few, the span of
// their times and the saves of each board, so that most questions read a few numbers of most runs
// rather than every save of them.
struct SaveRun {
    std::vector<Save> saves;               // in the list's order
    std::vector<std::string_view> kinds;   // every kind met
    std::vector<std::string_view> folders; // every board name met, by its very bytes
    // Every source and address met, lower-cased in full, each ended by a zero byte; and where each
    // starts, then the end.
    std::string texts;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> kindCounts;    // per kind
    std::vector<Save> newest;               // the newest kMostListed, newest first
    std::uint64_t earliest = 0, latest = 0; // the least and the most `addedAt`
    // The places in `saves` of the saves on each board: those of board f from folderStarts[f] to
    // folderStarts[f + 1], in the list's order.
    std::vector<std::uint32_t> onFolders;
    std::vector<std::uint32_t> folderStarts;

    SaveRun(const ItemList& items, std::size_t first, std::size_t end) {
        std::unordered_map<std::string_view, std::uint32_t> textPlaces;
        // Items saved one after the other mostly share their source: the last one is tried first.
        std::string_view lastText;
        std::uint32_t lastPlace = kNone;
        const auto textOf = [&](std::string_view text) {
            if (lastPlace != kNone && text == lastText) return lastPlace;
            auto [at, fresh] = textPlaces.try_emplace(text, static_cast<std::uint32_t>(starts.size()));
            if (fresh) {
                starts.push_back(texts.size());
                texts += fullLowercased(text);
                texts += '\0';
            }
            lastText = text;
            lastPlace = at->second;
            return lastPlace;
        };
        const auto placeIn = [](std::vector<std::string_view>& names, std::string_view name) {
            auto found = std::find(names.begin(), names.end(), name);
            if (found == names.end()) found = names.insert(found, name);
            return static_cast<std::uint32_t>(found - names.begin());
        };
        saves.reserve(end - first);
        BestKept<Save, bool (*)(const Save&, const Save&)> best(kMostListed, newer);
        for (std::size_t place = first; place < end; ++place) {
            const LibraryItem& item = items[place];
            if (item.deleted) continue;
            Save save{&item, item.addedAt, static_cast<std::uint32_t>(place)};
            save.kind = placeIn(kinds, item.kind);
            if (save.kind == kindCounts.size()) kindCounts.push_back(0);
            ++kindCounts[save.kind];
            if (item.folder) save.folder = placeIn(folders, *item.folder);
            if (item.url) save.url = textOf(*item.url);
            save.source = textOf(item.source);
            earliest = saves.empty() ? save.addedAt : std::min(earliest, save.addedAt);
            latest = std::max(latest, save.addedAt);
            best.offer(save);
            saves.push_back(save);
        }
        starts.push_back(texts.size());
        newest = best.takeBestFirst();
        folderStarts.assign(folders.size() + 1, 0);
        for (const Save& save : saves)
            if (save.folder != kNone) ++folderStarts[save.folder + 1];
        for (std::size_t f = 0; f < folders.size(); ++f) folderStarts[f + 1] += folderStarts[f];
        onFolders.resize(folderStarts.back());
        std::vector<std::uint32_t> next(folderStarts.begin(), folderStarts.end() - 1);
        for (std::size_t at = 0; at < saves.size(); ++at)
            if (saves[at].folder != kNone) onFolders[next[saves[at].folder]++] = static_cast<std::uint32_t>(at);
    }

    // The places in `saves` of the saves on the board of this place in `folders`.
    std::span<const std::uint32_t> onFolder(std::size_t f) const {
        return std::span<const std::uint32_t>(onFolders).subspan(folderStarts[f],
                                                                 folderStarts[f + 1] - folderStarts[f]);
    }

    // Per text, whether it holds any of the words (lower-cased themselves, none holding a zero byte);
    // and whether any does.
    std::pair<std::vector<bool>, bool> textsHolding(const std::vector<std::string>& words) const {
        std::vector<bool> holds(starts.size() - 1, false);
        bool any = false;
        for (const std::string& word : words) {
            if (word.empty()) return {std::vector<bool>(holds.size(), true), !holds.empty()};
            // memmem rather than find: the first byte of a word is met in most addresses
            // (".com"), where find stops at each one to compare the rest.
            std::size_t at = 0;
            while (at < texts.size()) {
                const void* hit = ::memmem(texts.data() + at, texts.size() - at, word.data(), word.size());
                if (!hit) break;
                at = std::size_t(static_cast<const char*>(hit) - texts.data());
                const auto text = std::size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
                holds[text] = true;
                any = true;
                at = starts[text + 1];
            }
        }
        return {std::move(holds), any};
    }
};

// The live saves of a list by runs, and the list they were read from, which holds the items they
// point at. Columns read after a change take the runs of places the change left alone from the
// ones before: a change of one item reads one run again.
struct Columns {
    ItemList list;
    std::vector<std::shared_ptr<const SaveRun>> runs;
};

// The columns of the reading's list: the kept ones while its list is the very same, else made over
// the kept ones.
std::shared_ptr<const Columns> columnsOf(const LibraryReading& reading) {
    static std::mutex lock;
    static std::shared_ptr<const Columns> kept;
    const ItemList& items = reading.manifest().items;
    std::shared_ptr<const Columns> earlier;
    {
        std::lock_guard guard(lock);
        earlier = kept;
    }
    if (earlier && earlier->list.sharesEveryChunk(items)) return earlier;
    auto made = std::make_shared<Columns>();
    made->list = items;
    made->runs.reserve(items.chunkCount());
    for (std::size_t r = 0; r < items.chunkCount(); ++r) {
        if (earlier && items.sharesChunk(earlier->list, r))
            made->runs.push_back(earlier->runs[r]);
        else
            made->runs.push_back(std::make_shared<const SaveRun>(items, r * ItemList::kChunk,
                                                                 std::min(items.size(), (r + 1) * ItemList::kChunk)));
    }
    std::lock_guard guard(lock);
    kept = made;
    return made;
}

// The saves of a group: how many, of which kinds, and the newest few.
struct Group {
    std::size_t count = 0;
    std::string kinds; // as `Chat::kindSummary` says them
    std::vector<const LibraryItem*> newest;
};

// A group gathered run by run: a run all of whose saves belong adds its counts and its newest few;
// a run of which some do has those saves offered one by one. The newest `most` are kept on a small
// heap as they come, in an order that is total, so the runs may come in any order.
class GroupMaker {
public:
    explicit GroupMaker(std::size_t most) : most_(most), best_(most, newer) {}

    void addEvery(const SaveRun& run) {
        count_ += run.saves.size();
        addCounts(run, run.kindCounts);
        for (std::size_t k = 0; k < run.newest.size() && k < most_; ++k) best_.offer(run.newest[k]);
    }
    // The saves of the run that pass (`passes(save)`).
    template <class Passes> void addPassing(const SaveRun& run, Passes&& passes) {
        perKind_.assign(run.kinds.size(), 0);
        const auto offer = [&](const Save& save) {
            if (!passes(save)) return;
            ++count_;
            ++perKind_[save.kind];
            best_.offer(save);
        };
        // Saves are added at the end of the list, so from the end the newest come first and most of
        // the others are turned away by one comparison.
        for (auto at = run.saves.rbegin(); at != run.saves.rend(); ++at) offer(*at);
        addCounts(run, perKind_);
    }

    // One save of the run.
    void addOne(const SaveRun& run, const Save& save) {
        ++count_;
        const std::string_view kind = run.kinds[save.kind];
        auto counted = std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.first == kind; });
        if (counted == counts_.end()) counted = counts_.insert(counted, {kind, 0});
        ++counted->second;
        best_.offer(save);
    }

    Group take() {
        Group group;
        group.count = count_;
        for (const Save& save : best_.takeBestFirst()) group.newest.push_back(save.item);
        group.kinds = kindsText(std::move(counts_));
        return group;
    }

private:
    void addCounts(const SaveRun& run, const std::vector<std::size_t>& perKind) {
        for (std::size_t k = 0; k < perKind.size(); ++k) {
            if (perKind[k] == 0) continue;
            auto kind =
                std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.first == run.kinds[k]; });
            if (kind == counts_.end()) kind = counts_.insert(kind, {run.kinds[k], 0});
            kind->second += perKind[k];
        }
    }

    std::size_t most_;
    std::size_t count_ = 0;
    std::vector<std::pair<std::string_view, std::size_t>> counts_;
    std::vector<std::size_t> perKind_;
    BestKept<Save, bool (*)(const Save&, const Save&)> best_;
};

} // namespace

std::string Chat::kindSummary(const std::vector<const LibraryItem*>& items) {
    std::vector<std::pair<std::string_view, std::size_t>> counts;
    for (const LibraryItem* item : items) {
        auto found =
            std::find_if(counts.begin(), counts.end(), [&](const auto& kind) { return kind.first == item->kind; });
        if (found == counts.end()) found = counts.insert(found, {item->kind, 0});
        ++found->second;
    }
    return kindsText(std::move(counts));
}

std::string Chat::savedDate(const LibraryItem& item, const std::string& timeZone) {
    // Whole days are whole seconds, so the millisecond's fraction lost on the way cannot move the date.
    return formattedDate(static_cast<double>(item.addedAt) / 1000.0, "EEE d MMM yyyy", timeZone);
}

std::string Chat::librarySummary(std::string_view question, const LibraryReading* reading,
                                 const std::optional<std::string>& board, double now, const Calendar& calendar) {
    if (!reading) return "No library is open.";
    const Manifest& manifest = reading->manifest();
    const ItemList& items = manifest.items;
    const std::string q = " " + plainText(question) + " ";

    // What the question asks: a board by name or the one shown, a span of time, words. A name is
    // looked for in the question's canonical form, so an accent typed as one character or as a letter
    // and its mark names the same board; of two named boards the one of more characters wins.
    const std::string* named = nullptr;
    std::size_t namedLength = 0;
    const std::string canonicalQ = nfc(q);
    for (const std::string& name : manifest.folders) {
        if (!contains(canonicalQ, " " + nfc(plainText(name)) + " ")) continue;
        const std::size_t length = characterCount(name);
        if (!named || length > namedLength) {
            named = &name;
            namedLength = length;
        }
    }
    const bool thisBoard = contains(q, " this board ") || contains(q, " current board ") || contains(q, " this one ");
    const std::string* sectionBoard = named ? named : (thisBoard && board ? &*board : nullptr);

    std::vector<std::string> words;
    for (std::string& word : AskSearch::questionWords(question))
        if (std::find(kSummaryStopWords.begin(), kSummaryStopWords.end(), word) == kSummaryStopWords.end())
            words.push_back(std::move(word));
    std::vector<std::string> plain;
    for (const std::string& word : words)
        if (std::find(kKindWords.begin(), kKindWords.end(), word) == kKindWords.end()) plain.push_back(word);
    const std::optional<std::string> kind = AskSearch::questionKind(words);
    // A kind alone is matched by kind; other words by the search and by source or address.
    const bool searched = !words.empty() && !(kind && plain.empty());

    const std::shared_ptr<const Columns> columns = columnsOf(*reading);
    const Columns& live = *columns;
    GroupMaker every(12);
    // From the last run, where the newest are, so that the others' newest are turned away at once.
    for (auto run = live.runs.rbegin(); run != live.runs.rend(); ++run) every.addEvery(**run);
    const Group whole = every.take();
    const std::size_t total = whole.count;
    const std::size_t boards = manifest.folders.size();

    std::vector<std::string> lines;
    lines.push_back("Whole library: " + std::to_string(total) + " saves (" +
                    (total > 0 ? whole.kinds : std::string("none")) + "), on " + std::to_string(boards) + " board" +
                    (boards == 1 ? "" : "s") + ".");

    const AskSearch::Matcher matcher = AskSearch::shared().matcher(*reading);
    const std::string timeZone = calendar.timeZoneId();
    const auto addItemLines = [&](const std::vector<const LibraryItem*>& newest, std::size_t most) {
        for (std::size_t k = 0; k < newest.size() && k < most; ++k)
            lines.push_back("- " + AskSearch::itemLine(*newest[k], *matcher.labels) + "; saved " +
                            savedDate(*newest[k], timeZone));
    };

    if (sectionBoard) {
        // The runs name the same boards by the same kept bytes: a name is compared once, and kept
        // by where its bytes lie in a small table that forgets a name whose place another takes.
        struct Named {
            const char* data = nullptr;
            std::size_t size = 0;
            bool naming = false;
        };
        std::array<Named, 256> seen{};
        // The board's saves by where they lie, then read with the ones a few ahead asked for: over a
        // large library each is a read of memory of its own (a save, then its item).
        std::vector<std::pair<const SaveRun*, const Save*>> saves;
        for (const auto& run : live.runs)
            for (std::size_t f = 0; f < run->folders.size(); ++f) {
                const std::string_view name = run->folders[f];
                Named& known = seen[(reinterpret_cast<std::uintptr_t>(name.data()) >> 4) % seen.size()];
                if (known.data != name.data() || known.size != name.size())
                    known = {name.data(), name.size(), canonicallyEqual(name, *sectionBoard)};
                if (known.naming)
                    for (const std::uint32_t at : run->onFolder(f)) saves.emplace_back(run.get(), &run->saves[at]);
            }
        GroupMaker onBoard(kMostListed);
        // From the end, where the newest are, so that most of the others are turned away at once.
        for (std::size_t k = saves.size(); k-- > 0;) {
            if (k >= kAhead) __builtin_prefetch(saves[k - kAhead].second);
            onBoard.addOne(*saves[k].first, *saves[k].second);
        }
        std::unordered_map<std::string_view, std::size_t> tagCounts;
        for (std::size_t k = 0; k < saves.size(); ++k) {
            if (k + kAhead < saves.size()) __builtin_prefetch(&saves[k + kAhead].second->item->tags);
            for (std::string_view tag : saves[k].second->item->tags) ++tagCounts[tag];
        }
        const Group onIt = onBoard.take();
        lines.push_back("Board \"" + *sectionBoard + "\": " + std::to_string(onIt.count) + " saves" +
                        (onIt.count == 0 ? std::string() : " (" + onIt.kinds + ")") + ".");
        Counts tags;
        for (const auto& [tag, count] : tagCounts) tags.emplace_back(std::string(tag), count);
        // In the order of their bytes first, so that tags the standard order holds equal keep one order.
        std::sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        sortCounts(tags);
        if (tags.size() > 6) tags.resize(6);
        if (!tags.empty()) lines.push_back("Its most used tags: " + countsText(tags) + ".");
        if (onIt.count > 0) {
            lines.push_back("Its saves, newest first:");
            addItemLines(onIt.newest, kMostListed);
        }
    } else if (thisBoard) {
        lines.push_back("No board is open right now, so there is no \"this board\". Ask about a board by name.");
    }

    if (contains(q, " board") && !named && !thisBoard) {
        // Counted by the board's very name first, then gathered by name in the standard order.
        std::unordered_map<std::string_view, std::size_t> byName;
        for (const auto& run : live.runs)
            for (std::size_t f = 0; f < run->folders.size(); ++f) byName[run->folders[f]] += run->onFolder(f).size();
        CanonicalMap<std::size_t> perBoard;
        for (const auto& [name, count] : byName) perBoard[std::string(name)] += count;
        Counts counts;
        for (const std::string& name : manifest.folders) {
            const auto found = perBoard.find(name);
            counts.emplace_back(name, found == perBoard.end() ? 0 : found->second);
        }
        sortCounts(counts);
        if (counts.size() > 25) counts.resize(25);
        lines.push_back("Boards and how many saves each holds: " +
                        (counts.empty() ? std::string("none yet.") : countsText(counts) + "."));
    }

    const std::optional<TimeSpan> span = timeSpan(question, now, calendar);
    const double from = span ? std::max(0.0, span->from) : 0;
    const double to = span ? std::max(0.0, span->to) : 0;
    const auto inSpan = [&](const Save& save) {
        const auto added = static_cast<double>(save.addedAt);
        return !span || (from <= added && added < to);
    };
    // Whether the span holds every save of a run, none of them, or some (the times of a run are
    // mostly close together, as its items were saved one after the other).
    enum class Held { every, none, some };
    const auto heldOf = [&](const SaveRun& run) {
        if (!span) return Held::every;
        const auto earliest = static_cast<double>(run.earliest), latest = static_cast<double>(run.latest);
        if (run.saves.empty() || latest < from || earliest >= to) return Held::none;
        return from <= earliest && latest < to ? Held::every : Held::some;
    };
    const Group spanned = [&] {
        if (!span) return whole;
        GroupMaker inIt(12);
        for (const auto& run : live.runs) {
            const Held held = heldOf(*run);
            if (held == Held::every)
                inIt.addEvery(*run);
            else if (held == Held::some)
                inIt.addPassing(*run, inSpan);
        }
        return inIt.take();
    }();
    if (span)
        lines.push_back("Saved " + span->words + ": " + std::to_string(spanned.count) +
                        (spanned.count == 0 ? std::string() : " (" + spanned.kinds + ")") + ".");
    const bool spanLeftOut = spanned.count != total;

    if (!words.empty()) {
        std::string joined;
        for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
        // The matched saves by place; by id where the list repeats an id, or where the search's
        // index holds other items than the reading (an id then stands for every item that has it).
        const ItemList& indexed = matcher.query.items();
        const bool byPlace = indexed.sharesEveryChunk(items) && matcher.query.firstById().size() == items.size();
        std::vector<bool> matchedPlaces(byPlace ? items.size() : 0, false);
        // By place, the runs that hold a matched place (a run is the list's places of its chunk).
        std::vector<bool> runsMatched(byPlace ? live.runs.size() : 0, false);
        std::unordered_set<std::string_view> matchedIds;
        const auto matchPlace = [&](std::size_t place) {
            matchedPlaces[place] = true;
            runsMatched[place >> ItemList::kChunkBits] = true;
        };
        const auto match = [&](const Save& save) {
            if (byPlace)
                matchPlace(save.place);
            else
                matchedIds.insert(save.item->id);
        };
        if (!searched) {
            for (const auto& run : live.runs) {
                const std::size_t code = std::find(run->kinds.begin(), run->kinds.end(), *kind) - run->kinds.begin();
                if (code == run->kinds.size()) continue;
                for (const Save& save : run->saves)
                    if (save.kind == code) match(save);
            }
        } else {
            for (const std::size_t place :
                 AskSearch::findPlaces(joined, 100000, matcher, LibraryQuery::Placed::anyOrder)) {
                if (byPlace)
                    matchPlace(place);
                else
                    matchedIds.insert(indexed[place].id);
            }
            for (const auto& run : live.runs) {
                const auto [holds, any] = run->textsHolding(plain);
                if (!any) continue;
                for (const Save& save : run->saves)
                    if (holds[save.source] || (save.url != kNone && holds[save.url])) match(save);
            }
        }
        GroupMaker matching(10);
        for (std::size_t r = 0; r < live.runs.size(); ++r) {
            const SaveRun& run = *live.runs[r];
            if ((byPlace && !runsMatched[r]) || heldOf(run) == Held::none) continue;
            matching.addPassing(run, [&](const Save& save) {
                return inSpan(save) && (byPlace ? matchedPlaces[save.place] : matchedIds.contains(save.item->id));
            });
        }
        const Group found = matching.take();
        lines.push_back("Saves matching \"" + joined + "\"" + (spanLeftOut ? " in that time" : "") + ": " +
                        std::to_string(found.count) + (found.count == 0 ? std::string() : " (" + found.kinds + ")") +
                        ".");
        if (found.count > 0) {
            lines.push_back("Some of them, newest first:");
            addItemLines(found.newest, 10);
        }
    } else if (spanLeftOut) {
        if (spanned.count > 0) {
            lines.push_back("Newest first:");
            addItemLines(spanned.newest, 12);
        }
    } else if (contains(q, " recent") || contains(q, " latest") || contains(q, " newest") || contains(q, " lately")) {
        if (spanned.count > 0) {
            lines.push_back("Newest first:");
            addItemLines(spanned.newest, 12);
        }
    } else if (!named && !thisBoard) {
        lines.push_back("The newest saves:");
        addItemLines(whole.newest, 8);
    }

    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k) out += '\n';
        out += lines[k];
    }
    return out;
}

} // namespace roza
