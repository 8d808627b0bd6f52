// The counted facts of a library that a question about the library is answered from.

#include "base/Calendar.h"
#include "base/Text.h"
#include "chat/AskSearch.h"
#include "chat/Chat.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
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

bool onBoard(const LibraryItem& item, const std::string& board) {
    return item.folder && canonicallyEqual(*item.folder, board);
}

} // namespace

std::string Chat::kindSummary(const std::vector<const LibraryItem*>& items) {
    std::map<std::string, std::size_t> counts;
    for (const LibraryItem* item : items) ++counts[item->kind];
    static constexpr std::array<std::string_view, 5> kFirst = {"image", "video", "font", "icon", "link"};
    std::vector<std::pair<std::string, std::size_t>> ordered;
    for (std::string_view kind : kFirst)
        if (const auto found = counts.find(std::string(kind)); found != counts.end()) ordered.push_back(*found);
    for (const auto& entry : counts)
        if (std::find(kFirst.begin(), kFirst.end(), entry.first) == kFirst.end()) ordered.push_back(entry);
    std::string out;
    for (const auto& [kind, count] : ordered) {
        if (!out.empty()) out += ", ";
        out +=
            std::to_string(count) + " " + (kind == "image" ? std::string("picture") : kind) + (count == 1 ? "" : "s");
    }
    return out;
}

std::string Chat::savedDate(const LibraryItem& item, const std::string& timeZone) {
    // Whole days are whole seconds, so the millisecond's fraction lost on the way cannot move the date.
    return formattedDate(static_cast<double>(item.addedAt) / 1000.0, "EEE d MMM yyyy", timeZone);
}

