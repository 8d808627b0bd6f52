/*
 * Turns typed letters into lists to pick from, keeping nothing between calls. hashWord finds the
 * word at the caret and its range, in the form removingWord takes to cut it out again.
 * tagsAndCounts yields the names and counts that tagList filters, orders by use and ranks against
 * the typed text; boardList ranks boards without counts. Counts are keyed through countKey, so a
 * direct lookup by name can miss where countOf finds the entry.
 */
#include "library/TypeToPick.h"

#include "base/Text.h"
#include "library/TagSuggest.h"

#include <algorithm>
#include <unordered_set>

namespace roza::TypeToPick {

namespace {

bool isLineBreak(Scalar c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
// White space without the line breaks, as the typed texts are trimmed.
bool isSpaceOnly(Scalar c) { return isWhiteSpace(c) && !isLineBreak(c); }
std::string trimmedSpaces(std::string_view text) { return trimmedWhere(text, isSpaceOnly); }

// Half of a surrogate pair is no character by itself, so it counts as part of the word: an emoji
// inside a #word does not split it.
bool breaksWord(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
    return isWhiteSpace(unit);
}

// Canonically equal spellings must share one key: é as one scalar and as e plus a combining accent
// both end in the composed form. Plain ASCII is already in that form and skips the work.
std::string countKey(std::string_view name) { return hasNonAscii(name) ? nfc(name) : std::string(name); }

std::optional<std::string> hintFor(const Counts& counts, std::string_view name) {
    int count = countOf(counts, name);
    if (count <= 0) return {};
    return groupedWhole(count);
}

bool sameName(std::string_view a, const std::optional<std::string>& b) { return b && canonicallyEqual(a, *b); }

} // namespace

int countOf(const Counts& counts, std::string_view name) {
    auto it = counts.find(countKey(name));
    return it == counts.end() ? 0 : it->second;
}

std::optional<HashWord> hashWord(std::string_view text, long caret) {
    const std::u16string units = utf16Units(text);
    // A caret equal to the size is valid, being the end of the text. The negative test comes first
    // because the cast would turn such a caret into a huge offset.
    if (caret < 0 || static_cast<std::size_t>(caret) > units.size()) return {};
    // In "see #cat now" with the caret at 6, start walks back to 4 and end runs on to 8, giving
    // the range {4, 4} and the typed text "cat".
    std::size_t start = static_cast<std::size_t>(caret);
    while (start > 0 && !breaksWord(units[start - 1])) --start;
    std::size_t end = static_cast<std::size_t>(caret);
    while (end < units.size() && !breaksWord(units[end])) ++end;
    // The '#' must open the word, so "a#b" gives nothing, while a lone "#" gives a word with empty
    // typed text.
    if (end == start || units[start] != u'#') return {};
    return HashWord{{start, end - start},
                    fromUtf16Units(std::u16string_view(units).substr(start + 1, end - start - 1))};
}

std::pair<std::string, std::size_t> removingWord(Range range, std::string_view text) {
    const std::u16string units = utf16Units(text);
    // A range reaching past the end leaves the text as it is, with the caret at its end.
    if (units.size() < range.location + range.length) return {std::string(text), units.size()};
    std::vector<Scalar> prefix = decodeUtf8(fromUtf16Units(std::u16string_view(units).substr(0, range.location)));
    std::vector<Scalar> suffix =
        decodeUtf8(fromUtf16Units(std::u16string_view(units).substr(range.location + range.length)));
    while (!prefix.empty() && isWhiteSpace(prefix.back())) prefix.pop_back();
    std::size_t lead = 0;
    while (lead < suffix.size() && isWhiteSpace(suffix[lead])) ++lead;
    suffix.erase(suffix.begin(), suffix.begin() + static_cast<std::ptrdiff_t>(lead));
    std::string before = encodeUtf8(prefix);
    std::string after = encodeUtf8(suffix);
    // With nothing before the word no joining space is added. Otherwise "see #cat now" without {4,
    // 4} becomes "see now" with the caret at 4, just after the space.
    if (before.empty()) return {after, 0};
    std::size_t caret = utf16Units(before).size();
    if (!after.empty()) return {before + " " + after, caret + 1};
    return {before, caret};
}

std::pair<std::vector<std::string>, Counts> tagsAndCounts(const std::vector<std::string>& libraryTags,
                                                          const ItemList& items) {
    Counts counts;
    std::vector<std::string> onItems; // first spelling of each tag, in the order met
    for (const auto& item : items) {
        if (item.deleted) continue;
        // Made afresh for each item, so an item holding two spellings of one tag adds one to its
        // count.
        std::unordered_set<std::string> seen;
        for (const auto& tag : item.tags) {
            if (tag.empty()) continue;
            std::string key = countKey(tag);
            if (!seen.insert(key).second) continue;
            if (counts[key]++ == 0) onItems.emplace_back(tag);
        }
    }
    std::vector<std::string> names;
    // Shared by both passes: a tag in the library's list keeps that spelling, and the items'
    // spelling of it is dropped.
    std::unordered_set<std::string> taken;
    for (const auto& tag : libraryTags) {
        if (tag.empty() || !taken.insert(countKey(tag)).second) continue;
        names.push_back(tag);
    }
    std::vector<std::string> extra;
    for (const auto& tag : onItems)
        if (taken.insert(countKey(tag)).second) extra.push_back(tag);
    // Sorted before joining, so the library's own order stays untouched.
    std::sort(extra.begin(), extra.end(), [](const std::string& a, const std::string& b) { return utf8Less(a, b); });
    names.insert(names.end(), extra.begin(), extra.end());
    return {std::move(names), std::move(counts)};
}

std::vector<std::string> orderedByUse(const std::vector<std::string>& names, const Counts& counts) {
    struct Keyed {
        int count;
        std::string key;
        // Points into the caller's names, which stay put during the sort; the strings are copied
        // only into the result.
        const std::string* name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    // Count and folded key are worked out once per name, not again in each comparison.
    for (const auto& name : names) keyed.push_back({countOf(counts, name), TagSuggest::fold(name), &name});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.key != b.key) return utf8BytesLess(a.key, b.key);
        return utf8Less(*a.name, *b.name);
    });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(*k.name);
    return out;
}

