/*
 * Answers a question put in plain words with items of the library, and turns items into lines of
 * text. The question is split into words, one of which may name a kind; the others go to the query
 * of a Matcher, which pairs a LibraryQuery with the labels of the pictures. One Matcher is kept
 * behind `lock_` and serves again while the root, the manifest and the stamp of the labels file
 * stay the same. The places a search gives are positions in that Matcher's own item list, so they
 * are to be read from there and not from another reading's list.
 */
#include "chat/AskSearch.h"

#include "base/Collator.h"
#include "base/Text.h"
#include "intake/LooksReader.h"
#include "platform/CloudPlace.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sys/stat.h>

namespace roza {

namespace fs = std::filesystem;

namespace {

// Compared with the whole lowercased word before a final "s" is dropped, so an entry stops its
// exact form only.
constexpr std::array<std::string_view, 47> kStopWords = {
    "show",  "me",    "my",   "the",   "a",    "an",   "of",      "for",  "with",    "and",  "or",  "in",
    "on",    "to",    "from", "have",  "has",  "i",    "any",     "some", "please",  "find", "get", "give",
    "do",    "you",   "what", "which", "that", "this", "are",     "is",   "there",   "all",  "can", "could",
    "would", "about", "one",  "two",   "few",  "like", "similar", "look", "looking", "want", "need"};

struct KindWord {
    std::string_view word;
    std::string_view kind;
    bool leftOut; // not searched as a word once it named the kind
};

// Words arrive here from questionWords, lowercased and without a final "s" when four bytes or
// longer, so entries are lowercase singulars: "icons" meets "icon". A word that is not left out
// does both jobs: "poster" names the kind image and is still searched.
constexpr std::array<KindWord, 15> kKindWords = {{
    {"font", "font", true},
    {"typeface", "font", true},
    {"icon", "icon", true},
    {"glyph", "icon", true},
    {"image", "image", true},
    {"picture", "image", true},
    {"photo", "image", true},
    {"poster", "image", false},
    {"screenshot", "image", false},
    {"video", "video", true},
    {"clip", "video", true},
    {"link", "link", true},
    {"site", "link", false},
    {"website", "link", true},
    {"page", "link", false},
}};

// Anything else ends a word, hyphens and apostrophes included: "sans-serif" is read as two words.
bool isWordScalar(Scalar c) { return isAlphabetic(c) || isNumber(c); }

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += between;
        out += parts[k];
    }
    return out;
}

} // namespace

ItemLabels AskSearch::labelsIn(const fs::path& file) {
    ItemLabels labels;
    for (auto& [id, words] : LooksReader::readLabelFile(file)) labels.emplace(id, std::move(words));
    return labels;
}

// Made on the first call and never destroyed, so a reference to it stays good until the process
// ends.
AskSearch& AskSearch::shared() {
    static AskSearch* search = new AskSearch;
    return *search;
}

std::vector<std::string> AskSearch::questionWords(std::string_view question) {
    std::vector<std::string> words;
    const std::string lower = fullLowercased(question);
    std::string word;
    Scalar last = 0;
    const auto end = [&] {
        if (word.empty()) return;
        const bool stop = std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end();
        // The length is in bytes of UTF-8, so a single character of three bytes is long enough to
        // count.
        if (word.size() >= 3 && !stop) {
            // Drops a plural "s" when three bytes or more remain: "fonts" becomes "font", while
            // "gas" stays. The "s" is one byte, so pop_back cannot cut through a character.
            if (last == U's' && word.size() - 1 >= 3) word.pop_back();
            words.push_back(word);
        }
        word.clear();
    };
    std::size_t at = 0;
    while (at < lower.size()) {
        const Scalar c = decodeUtf8At(lower, at);
        if (isWordScalar(c)) {
            appendUtf8(word, c);
            last = c;
        } else {
            end();
        }
    }
    // A word that runs to the end of the question has no separator after it to close it.
    end();
    return words;
}

// The question's order decides, not the table's: "photos and icons" gives image, since "photo"
// comes first.
std::optional<std::string> AskSearch::questionKind(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        for (const KindWord& entry : kKindWords)
            if (word == entry.word) return std::string(entry.kind);
    return std::nullopt;
}