std::string Chat::librarySummary(std::string_view question, const LibraryReading* reading,
                                 const std::optional<std::string>& board, double now, const Calendar& calendar) {
    if (!reading) return "No library is open.";
    const Manifest& manifest = reading->manifest();

    std::vector<const LibraryItem*> live = reading->liveItems();
    std::sort(live.begin(), live.end(), [](const LibraryItem* a, const LibraryItem* b) {
        if (a->addedAt != b->addedAt) return a->addedAt > b->addedAt;
        return canonicalOrder(a->id, b->id) < 0;
    });
    const std::size_t total = live.size();
    const std::size_t boards = manifest.folders.size();

    std::vector<std::string> lines;
    lines.push_back("Whole library: " + std::to_string(total) + " saves (" +
                    (total > 0 ? kindSummary(live) : std::string("none")) + "), on " + std::to_string(boards) +
                    " board" + (boards == 1 ? "" : "s") + ".");

    const std::string q = " " + plainText(question) + " ";
    const std::shared_ptr<const ItemLabels> labels = AskSearch::shared().matcher(*reading).labels;
    const std::string timeZone = calendar.timeZoneId();
    const auto addItemLines = [&](const std::vector<const LibraryItem*>& items, std::size_t most) {
        for (std::size_t k = 0; k < items.size() && k < most; ++k)
            lines.push_back("- " + AskSearch::itemLine(*items[k], *labels) + "; saved " +
                            savedDate(*items[k], timeZone));
    };

    const std::string* named = nullptr;
    std::size_t namedLength = 0;
    for (const std::string& name : manifest.folders) {
        if (!contains(q, " " + plainText(name) + " ")) continue;
        const std::size_t length = scalarCount(name);
        if (!named || length > namedLength) {
            named = &name;
            namedLength = length;
        }
    }
    const bool thisBoard = contains(q, " this board ") || contains(q, " current board ") || contains(q, " this one ");

    const std::string* sectionBoard = named ? named : (thisBoard && board ? &*board : nullptr);
    if (sectionBoard) {
        std::vector<const LibraryItem*> items;
        for (const LibraryItem* item : live)
            if (onBoard(*item, *sectionBoard)) items.push_back(item);
        lines.push_back("Board \"" + *sectionBoard + "\": " + std::to_string(items.size()) + " saves" +
                        (items.empty() ? std::string() : " (" + kindSummary(items) + ")") + ".");
        std::map<std::string, std::size_t> tagCounts;
        for (const LibraryItem* item : items)
            for (const std::string& tag : item->tags) ++tagCounts[tag];
        Counts tags(tagCounts.begin(), tagCounts.end());
        sortCounts(tags);
        if (tags.size() > 6) tags.resize(6);
        if (!tags.empty()) lines.push_back("Its most used tags: " + countsText(tags) + ".");
        if (!items.empty()) {
            lines.push_back("Its saves, newest first:");
            addItemLines(items, 15);
        }
    } else if (thisBoard) {
        lines.push_back("No board is open right now, so there is no \"this board\". Ask about a board by name.");
    }

    if (contains(q, " board") && !named && !thisBoard) {
        CanonicalMap<std::size_t> perBoard;
        for (const LibraryItem* item : live)
            if (item->folder) ++perBoard[*item->folder];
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

    std::vector<const LibraryItem*> spanned = live;
    if (const std::optional<TimeSpan> span = timeSpan(question, now, calendar)) {
        const double from = std::max(0.0, span->from);
        const double to = std::max(0.0, span->to);
        spanned.clear();
        for (const LibraryItem* item : live) {
            const auto added = static_cast<double>(item->addedAt);
            if (from <= added && added < to) spanned.push_back(item);
        }
        lines.push_back("Saved " + span->words + ": " + std::to_string(spanned.size()) +
                        (spanned.empty() ? std::string() : " (" + kindSummary(spanned) + ")") + ".");
    }
    const bool spanLeftOut = spanned.size() != total;

    std::vector<std::string> words;
    for (std::string& word : AskSearch::questionWords(question))
        if (std::find(kSummaryStopWords.begin(), kSummaryStopWords.end(), word) == kSummaryStopWords.end())
            words.push_back(std::move(word));

    if (!words.empty()) {
        std::string joined;
        for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
        std::vector<std::string> plain;
        for (const std::string& word : words)
            if (std::find(kKindWords.begin(), kKindWords.end(), word) == kKindWords.end()) plain.push_back(word);
        std::unordered_set<std::string> matched;
        const std::optional<std::string> kind = AskSearch::questionKind(words);
        if (kind && plain.empty()) {
            for (const LibraryItem* item : live)
                if (item->kind == *kind) matched.insert(item->id);
        } else {
            for (const LibraryItem& item : AskSearch::shared().find(joined, 100000, *reading)) matched.insert(item.id);
            for (const LibraryItem* item : live) {
                const std::string source = fullLowercased(item->source);
                const std::string address = item->url ? fullLowercased(*item->url) : std::string();
                if (std::any_of(plain.begin(), plain.end(), [&](const std::string& word) {
                        return contains(source, word) || (item->url && contains(address, word));
                    }))
                    matched.insert(item->id);
            }
        }
        std::vector<const LibraryItem*> found;
        for (const LibraryItem* item : spanned)
            if (matched.count(item->id)) found.push_back(item);
        lines.push_back("Saves matching \"" + joined + "\"" + (spanLeftOut ? " in that time" : "") + ": " +
                        std::to_string(found.size()) +
                        (found.empty() ? std::string() : " (" + kindSummary(found) + ")") + ".");
        if (!found.empty()) {
            lines.push_back("Some of them, newest first:");
            addItemLines(found, 10);
        }
    } else if (spanLeftOut) {
        if (!spanned.empty()) {
            lines.push_back("Newest first:");
            addItemLines(spanned, 12);
        }
    } else if (contains(q, " recent") || contains(q, " latest") || contains(q, " newest") || contains(q, " lately")) {
        if (!spanned.empty()) {
            lines.push_back("Newest first:");
            addItemLines(spanned, 12);
        }
    } else if (!named && !thisBoard) {
        lines.push_back("The newest saves:");
        addItemLines(live, 8);
    }

    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k) out += '\n';
        out += lines[k];
    }
    return out;
}

} // namespace roza
