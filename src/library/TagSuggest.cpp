/*
 * Grades how well typed text fits tag names and turns the result into the picker's rows. Texts are
 * first reduced to fold keys; fitOfKeys grades a pair of keys, and both list and rank put better
 * grades first. Equal grades in list, and the order before typing, come from chained comparators
 * that read the counts and ranks stored in the Context, so those maps must be filled beforehand.
 * The Context passed in is never changed: adding works on a copy.
 */
#include "library/TagSuggest.h"

#include "base/Text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace roza {

namespace {

// Trimming comes before clipping, so blanks in front do not use up the forty characters.
std::string typedTag(std::string_view typed) { return clippedCharacters(trimmed(typed), TagSuggest::kTagLength); }

// The caller picks the value for an absent tag to suit its order: 0 for counts, INT_MAX for ranks,
// where a lower number goes first and an unranked tag must go last.
int valueIn(const TagSuggest::Counts& map, const std::string& tag, int missing) {
    auto found = map.find(tag);
    return found == map.end() ? missing : found->second;
}

// The static empty string lets a missing tag be answered by reference too. Otherwise the reference
// points into the context's map and lasts only as long as that entry.
const std::string& keyIn(const TagSuggest::Context& context, const std::string& tag) {
    static const std::string empty;
    auto found = context.folded.find(tag);
    return found == context.folded.end() ? empty : found->second;
}

// -1 when a goes first, 1 when b does, 0 when the step cannot tell.
int moreFirst(int a, int b) { return a == b ? 0 : (a > b ? -1 : 1); }
int lessFirst(int a, int b) { return a == b ? 0 : (a < b ? -1 : 1); }

} // namespace

// The limits mirror the enumerators of Fit, so a new grade means changing them here as well.
std::optional<TagSuggest::Fit> TagSuggest::fitFromRaw(int raw) {
    if (raw < 0 || raw > 7) return std::nullopt;
    return static_cast<Fit>(raw);
}

// ASCII text has no marks or wide forms to strip, so it returns early. The test reads the
// lower-cased text, because lower-casing can itself give ASCII, as the Kelvin sign becomes "k".
std::string TagSuggest::fold(std::string_view text) {
    std::string lower = fullLowercased(text);
    if (!hasNonAscii(lower)) return lower;
    return withoutWidthsAndMarks(lower);
}

bool TagSuggest::wordStartMatch(std::string_view n, std::string_view q) {
    if (q.size() >= n.size()) return false;
    // Begins at 1 because a match at position 0 is a start fit, which fitOfKeys has tested
    // already. With n "red-car" and q "car", i = 4 is the hit: "-" before it is no word byte and
    // "c" is one.
    for (std::size_t i = 1; i + q.size() <= n.size(); ++i) {
        if (isWordByte(static_cast<unsigned char>(n[i - 1])) || !isWordByte(static_cast<unsigned char>(n[i]))) continue;
        if (n.compare(i, q.size(), q) == 0) return true;
    }
    return false;
}

TagSuggest::Fit TagSuggest::slipFit(std::string_view q, std::string_view n) {
    // Queries of three bytes or fewer get no tolerance, since one slip in so short a text would
    // fit far too many names. Sizes here are bytes, not characters.
    if (q.size() <= 3) return Fit::none;
    if (!std::all_of(q.begin(), q.end(), [](char c) { return isWordByte(static_cast<unsigned char>(c)); }))
        return Fit::none;
    // The words are views into n and hold no copies, so they must not outlive it.
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < n.size();) {
        while (at < n.size() && !isWordByte(static_cast<unsigned char>(n[at]))) ++at;
        std::size_t start = at;
        while (at < n.size() && isWordByte(static_cast<unsigned char>(n[at]))) ++at;
        if (at > start) words.push_back(n.substr(start, at - start));
    }
    // A query of 4 to 7 bytes may have one slip, a longer one two.
    const int allowed = q.size() < 8 ? 1 : 2;
    // Whole words are all tried before any word beginning, so a slip in the last word still wins
    // over the lower slipStart of the first.
    for (std::string_view word : words)
        if (slipDistance(q, word, allowed) <= allowed) return Fit::slip;
    // For a word still being typed: "phto" is compared with "phot", the first four bytes of
    // "photograph".
    for (std::string_view word : words)
        if (word.size() > q.size() && slipDistance(q, word.substr(0, q.size()), allowed) <= allowed)
            return Fit::slipStart;
    return Fit::none;
}

