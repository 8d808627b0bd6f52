// The context of the picked items: tag counts, what the picks carry, and the suggestions of the
// look-alikes, the pictures' words, the picks' boards and sites; and the recent tags of a library.

#include "library/SiteHost.h"
#include "library/TagSuggest.h"
#include "prefs/Prefs.h"

#include "base/Text.h"

#include <algorithm>
#include <map>

namespace roza {

namespace {

namespace fs = std::filesystem;

// Caps the picks that look-alikes, picture words, boards and sites are read for, which bounds the
// work for a large selection. What the picks themselves carry is still counted over all of them.
constexpr std::size_t kConsidered = 8;
// The limit includes the tag just noted, so at most 19 older ones stay.
constexpr std::size_t kRecentKept = 20;

// The distinct non-empty tags of an item (or of a list of texts), in their order, as views into it.
template <class Texts> std::vector<std::string_view> distinctTags(const Texts& tags) {
    // The views borrow from the argument, which must stay alive and unchanged. Dropping repeats
    // here makes every count below a number of items, not of mentions.
    std::vector<std::string_view> out;
    out.reserve(tags.size());
    for (std::string_view tag : tags) {
        if (tag.empty()) continue;
        if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
    }
    return out;
}

// Trims the ends of an address in site: line feeds and carriage returns stay, other white space
// goes.
bool isBlankNotBreak(Scalar c) { return c == ' ' || c == '\t' || (isWhiteSpace(c) && c != '\n' && c != '\r'); }

// Fills the context in the order its parts depend on each other: counts, tags, fold keys, what the
// picks carry, recent ranks, and last the suggestions, which read most of the earlier parts. The
// finished context holds strings and numbers only, no pointers into the items.
TagSuggest::Context makeContext(const std::vector<LibraryItem>& picks, const std::vector<const LibraryItem*>& items,
                                const std::vector<std::string>& libraryTags, const TagSuggest::Hints& hints) {
    TagSuggest::Context context;
    std::vector<std::string> met;
    for (const LibraryItem* item : items) {
        if (item->deleted) continue;
        for (std::string_view tag : distinctTags(item->tags)) {
            auto [at, added] = context.counts.try_emplace(std::string(tag), 0);
            if (added) met.emplace_back(tag);
            ++at->second;
        }
    }
    std::unordered_set<std::string> known;
    // The library's own list sets the order and keeps tags that no item carries. Tags found only
    // on items follow, sorted: a list of b, a and items tagged c, a give b, a, c.
    for (const std::string& tag : libraryTags)
        if (!tag.empty() && known.insert(tag).second) context.tags.push_back(tag);
    std::vector<std::string> later;
    for (std::string& tag : met)
        if (!known.contains(tag)) later.push_back(std::move(tag));
    std::sort(later.begin(), later.end(), [](const std::string& a, const std::string& b) { return utf8Less(a, b); });
    for (std::string& tag : later) {
        known.insert(tag);
        context.tags.push_back(std::move(tag));
    }
    for (const std::string& tag : context.tags) context.folded.emplace(tag, TagSuggest::fold(tag));

    // Counts the picks as handed in, without looking at their deleted flag.
    TagSuggest::Counts onPicks;
    for (const LibraryItem& pick : picks)
        for (std::string_view tag : distinctTags(pick.tags)) ++onPicks[std::string(tag)];
    context.picks = static_cast<int>(picks.size());
    for (const auto& [tag, count] : onPicks) {
        // Each pick adds at most one to a tag, so the count reaches the number of picks only when
        // all carry it. With 3 picks, a count of 3 goes to onAll and 2 to some; no tag lands in
        // both.
        if (count == context.picks)
            context.onAll.insert(tag);
        else
            context.some.emplace(tag, count);
    }
    for (const std::string& tag : hints.recent) {
        // Tags the library no longer knows and repeats are passed over before a rank is given, so
        // the ranks have no gaps: an unknown tag, then a, then b gives a rank 0 and b rank 1.
        if (!known.contains(tag) || context.recentRank.contains(tag)) continue;
        context.recentRank.emplace(tag, static_cast<int>(context.recent.size()));
        context.recent.push_back(tag);
    }
    // Must come after tags, counts, folded, onAll and some are filled, since suggest reads them
    // all.
    TagSuggest::Suggestions suggestions = TagSuggest::suggest(picks, items, context, hints);
    context.suggested = std::move(suggestions.tags);
    context.newWords = std::move(suggestions.newWords);
    for (std::size_t i = 0; i < context.suggested.size(); ++i)
        context.suggestedRank.emplace(context.suggested[i], static_cast<int>(i));
    return context;
}

// Gives both item containers one common form, so the two context overloads can share makeContext.
// The pointers are good only while the container is unchanged.
template <class Items> std::vector<const LibraryItem*> pointersOf(const Items& items) {
    std::vector<const LibraryItem*> out;
    out.reserve(items.size());
    for (const LibraryItem& item : items) out.push_back(&item);
    return out;
}

} // namespace

std::size_t TagSuggest::lookAlikesRead(std::size_t saves) {
    if (saves < 40) return 4;
    // Joins both fixed ends without a jump: 40 saves give 4, 100 give 10 and 239 give 23. The
    // result is never 0, which suggest relies on when it divides by it.
    if (saves < 240) return saves / 10;
    return 24;
}

TagSuggest::Context TagSuggest::context(const std::vector<LibraryItem>& picks, const std::vector<LibraryItem>& items,
                                        const std::vector<std::string>& libraryTags, const Hints& hints) {
    return makeContext(picks, pointersOf(items), libraryTags, hints);
}

TagSuggest::Context TagSuggest::context(const std::vector<LibraryItem>& picks, const ItemList& items,
                                        const std::vector<std::string>& libraryTags, const Hints& hints) {
    return makeContext(picks, pointersOf(items), libraryTags, hints);
}

// Four sources add to one score for each known tag: tags on some picks, look-alikes, picture
// words, and boards and sites. Words that name no tag are kept apart as new words, so they never
// compete with tags. Leaving at once without picks keeps the divisions by the number of picks
// sound.
TagSuggest::Suggestions TagSuggest::suggest(const std::vector<LibraryItem>& picks,
                                            const std::vector<const LibraryItem*>& items, const Context& context,
                                            const Hints& hints) {
    if (picks.empty()) return {};
    std::unordered_set<std::string> known(context.tags.begin(), context.tags.end());
    std::unordered_map<std::string, double> scores;

    // Tags on some of the picks.
    for (const auto& [tag, count] : context.some) scores[tag] += 10.0 * count / static_cast<double>(context.picks);

    // Look-alikes: a tag on two or more of a pick's nearest, near enough together.
    const std::size_t saves =
        static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](auto* item) { return !item->deleted; }));
    const std::size_t read = lookAlikesRead(saves);
    // Taken from the hints, not the picks, so each pick's share below is averaged over the lists
    // actually read.
    const std::size_t looked = std::min(hints.lookAlikes.size(), kConsidered);
    for (std::size_t p = 0; p < looked; ++p) {
        std::unordered_map<std::string, std::pair<int, double>> seen; // count, weight
        const auto& alikes = hints.lookAlikes[p];
        for (std::size_t j = 0; j < std::min(alikes.size(), read); ++j)
            for (std::string_view view : distinctTags(alikes[j])) {
                std::string tag(view);
                if (!known.contains(tag)) continue;
                auto& [count, weight] = seen[tag];
                ++count;
                // Nearer look-alikes weigh more. With 4 read, the weights are 1, 0.75, 0.5 and
                // 0.25.
                weight += 1.0 - static_cast<double>(j) / static_cast<double>(read);
            }
        for (const auto& [tag, pair] : seen)
            if (pair.first >= 2 && pair.second >= 0.75) scores[tag] += pair.second / static_cast<double>(looked);
    }

    // Words of the pictures: the tag a word names, else a new word unless most pictures show it.
    struct Word {
        int picks = 0;
        std::size_t best = 0;
    };
    std::map<std::string, Word> words;
    // Keeps the order in which words were first met, which the sorted map loses and which later
    // settles ties between new words.
    std::vector<std::string> wordOrder;
    const std::size_t labelled = std::min(hints.labels.size(), kConsidered);
    for (std::size_t p = 0; p < labelled; ++p) {
        std::unordered_set<std::string> once;
        const auto& list = hints.labels[p];
        for (std::size_t at = 0; at < list.size(); ++at) {
            const std::string& word = list[at];
            // A word repeated within one pick counts once, at its earliest place.
            if (word.empty() || !once.insert(word).second) continue;
            auto [entry, added] = words.try_emplace(word, Word{0, at});
            if (added) wordOrder.push_back(word);
            ++entry->second.picks;
            // The best place over all picks; a low number means the word stood near the front of
            // some list.
            entry->second.best = std::min(entry->second.best, at);
        }
    }
    std::unordered_map<std::string, std::string> byKey;
    if (!wordOrder.empty()) {
        std::vector<std::string> byUse = context.tags;
        std::stable_sort(byUse.begin(), byUse.end(),
                         [&](const std::string& a, const std::string& b) { return countOrder(a, b, context.counts); });
        for (const std::string& tag : byUse) {
            auto folded = context.folded.find(tag);
            // The first tag to claim a key keeps it, and byUse starts with the most used. So of
            // "Cat" and "cat" a word names the one with more items, or the earlier in the
            // library's order when they are equal.
            byKey.try_emplace(folded == context.folded.end() ? fold(tag) : folded->second, tag);
        }
    }
    struct NewWord {
        std::string word;
        std::size_t best;
        int count;
    };
    std::vector<NewWord> newWords;
    // At least half of the labelled picks, rounded up, must show the word: 1 of 2, 2 of 3, 4 of 8.
    const int needed = labelled == 0 ? 1 : static_cast<int>((labelled + 1) / 2);
    for (const std::string& word : wordOrder) {
        const Word& entry = words[word];
        if (entry.picks < needed) continue;
        if (auto tag = tagForLabel(word, byKey)) {
            // Gives 3.0 for a word in first place, 2.6 for the fifth, and 2.0 from the eleventh
            // on, where the bonus is held at zero.
            scores[*tag] += 2.0 + 0.1 * std::max(0.0, 10.0 - static_cast<double>(entry.best));
            continue;
        }
        auto counted = hints.labelCounts.find(word);
        const int count = counted == hints.labelCounts.end() ? 0 : counted->second;
        // Needs at least 20 labelled pictures before it judges, and drops a word only above half:
        // of 20, a count of 10 stays and 11 goes. Words that name a tag have left the loop before
        // this test.
        if (hints.labelled >= 20 && 2 * count > hints.labelled) continue; // too common to say anything
        newWords.push_back({word, entry.best, count});
    }

    // Boards and sites: the tags a fifth of their other saves carry.
    const std::size_t considered = std::min(picks.size(), kConsidered);
    Counts picksPerBoard, picksPerSite;
    std::unordered_set<std::string> pickIds;
    // Takes the ids of all picks, also those past the eighth, so that none of them counts among
    // the "other" saves.
    for (const LibraryItem& pick : picks) pickIds.insert(pick.id);
    for (std::size_t p = 0; p < considered; ++p) {
        if (picks[p].folder && !picks[p].folder->empty()) ++picksPerBoard[*picks[p].folder];
        if (auto host = site(picks[p])) ++picksPerSite[*host];
    }
    if (!picksPerBoard.empty() || !picksPerSite.empty()) {
        Counts boardOthers, siteOthers;
        std::unordered_map<std::string, Counts> boardTags, siteTags;
        for (const LibraryItem* item : items) {
            if (item->deleted || pickIds.contains(item->id)) continue;
            auto count = [&](const std::string& group, Counts& others, std::unordered_map<std::string, Counts>& tags) {
                // Counted even when the item has no tags, because this is the total that the share
                // of tagged saves is measured against.
                ++others[group];
                Counts& into = tags[group];
                for (std::string_view tag : distinctTags(item->tags)) ++into[std::string(tag)];
            };
            if (item->folder && picksPerBoard.contains(*item->folder)) count(*item->folder, boardOthers, boardTags);
            // The site is worked out only if some pick has one, which spares parsing an address
            // for every item.
            if (!picksPerSite.empty())
                if (auto host = site(*item); host && picksPerSite.contains(*host)) count(*host, siteOthers, siteTags);
        }
        // A shared board weighs half as much again as a shared site. The divisor is at least 1,
        // since there are picks.
        addGroupScores(picksPerBoard, boardOthers, boardTags, known, scores, 1.5, static_cast<double>(considered));
        addGroupScores(picksPerSite, siteOthers, siteTags, known, scores, 1.0, static_cast<double>(considered));
    }

    std::vector<std::pair<std::string, double>> ranked;
    for (auto& [tag, score] : scores)
        if (score > 0 && !context.onAll.contains(tag)) ranked.emplace_back(tag, score);
    std::sort(ranked.begin(), ranked.end(),
              [&](const auto& a, const auto& b) { return scoreOrder(a, b, context.counts); });
    // Rarer words come first, as they say more about the picture; then the better place, and the
    // stable sort keeps the first-met order for the rest.
    std::stable_sort(newWords.begin(), newWords.end(), [](const NewWord& a, const NewWord& b) {
        if (a.count != b.count) return a.count < b.count;
        return a.best < b.best;
    });
    Suggestions out;
    for (auto& [tag, score] : ranked) out.tags.push_back(std::move(tag));
    for (NewWord& word : newWords) out.newWords.push_back(std::move(word.word));
    return out;
}