// "red photos" searches "red" with the kind image; "red posters" searches both words with that
// kind. A question without usable words finds nothing.
std::vector<std::size_t> AskSearch::findPlaces(std::string_view question, std::size_t limit, const Matcher& matcher,
                                               LibraryQuery::Placed placed) {
    if (limit == 0) return {};
    const std::vector<std::string> words = questionWords(question);
    if (words.empty()) return {};
    const std::optional<std::string> kind = questionKind(words);
    std::vector<std::string> searched;
    for (const std::string& word : words) {
        // Every left-out word goes, not just the one that named the kind: "photo icon" leaves
        // nothing to search and falls to the newest images.
        const bool leftOut = std::any_of(kKindWords.begin(), kKindWords.end(),
                                         [&](const KindWord& entry) { return entry.leftOut && entry.word == word; });
        if (!leftOut) searched.push_back(word);
    }
    std::vector<std::size_t> places;
    if (!searched.empty()) places = matcher.query.findPlaces(searched, kind, limit, placed);
    // Reached when only kind words were given or when the search found nothing, so a named kind is
    // answered with its newest items rather than with none. Without a kind the result stays empty.
    if (places.empty() && kind) {
        // The newest `limit` of the kind, ties in list order.
        const ItemList& items = matcher.query.items();
        for (std::size_t at = 0; at < items.size(); ++at)
            if (!items[at].deleted && items[at].kind == *kind) places.push_back(at);
        const auto newer = [&](std::size_t a, std::size_t b) {
            return items[a].addedAt != items[b].addedAt ? items[a].addedAt > items[b].addedAt : a < b;
        };
        const std::size_t kept = std::min(limit, places.size());
        std::partial_sort(places.begin(), places.begin() + std::ptrdiff_t(kept), places.end(), newer);
        places.resize(kept);
    }
    if (places.size() > limit) places.resize(limit);
    return places;
}

// Hits are copied out, so they outlive the Matcher they were found in. The check on the words
// comes first, to spare building a Matcher for a question that cannot match.
std::vector<LibraryItem> AskSearch::find(std::string_view question, std::size_t limit, const LibraryReading& reading) {
    if (limit == 0 || questionWords(question).empty()) return {};
    const Matcher found = matcher(reading);
    const ItemList& items = found.query.items();
    std::vector<LibraryItem> hits;
    for (const std::size_t place : findPlaces(question, limit, found)) hits.push_back(items[place]);
    return hits;
}

// Changes with the file's modification time or size: 120 bytes modified at 5 s and 7 ns give
// "5.000000007 120". A file that cannot be examined gives "0 0", which no existing file yields, as
// its seconds are followed by a point and nine digits.
std::string AskSearch::labelsStamp(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return "0 0";
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%09ld %lld", static_cast<long long>(info.st_mtim.tv_sec),
                  static_cast<long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_size));
    return text;
}

AskSearch::Matcher AskSearch::matcher(const LibraryReading& reading) {
    const std::string root = CloudPlace::standardizedPath(fs::absolute(reading.root()));
    const fs::path labelsFile = LooksReader::labelsURL(reading.root());
    // Taken before the labels are read. If the file changes in between, newer labels are kept
    // under the older stamp and the next call reads them again; the other order could keep old
    // labels under a new stamp.
    const std::string stamp = labelsStamp(labelsFile);
    std::optional<Kept> kept;
    {
        // Only the copy is made under the lock; reading labels and building the query happen
        // outside it. Two threads may therefore build at once, and the later one to finish is
        // kept.
        std::lock_guard guard(lock_);
        kept = kept_;
    }
    const std::shared_ptr<const Manifest>& items = reading.sharedManifest();
    const bool sameRoot = kept && kept->root == root;
    // The manifest is compared by pointer, not by content. The count also turns away a Matcher
    // handed to `keep` whose list has another length than the manifest stored with it.
    if (sameRoot && kept->stamp == stamp && kept->items == items &&
        kept->matcher.query.items().size() == items->items.size())
        return kept->matcher;
    // The labels depend on the root and the stamp alone, so a changed manifest does not cause the
    // file to be read again.
    std::shared_ptr<const ItemLabels> labels = sameRoot && kept->stamp == stamp
                                                   ? kept->matcher.labels
                                                   : std::make_shared<const ItemLabels>(labelsIn(labelsFile));
    // Points into the local copy, which lives until the return, so another thread replacing
    // `kept_` cannot pull it away during the build.
    const LibraryQuery* previous = sameRoot ? &kept->matcher.query : nullptr;
    Matcher built{LibraryQuery(items->items, Collator::userLocale(), LibraryQuery::SharedLabels(labels), previous),
                  labels};
    std::lock_guard guard(lock_);
    kept_ = Kept{root, stamp, items, built};
    return built;
}