// The tests run from best grade to worst and the first that holds decides, so their order matters.
// Empty keys must leave first, because every name starts with an empty query. This never gives
// exact: the keys no longer show the spelling, so callers that hold the raw texts decide that.
TagSuggest::Fit TagSuggest::fitOfKeys(std::string_view q, std::string_view n) {
    if (q.empty() || n.empty()) return Fit::none;
    if (n == q) return Fit::folded;
    if (n.starts_with(q)) return Fit::start;
    if (wordStartMatch(n, q)) return Fit::word;
    if (bytesContain(n, q)) return Fit::part;
    return slipFit(q, n);
}

TagSuggest::Fit TagSuggest::fit(std::string_view query, std::string_view name) {
    if (utf8Equals(query, name)) return Fit::exact;
    return fitOfKeys(key(query), key(name));
}

// Compares fold keys, so the word "Sky" counts as present when every pick carries "sky".
bool TagSuggest::Context::isOnAll(std::string_view word) const {
    const std::string wordKey = key(word);
    for (const std::string& tag : onAll) {
        // A tag added in this opening (a new word, a name no item had) is not among the folded keys yet.
        auto found = folded.find(tag);
        if ((found != folded.end() ? found->second : key(tag)) == wordKey) return true;
    }
    return false;
}

// Erasing from some keeps a tag from being in both sets. The counts, the tag list and the fold
// keys stay as they were, so a brand-new tag has no entry there.
TagSuggest::Context TagSuggest::Context::adding(const std::string& tag) const {
    Context copy = *this;
    copy.onAll.insert(tag);
    copy.some.erase(tag);
    return copy;
}

// A step of 0 falls through to the next test. Recency beats use: a tag of recent rank 3 with one
// item goes before an unranked tag with 500. The exact text is compared only when the keys are
// equal, so "Cafe" and "café" still get a fixed order.
bool TagSuggest::baseOrder(const std::string& a, const std::string& b, const Context& c) {
    if (int step = lessFirst(valueIn(c.recentRank, a, INT_MAX), valueIn(c.recentRank, b, INT_MAX))) return step < 0;
    if (int step = moreFirst(valueIn(c.counts, a, 0), valueIn(c.counts, b, 0))) return step < 0;
    const std::string& keyA = keyIn(c, a);
    const std::string& keyB = keyIn(c, b);
    if (keyA == keyB) return utf8Less(a, b);
    return utf8BytesLess(keyA, keyB);
}

// Tags already on more of the picks lead, then the better suggestion; only after that do recency
// and use count.
bool TagSuggest::matchOrder(const std::string& a, const std::string& b, const Context& c) {
    if (int step = moreFirst(valueIn(c.some, a, 0), valueIn(c.some, b, 0))) return step < 0;
    if (int step = lessFirst(valueIn(c.suggestedRank, a, INT_MAX), valueIn(c.suggestedRank, b, INT_MAX)))
        return step < 0;
    return baseOrder(a, b, c);
}

// Leaves out the suggested rank. A suggestion that did not get one of the three suggested rows
// therefore has no advantage among the user's own tags.
bool TagSuggest::yoursOrder(const std::string& a, const std::string& b, const Context& c) {
    if (int step = moreFirst(valueIn(c.some, a, 0), valueIn(c.some, b, 0))) return step < 0;
    return baseOrder(a, b, c);
}

// Has no tie-break, so a caller that wants equal counts to keep their order must sort stably.
bool TagSuggest::countOrder(const std::string& a, const std::string& b, const Counts& counts) {
    return valueIn(counts, a, 0) > valueIn(counts, b, 0);
}

// The name settles the last ties, so the result does not depend on the order the pairs arrive in,
// even when they come from an unordered map.
bool TagSuggest::scoreOrder(const std::pair<std::string, double>& a, const std::pair<std::string, double>& b,
                            const Counts& counts) {
    if (a.second != b.second) return a.second > b.second;
    if (int step = moreFirst(valueIn(counts, a.first, 0), valueIn(counts, b.first, 0))) return step < 0;
    return utf8Less(a.first, b.first);
}

bool TagSuggest::nameOrder(const std::string& a, const std::string& b) { return utf8Less(a, b); }

std::optional<std::string> TagSuggest::hint(const std::string& tag, const Context& c) {
    if (c.picks < 2) {
        int count = valueIn(c.counts, tag, 0);
        if (count >= 1) return groupedWhole(count);
        return std::nullopt;
    }
    // With several picks only a tag on some of them gets a hint; a tag that none of them carries
    // gets none.
    auto some = c.some.find(tag);
    if (some == c.some.end()) return std::nullopt;
    return std::to_string(some->second) + " of " + std::to_string(c.picks);
}