std::optional<std::string> TagSuggest::site(const LibraryItem& item) {
    auto of = [](std::string_view raw) -> std::optional<std::string> {
        const std::string text = fullLowercased(trimmedWhere(raw, isBlankNotBreak));
        // Besides the usual prefixes, a bare host passes if it has a dot and no space. A title
        // such as "Photo no. 3" is turned away by its spaces.
        const bool looksLikeAddress = text.starts_with("http://") || text.starts_with("https://") ||
                                      text.starts_with("www.") ||
                                      (text.find('.') != std::string::npos && text.find(' ') == std::string::npos);
        if (!looksLikeAddress) return std::nullopt;
        std::string host = siteHost(text);
        // Turns away hosts without a dot, such as "localhost".
        if (host.find('.') == std::string::npos) return std::nullopt;
        return host;
    };
    // An address that yields no site does not end the search; the source is tried next.
    if (item.url)
        if (auto host = of(*item.url)) return host;
    return of(item.source);
}

std::string TagSuggest::recentKey(const fs::path& folder) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(folder, ignored);
    // A failed lookup gives an empty path, so the folder as passed is used instead of one key
    // shared by all such folders.
    if (absolute.empty()) absolute = folder;
    // Normalising is purely textual and follows no links. It keeps a final slash, which the loop
    // then removes: "/a/x/../b/" becomes "/a/b", while the root "/" stays.
    std::string key = absolute.lexically_normal().string();
    while (key.size() > 1 && key.ends_with('/')) key.pop_back();
    return key;
}

