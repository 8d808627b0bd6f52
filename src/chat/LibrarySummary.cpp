// The counted facts of a library that a question about the library is answered from.

#include "base/BestKept.h"
#include "base/Calendar.h"
#include "base/Text.h"
#include "chat/AskSearch.h"
#include "chat/Chat.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>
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

// The live saves of one run of the list's places (`ItemList::kChunk` of them).
struct SaveRun {
    std::vector<Save> saves;               // in the list's order
    std::vector<std::string_view> kinds;   // every kind met
    std::vector<std::string_view> folders; // every board name met, by its very bytes
    // Every source and address met, lower-cased in full, each ended by a zero byte; and where each
    // starts, then the end.
    std::string texts;
    std::vector<std::size_t> starts;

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
        for (std::size_t place = first; place < end; ++place) {
            const LibraryItem& item = items[place];
            if (item.deleted) continue;
            Save save{&item, item.addedAt, static_cast<std::uint32_t>(place)};
            save.kind = placeIn(kinds, item.kind);
            if (item.folder) save.folder = placeIn(folders, *item.folder);
            if (item.url) save.url = textOf(*item.url);
            save.source = textOf(item.source);
            saves.push_back(save);
        }
        starts.push_back(texts.size());
    }

    // Per text, whether it holds any of the words (lower-cased themselves, none holding a zero byte).
    std::vector<bool> textsHolding(const std::vector<std::string>& words) const {
        std::vector<bool> holds(starts.size() - 1, false);
        for (const std::string& word : words) {
            if (word.empty()) return std::vector<bool>(holds.size(), true);
            std::size_t at = 0;
            while ((at = std::string_view(texts).find(word, at)) != std::string_view::npos) {
                const auto text = std::size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
                holds[text] = true;
                at = starts[text + 1];
            }
        }
        return holds;
    }
    // Per board name, whether it is the board.
    std::vector<bool> foldersNaming(const std::string& board) const {
        std::vector<bool> naming(folders.size());
        for (std::size_t f = 0; f < folders.size(); ++f) naming[f] = canonicallyEqual(folders[f], board);
        return naming;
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

// The group of the live saves that pass (`passes(run, save)`), with its `most` newest kept on a small
// heap as they come. Saves are added at the end of the list, so from the end the newest come first
// and most of the others are turned away by one comparison.
template <class Passes> Group groupOf(const Columns& live, std::size_t most, Passes&& passes) {
    Group group;
    std::vector<std::pair<std::string_view, std::size_t>> counts;
    std::vector<std::size_t> perKind;
    BestKept<Save, bool (*)(const Save&, const Save&)> best(most, newer);
    for (std::size_t r = live.runs.size(); r-- > 0;) {
        const SaveRun& run = *live.runs[r];
        perKind.assign(run.kinds.size(), 0);
        for (auto walk = run.saves.rbegin(); walk != run.saves.rend(); ++walk) {
            const Save& save = *walk;
            if (!passes(r, save)) continue;
            ++group.count;
            ++perKind[save.kind];
            best.offer(save);
        }
        for (std::size_t k = 0; k < perKind.size(); ++k) {
            if (perKind[k] == 0) continue;
            auto kind =
                std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == run.kinds[k]; });
            if (kind == counts.end()) kind = counts.insert(kind, {run.kinds[k], 0});
            kind->second += perKind[k];
        }
    }
    for (const Save& save : best.takeBestFirst()) group.newest.push_back(save.item);
    group.kinds = kindsText(std::move(counts));
    return group;
}

// Calls `each(run, save)` for every live save.
template <class Each> void eachSave(const Columns& live, Each&& each) {
    for (std::size_t r = 0; r < live.runs.size(); ++r)
        for (const Save& save : live.runs[r]->saves) each(r, save);
}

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
    const Group whole = groupOf(live, 12, [](std::size_t, const Save&) { return true; });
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
        std::vector<std::vector<bool>> isIt;
        for (const auto& run : live.runs) isIt.push_back(run->foldersNaming(*sectionBoard));
        const auto onBoard = [&](std::size_t r, const Save& save) {
            return save.folder != kNone && isIt[r][save.folder];
        };
        const Group onIt = groupOf(live, 15, onBoard);
        lines.push_back("Board \"" + *sectionBoard + "\": " + std::to_string(onIt.count) + " saves" +
                        (onIt.count == 0 ? std::string() : " (" + onIt.kinds + ")") + ".");
        std::map<std::string, std::size_t> tagCounts;
        eachSave(live, [&](std::size_t r, const Save& save) {
            if (onBoard(r, save))
                for (std::string_view tag : save.item->tags) ++tagCounts[std::string(tag)];
        });
        Counts tags(tagCounts.begin(), tagCounts.end());
        sortCounts(tags);
        if (tags.size() > 6) tags.resize(6);
        if (!tags.empty()) lines.push_back("Its most used tags: " + countsText(tags) + ".");
        if (onIt.count > 0) {
            lines.push_back("Its saves, newest first:");
            addItemLines(onIt.newest, 15);
        }
    } else if (thisBoard) {
        lines.push_back("No board is open right now, so there is no \"this board\". Ask about a board by name.");
    }

    if (contains(q, " board") && !named && !thisBoard) {
        // Counted by the board's very name first, then gathered by name in the standard order.
        std::unordered_map<std::string_view, std::size_t> byName;
        for (const auto& run : live.runs) {
            std::vector<std::size_t> inRun(run->folders.size(), 0);
            for (const Save& save : run->saves)
                if (save.folder != kNone) ++inRun[save.folder];
            for (std::size_t f = 0; f < inRun.size(); ++f) byName[run->folders[f]] += inRun[f];
        }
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
    const auto inSpan = [&](std::size_t, const Save& save) {
        const auto added = static_cast<double>(save.addedAt);
        return !span || (from <= added && added < to);
    };
    const Group spanned = span ? groupOf(live, 12, inSpan) : whole;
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
        std::unordered_set<std::string_view> matchedIds;
        const auto match = [&](const Save& save) {
            if (byPlace)
                matchedPlaces[save.place] = true;
            else
                matchedIds.insert(save.item->id);
        };
        if (!searched) {
            for (const auto& run : live.runs) {
                const std::size_t code = std::find(run->kinds.begin(), run->kinds.end(), *kind) - run->kinds.begin();
                for (const Save& save : run->saves)
                    if (save.kind == code) match(save);
            }
        } else {
            for (const std::size_t place : AskSearch::findPlaces(joined, 100000, matcher)) {
                if (byPlace)
                    matchedPlaces[place] = true;
                else
                    matchedIds.insert(indexed[place].id);
            }
            for (const auto& run : live.runs) {
                const std::vector<bool> holds = run->textsHolding(plain);
                for (const Save& save : run->saves)
                    if (holds[save.source] || (save.url != kNone && holds[save.url])) match(save);
            }
        }
        const Group found = groupOf(live, 10, [&](std::size_t r, const Save& save) {
            return inSpan(r, save) && (byPlace ? matchedPlaces[save.place] : matchedIds.contains(save.item->id));
        });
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