TagSuggest::List TagSuggest::untypedList(const Context& c) {
    List list;
    std::unordered_set<std::string> shown;
    int suggestedRows = 0;
    for (const std::string& tag : c.suggested) {
        if (suggestedRows == 3) break;
        // A skipped tag does not use up a row: if the first of four suggestions is on every pick,
        // the other three are shown.
        if (c.onAll.contains(tag)) continue;
        shown.insert(tag);
        ++suggestedRows;
        list.rows.push_back({tag, Kind::tag, Section::suggested, hint(tag, c)});
    }
    int words = 0;
    for (const std::string& word : c.newWords) {
        if (words == 2) break;
        if (c.isOnAll(word)) continue;
        list.rows.push_back({word, Kind::newWord, Section::suggested, "New"});
        ++words;
    }
    std::vector<std::string> yours;
    // Leaves out what the suggested rows already show, so no tag is listed twice.
    for (const std::string& tag : c.tags)
        if (!c.onAll.contains(tag) && !shown.contains(tag)) yours.push_back(tag);
    std::stable_sort(yours.begin(), yours.end(),
                     [&](const std::string& a, const std::string& b) { return yoursOrder(a, b, c); });
    for (const std::string& tag : yours) list.rows.push_back({tag, Kind::tag, Section::yours, hint(tag, c)});
    return list;
}

TagSuggest::List TagSuggest::list(std::string_view typed, const Context& c) {
    const std::string t = typedTag(typed);
    if (t.empty()) return untypedList(c);
    const std::string q = key(t);
    std::vector<std::pair<std::string, Fit>> offered;
    bool alreadyAdded = false;
    for (const std::string& name : c.tags) {
        const std::string& n = keyIn(c, name);
        // A tag without a stored fold key cannot match. The typed key can be empty although t is
        // not, for instance when t is only combining marks.
        if (q.empty() || n.empty()) continue;
        Fit fit = fitOfKeys(q, n);
        if (fit == Fit::folded && utf8Equals(name, t)) fit = Fit::exact;
        if (fit == Fit::none) continue;
        // A tag on every pick is not offered again. If it is the very name typed, it becomes the
        // single "added" row instead, which also rules out Create.
        if (c.onAll.contains(name)) {
            if (fit == Fit::folded || fit == Fit::exact) alreadyAdded = true;
            continue;
        }
        offered.emplace_back(name, fit);
    }
    std::stable_sort(offered.begin(), offered.end(), [&](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return matchOrder(a.first, b.first, c);
    });
    List list;
    if (alreadyAdded) list.rows.push_back({t, Kind::added, Section::matches, std::nullopt});
    bool named = false;
    for (const auto& [name, fit] : offered) {
        list.rows.push_back({name, Kind::tag, Section::matches, hint(name, c)});
        // A tag with the same key is already offered, so Create would only make a second spelling
        // of it.
        if (fit == Fit::folded || fit == Fit::exact) named = true;
    }
    int words = 0;
    for (const std::string& word : c.newWords) {
        if (words == 2) break;
        const std::string w = key(word);
        // Only words that go on beyond the typed text are offered: "moun" brings up "mountain",
        // while "mountain" typed in full is left to the Create row.
        if (!w.starts_with(q) || w == q) continue;
        bool isOffered =
            std::any_of(offered.begin(), offered.end(), [&](const auto& pair) { return keyIn(c, pair.first) == w; });
        if (isOffered || c.isOnAll(word)) continue;
        list.rows.push_back({word, Kind::newWord, Section::matches, "New"});
        ++words;
    }
    if (!alreadyAdded && !named) list.rows.push_back({t, Kind::create, Section::matches, std::nullopt});
    // With the "added" row on top, no row is lit.
    if (alreadyAdded) return list;
    auto firstOf = [&](Kind kind) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < list.rows.size(); ++i)
            if (list.rows[i].kind == kind) return i;
        return std::nullopt;
    };
    // The front holds the best fit, so this one test covers all offered tags. A fit inside a word
    // or with slips is too weak to light; a new word goes first, then Create. Create is sure to be
    // there by then, since a tag of the same name would have taken the first branch.
    if (!offered.empty() && offered.front().second >= Fit::word)
        list.lit = firstOf(Kind::tag);
    else if (auto word = firstOf(Kind::newWord))
        list.lit = word;
    else
        list.lit = firstOf(Kind::create);
    return list;
}

