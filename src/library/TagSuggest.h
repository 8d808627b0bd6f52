#pragma once

// Matching typed text against tag names, and the lists the tag picker shows: the list before anything
// is typed (suggested tags, new words, the user's own tags) and the list while typing (matches, new
// words, Create). Pure functions of values handed in; the context of the picked items is made
// elsewhere. The fold here is the program's one way of comparing words blind to capitals, accents
// and width; the library search folds its texts with it too.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace roza {

struct TagSuggest {
    // How well a name fits typed text; a higher value is a better fit.
    enum class Fit : int { none = 0, slipStart = 1, slip = 2, part = 3, word = 4, start = 5, folded = 6, exact = 7 };
    static std::optional<Fit> fitFromRaw(int raw);

    enum class Kind { tag, newWord, create, added };
    enum class Section { suggested, yours, matches };

    struct Row {
        std::string name;
        Kind kind = Kind::tag;
        Section section = Section::matches;
        std::optional<std::string> hint;
        bool operator==(const Row&) const = default;
    };

    struct List {
        std::vector<Row> rows;
        std::optional<std::size_t> lit;
        bool operator==(const List&) const = default;
    };

    using Counts = std::unordered_map<std::string, int>;

    // What the lists know of the library and the picked items. Tags are keyed by their exact bytes.
    struct Context {
        int picks = 0;
        std::vector<std::string> tags;                       // every tag, in the library's order
        Counts counts;                                       // items outside the Trash carrying each tag
        std::unordered_set<std::string> onAll;               // tags every pick carries
        Counts some;                                         // tags some picks carry, with how many
        std::vector<std::string> recent;                     // recent tags, latest first
        std::vector<std::string> suggested;                  // best first
        std::vector<std::string> newWords;                   // words of the pictures that are no tag yet
        std::unordered_map<std::string, std::string> folded; // each tag's fold key
        Counts recentRank;
        Counts suggestedRank;

        // True when the word's key equals the key of a tag every pick carries.
        bool isOnAll(std::string_view word) const;
        // The context after the tag was added to every pick.
        Context adding(const std::string& tag) const;
    };

    // The fold of a text: lower-cased in full (a final sigma stays one, "ß" stays "ß"); a text that
    // is not pure ASCII then loses its combining marks and its wide and narrow forms. Its UTF-8 bytes
    // are the text's key.
    static std::string fold(std::string_view text);
    static std::string key(std::string_view text) { return fold(text); }

    static Fit fit(std::string_view query, std::string_view name);
    static Fit fitOfKeys(std::string_view queryKey, std::string_view nameKey);
    static Fit slipFit(std::string_view queryKey, std::string_view nameKey);
    static bool wordStartMatch(std::string_view nameKey, std::string_view queryKey);

    // The list while typing; empty typed text gives the untyped list.
    static List list(std::string_view typed, const Context& context);
    // The list before anything is typed; nothing is lit.
    static List untypedList(const Context& context);

    // The names that fit the query, best fit first, equal fits in their order; a blank query gives
    // the names unchanged.
    static std::vector<std::string> rank(const std::vector<std::string>& names, std::string_view query);
    // The existing tag a new name stands for: same bytes, else the first with the same fold.
    static std::optional<std::string> existing(std::string_view name, const std::vector<std::string>& tags);
    // The tag a word names in a map from fold key to tag, allowing a plural ending.
    static std::optional<std::string> existingTag(std::string_view word,
                                                  const std::unordered_map<std::string, std::string>& byKey);

    // Adds together-scores: for every starting tag t (carried by more than one item) and every tag u
    // seen with it at least twice and allowed, when u is on a fifth or more of t's items, adds
    // weight × ratio × t's count ÷ divisor to u's score.
    static void scoreTogether(const Counts& start, const Counts& itemsOf,
                              const std::unordered_map<std::string, Counts>& together,
                              const std::unordered_set<std::string>& allowed,
                              std::unordered_map<std::string, double>& scores, double weight, double divisor);

    // Orders: whether a goes before b.
    static bool baseOrder(const std::string& a, const std::string& b, const Context& context);
    static bool matchOrder(const std::string& a, const std::string& b, const Context& context);
    static bool yoursOrder(const std::string& a, const std::string& b, const Context& context);
    static bool countOrder(const std::string& a, const std::string& b, const Counts& counts);
    static bool scoreOrder(const std::pair<std::string, double>& a, const std::pair<std::string, double>& b,
                           const Counts& counts);
    static bool nameOrder(const std::string& a, const std::string& b);

    // The hint beside a tag row: its item count with one pick, "3 of 5" with several.
    static std::optional<std::string> hint(const std::string& tag, const Context& context);
};

// Typed text as the tag to add: trimmed and cut to 40 characters; a tag with the same bytes, else
// the best-placed tag with the same fold, else the text as typed. Nothing for a blank text.
std::optional<std::string> tidyTagName(std::string_view typed, const TagSuggest::Context& context);

} // namespace roza
