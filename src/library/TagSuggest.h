#pragma once

// Matching typed text against tag names, and the lists the tag picker shows: the list before anything
// is typed (suggested tags, new words, the user's own tags) and the list while typing (matches, new
// words, Create). Pure functions of values handed in; the context of the picked items is made
// elsewhere. The fold here is the program's one way of comparing words blind to capitals, accents
// and width; the library search folds its texts with it too.

#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace roza {

class Prefs;

struct TagSuggest {
    // A tag name is at most this many user-perceived characters: typing or pasting more keeps the first.
    static constexpr std::size_t kTagLength = 40;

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
    static std::optional<std::string> tagForLabel(std::string_view word,
                                                  const std::unordered_map<std::string, std::string>& byKey);

    // The scores a board's or a site's other saves give: for every group with g picks in it and o
    // other saves (o at least 2), every allowed tag on u of them (u at least 2, u ÷ o at least a
    // fifth) gains weight × (u ÷ o) × g ÷ divisor.
    static void addGroupScores(const Counts& picksPerGroup, const Counts& othersPerGroup,
                               const std::unordered_map<std::string, Counts>& tagsPerGroup,
                               const std::unordered_set<std::string>& allowed,
                               std::unordered_map<std::string, double>& scores, double weight, double divisor);

    // --- the context of the picked items ---------------------------------------------------------

    // What the looks cache says of the picks (the first eight): the tag arrays of each one's nearest
    // look-alikes, nearest first; each one's picture words; how many pictures have each word and how
    // many have any; and the library's recent tags, latest first. All empty is a valid value.
    struct Hints {
        std::vector<std::vector<std::vector<std::string>>> lookAlikes;
        std::vector<std::vector<std::string>> labels;
        Counts labelCounts;
        int labelled = 0;
        std::vector<std::string> recent;
    };

    // The context of the picks over the library's items (those in the Trash count for nothing) and
    // its own tag list, with the suggestions the hints and the picks' boards and sites give.
    static Context context(const std::vector<LibraryItem>& picks, const std::vector<LibraryItem>& items,
                           const std::vector<std::string>& libraryTags, const Hints& hints);
    static Context context(const std::vector<LibraryItem>& picks, const ItemList& items,
                           const std::vector<std::string>& libraryTags, const Hints& hints);
    // The suggested tags and the new words, best first, of a context whose tags, counts, some and
    // onAll are made.
    struct Suggestions {
        std::vector<std::string> tags;
        std::vector<std::string> newWords;
    };
    static Suggestions suggest(const std::vector<LibraryItem>& picks, const std::vector<const LibraryItem*>& items,
                               const Context& context, const Hints& hints);
    // How many look-alikes of each pick are read in a library of this many saves outside the Trash.
    static std::size_t lookAlikesRead(std::size_t saves);
    // A save's site: its address's host (then its source's) without "www.", when it holds a dot.
    static std::optional<std::string> site(const LibraryItem& item);

    // The recent tags of a library folder (none: empty), latest first, from "native.recentTags".
    static std::vector<std::string> recentTags(const std::optional<std::filesystem::path>& folder, const Prefs& prefs);
    // Puts the tag first in the folder's recent tags (each once, 20 at most) and saves the preferences.
    static void noteRecent(const std::string& tag, const std::optional<std::filesystem::path>& folder, Prefs& prefs);
    // The key a folder's recent tags are kept under: its absolute, lexically normal path.
    static std::string recentKey(const std::filesystem::path& folder);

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