// Takes the caller's word that the Matcher belongs to this reading and stamp, and replaces what
// was kept.
void AskSearch::keep(const LibraryReading& reading, std::string stamp, Matcher matcher) {
    const std::string root = CloudPlace::standardizedPath(fs::absolute(reading.root()));
    std::lock_guard guard(lock_);
    kept_ = Kept{root, std::move(stamp), reading.sharedManifest(), std::move(matcher)};
}

// Unlike `matcher`, this builds nothing and does not compare the manifest: the Matcher returned
// may hold an earlier item list of the same root.
std::optional<AskSearch::Matcher> AskSearch::kept(const LibraryReading& reading, const std::string& stamp) {
    const std::string root = CloudPlace::standardizedPath(fs::absolute(reading.root()));
    std::lock_guard guard(lock_);
    if (!kept_ || kept_->root != root || kept_->stamp != stamp) return std::nullopt;
    return kept_->matcher;
}

std::string AskSearch::itemLine(const LibraryItem& item, const ItemLabels& labels) {
    std::vector<std::string> parts;
    parts.push_back(trimmed(item.title) + " \u2014 " + item.kind);
    if (!item.format.empty()) parts.push_back(item.format);
    if (!item.tags.empty()) parts.push_back("tags: " + joined(item.tags.texts(), ", "));
    if (item.folder && !item.folder->empty()) parts.push_back("folder: " + *item.folder);
    if (item.rare().foundry && !item.rare().foundry->empty())
        parts.push_back("foundry: " + std::string(*item.rare().foundry));
    if (item.ocr && !item.ocr->empty()) {
        std::string words;
        std::size_t at = 0, taken = 0;
        // Counts characters as Unicode scalars, not bytes, so the cut at 90 never splits one.
        // Newlines become spaces to keep these words on one line.
        while (at < item.ocr->size() && taken < 90) {
            const Scalar c = decodeUtf8At(*item.ocr, at);
            appendUtf8(words, c == U'\n' ? U' ' : c);
            ++taken;
        }
        parts.push_back("words in it: " + words);
    }
    if (const auto found = labels.find(item.id); found != labels.end() && !found->second.empty())
        parts.push_back("shows: " + found->second);
    return joined(parts, "; ");
}

std::string AskSearch::itemLine(const LibraryItem& item, const ItemLabels* labels, const LibraryReading& reading) {
    if (labels) return itemLine(item, *labels);
    // The temporary Matcher lives until the inner call has returned, which keeps its labels alive
    // while they are read.
    return itemLine(item, *matcher(reading).labels);
}

std::vector<std::string> AskSearch::foundLines(std::string_view question, std::size_t limit,
                                               const LibraryReading& reading) {
    const Matcher found = matcher(reading);
    // The line of an item is that of the reading's first item with its id.
    const ItemList& items = reading.manifest().items;
    const ItemList& searched = found.query.items();
    // When both lists share their chunks, a position in one is valid in the other and the query's
    // index by id can be used. Otherwise each hit is looked up by id from the start of the
    // reading's list, and a hit whose id is not there gives no line.
    const bool sameItems = searched.sharesEveryChunk(items);
    std::vector<std::string> lines;
    for (const std::size_t place : findPlaces(question, limit, found)) {
        const std::string& id = searched[place].id;
        const LibraryItem* item = nullptr;
        if (sameItems) {
            const auto& first = found.query.firstById();
            if (auto at = first.find(id); at != first.end()) item = &items[at->second];
        } else {
            auto at = std::find_if(items.begin(), items.end(), [&](const LibraryItem& i) { return i.id == id; });
            if (at != items.end()) item = &*at;
        }
        if (item) lines.push_back("- " + itemLine(*item, *found.labels));
    }
    return lines;
}

} // namespace roza