List tagList(const std::vector<std::string>& names, const Counts& counts, std::string_view typed,
             const std::optional<std::string>& chipTag) {
    bool anyName = false;
    std::vector<std::string> offered;
    offered.reserve(names.size());
    for (const auto& name : names) {
        if (name.empty()) continue;
        // Set before the chip's tag is left out: when that is the only tag, the list is empty but
        // does not claim there are no tags.
        anyName = true;
        if (sameName(name, chipTag)) continue;
        offered.push_back(name);
    }
    std::vector<std::string> ordered = orderedByUse(offered, counts);
    const std::string text = trimmedSpaces(typed);
    List list;
    const std::vector<std::string> shown = text.empty() ? std::move(ordered) : TagSuggest::rank(ordered, text);
    list.rows.reserve(shown.size());
    for (const auto& name : shown) list.rows.push_back({name, Row::Kind::tag, hintFor(counts, name), false});
    if (!text.empty()) {
        // A row is lit only after something is typed; typed text that matches nothing leaves no
        // rows, no lit row and no note.
        if (!list.rows.empty()) list.lit = 0;
    } else if (!anyName) {
        list.note = "No tags yet";
    }
    return list;
}

List boardList(const std::vector<std::string>& boards, const std::optional<std::string>& currentBoard,
               std::string_view query) {
    const std::string text = trimmedSpaces(query);
    List list;
    if (text.empty()) {
        // Offered only while the query is blank, and marked on when there is no current board.
        list.rows.push_back({"No board", Row::Kind::noBoard, {}, !currentBoard});
        for (const auto& board : boards)
            list.rows.push_back({board, Row::Kind::board, {}, sameName(board, currentBoard)});
        return list;
    }
    for (const auto& board : TagSuggest::rank(boards, text))
        list.rows.push_back({board, Row::Kind::board, {}, sameName(board, currentBoard)});
    if (list.rows.empty())
        list.note = "No matching boards";
    else
        list.lit = 0;
    return list;
}

std::optional<std::size_t> movedLit(const std::vector<Row>& rows, std::optional<std::size_t> lit, long step) {
    if (rows.empty()) return {};
    const long count = static_cast<long>(rows.size());
    // With no lit row, or one past the end of a shortened list, a step down starts at the first
    // row and any other step at the last.
    if (!lit || static_cast<long>(*lit) >= count) return step > 0 ? 0 : static_cast<std::size_t>(count - 1);
    // The remainder keeps the sign of step, so count is added before the last wrap: with 3 rows,
    // row 0 and step -1 give (0 - 1 + 3) % 3 = 2.
    return static_cast<std::size_t>((static_cast<long>(*lit) + (step % count) + count) % count);
}

} // namespace roza::TypeToPick