std::vector<std::string> TagSuggest::rank(const std::vector<std::string>& names, std::string_view query) {
    const std::string q = trimmedWhere(query, isBlank);
    if (q.empty()) return names;
    const std::string qKey = key(q);
    // A fit is one of eight: the names are laid out fit by fit, best first, each fit's in their order
    // (what a stable sort by fit gives, with no name moved but into the answer).
    constexpr int kFits = static_cast<int>(Fit::exact) + 1;
    std::vector<Fit> fits;
    fits.reserve(names.size());
    std::array<std::size_t, kFits> counts{};
    for (const std::string& name : names) {
        const Fit fit = utf8Equals(name, q) ? Fit::exact : fitOfKeys(qKey, key(name));
        fits.push_back(fit);
        ++counts[static_cast<std::size_t>(fit)];
    }
    std::vector<std::string> out;
    out.reserve(names.size() - counts[static_cast<std::size_t>(Fit::none)]);
    // One pass for each grade in use. Fits of part, none, start, part give the names at 2, 0, 3;
    // the name without a fit is dropped, as the reserved size expects.
    for (int fit = kFits - 1; fit > static_cast<int>(Fit::none); --fit) {
        if (counts[static_cast<std::size_t>(fit)] == 0) continue;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (fits[i] == static_cast<Fit>(fit)) out.push_back(names[i]);
    }
    return out;
}

// Folds each tag afresh because no context is at hand. Among several tags with the same fold the
// list order decides, unlike tidyTagName, which takes the best placed.
std::optional<std::string> TagSuggest::existing(std::string_view name, const std::vector<std::string>& tags) {
    const std::string t = typedTag(name);
    for (const std::string& tag : tags)
        if (utf8Equals(tag, t)) return tag;
    if (t.empty()) return std::nullopt;
    const std::string folded = fold(t);
    for (const std::string& tag : tags)
        if (canonicallyEqual(fold(tag), folded)) return tag;
    return std::nullopt;
}

std::optional<std::string> TagSuggest::tagForLabel(std::string_view word,
                                                   const std::unordered_map<std::string, std::string>& byKey) {
    const std::string k = key(word);
    // The order of the tries is the preference: the word itself, then longer forms, then one "s"
    // less. So "box" can find "boxes" and "cats" can find "cat".
    std::vector<std::string> tries{k, k + "s", k + "es"};
    if (k.ends_with('s')) tries.push_back(k.substr(0, k.size() - 1));
    for (const std::string& attempt : tries)
        if (auto found = byKey.find(attempt); found != byKey.end()) return found->second;
    return std::nullopt;
}

void TagSuggest::addGroupScores(const Counts& start, const Counts& itemsOf,
                                const std::unordered_map<std::string, Counts>& together,
                                const std::unordered_set<std::string>& allowed,
                                std::unordered_map<std::string, double>& scores, double weight, double divisor) {
    for (const auto& [tag, count] : start) {
        auto items = itemsOf.find(tag);
        // A single other save is no evidence of a habit, and leaving here also keeps the division
        // below away from zero.
        if (items == itemsOf.end() || items->second <= 1) continue;
        auto partners = together.find(tag);
        if (partners == together.end()) continue;
        for (const auto& [partner, seen] : partners->second) {
            if (seen < 2 || allowed.empty() || !allowed.contains(partner)) continue;
            const double ratio = static_cast<double>(seen) / static_cast<double>(items->second);
            // Adds to what is there, so several groups can build up one tag. With 2 picks in the
            // group, 10 other saves, 3 of them tagged, weight 1.5 and divisor 4, the gain is 1.5 ×
            // 0.3 × 2 ÷ 4 = 0.225.
            if (ratio >= 0.2) scores[partner] += weight * ratio * count / divisor;
        }
    }
}

std::optional<std::string> tidyTagName(std::string_view typed, const TagSuggest::Context& context) {
    const std::string t = typedTag(typed);
    if (t.empty()) return std::nullopt;
    for (const std::string& tag : context.tags)
        if (utf8Equals(tag, t)) return t;
    const std::string k = TagSuggest::key(t);
    std::vector<std::string> same;
    for (const std::string& tag : context.tags) {
        auto found = context.folded.find(tag);
        if (found != context.folded.end() && found->second == k) same.push_back(tag);
    }
    if (same.empty()) return t;
    // Several stored tags may differ only in capitals or accents. The one matchOrder puts first is
    // taken, so typing "CAFE" reuses the spelling that leads in the picker.
    return *std::min_element(same.begin(), same.end(), [&](const std::string& a, const std::string& b) {
        return TagSuggest::matchOrder(a, b, context);
    });
}

} // namespace roza