std::vector<std::string> TagSuggest::recentTags(const std::optional<fs::path>& folder, const Prefs& prefs) {
    if (!folder) return {};
    // This copy must stay alive through the function, because the pointers below lead into it. A
    // missing entry or one of another shape gives an empty list, and entries that are not strings
    // are skipped.
    const JSONValue stored = prefs.value(PrefKeys::recentTags);
    const JSONObject* byFolder = stored.objectValue();
    const JSONValue* list = byFolder ? byFolder->find(recentKey(*folder)) : nullptr;
    const JSONValue::Array* array = list ? list->arrayValue() : nullptr;
    std::vector<std::string> out;
    if (!array) return out;
    for (const JSONValue& entry : *array)
        if (const std::string* tag = entry.stringValue()) out.push_back(*tag);
    return out;
}

void TagSuggest::noteRecent(const std::string& tag, const std::optional<fs::path>& folder, Prefs& prefs) {
    if (!folder) return;
    JSONValue::Array list{JSONValue::string(tag)};
    for (std::string& kept : recentTags(folder, prefs)) {
        if (list.size() == kRecentKept) break;
        // Drops the tag's earlier entry, also one that differs only in how its accents are
        // encoded, so the tag moves to the front and does not appear twice.
        if (!canonicallyEqual(kept, tag)) list.push_back(JSONValue::string(std::move(kept)));
    }
    const JSONValue stored = prefs.value(PrefKeys::recentTags);
    // Starts from the whole stored object, so the lists of other folders survive the write. A
    // stored value that is no object is replaced by a new one.
    JSONObject byFolder = stored.objectValue() ? *stored.objectValue() : JSONObject();
    byFolder.set(recentKey(*folder), JSONValue::array(std::move(list)));
    prefs.set(PrefKeys::recentTags, JSONValue::object(std::move(byFolder)));
}

} // namespace roza
