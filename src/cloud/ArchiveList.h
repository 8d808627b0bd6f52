#pragma once

// What a merge or a restore reads of a source library's list, and the plain rules it applies to it:
// the records, the reading and refusing of a list, the test that an item is already here, the check
// of an archived file name, the patch laid over an item brought in, and the counts of a run. No file
// is touched here.

#include "base/JSONValue.h"
#include "base/Text.h"
#include "library/BoardGroup.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace roza {

class JSONElement;

// One item of a source's list, as far as a merge or restore uses it: the intake works out the rest
// afresh for the copied file.
struct ArchivedItem {
    std::optional<std::string> id;
    std::string kind;
    std::string title;
    std::string file;
    std::vector<std::string> tags;
    std::optional<std::string> folder;
    std::vector<JSONValue> notes;
    bool starred = false;
    bool deleted = false;
    std::optional<std::string> url;
    std::optional<std::string> hash;
    std::optional<std::string> setId;
    std::optional<std::string> previewImage;
    std::optional<std::string> previewTitle;       // never empty
    std::optional<std::string> previewDescription; // never empty

    // Nothing when the value is not an object or one of its fields has a type that refuses it.
    static std::optional<ArchivedItem> read(const JSONElement& value);

    // The fields laid over the library item brought in for it: the title when it is not blank, the
    // board, the tags, the notes, the star (only ever set) and the address when not empty.
    JSONValue patch() const;

    // A link, or an item without a file: brought in by its address, not by a copy.
    bool isLinkEntry() const { return isLinkEntry(kind, file); }
    static bool isLinkEntry(std::string_view kind, std::string_view file) { return kind == "link" || file.empty(); }
};

// What a merge or a restore reads of a source's list.
struct ArchivedList {
    std::vector<ArchivedItem> items; // in the list's order, in the Trash or not
    std::map<std::string, std::string> folderColors;
    std::map<std::string, std::string> folderIcons;
    std::vector<std::string> tags;
    std::vector<std::string> folders;
    std::vector<BoardGroup> boardGroups;
};

class JSONParser;

namespace LibraryArchive {

inline constexpr std::string_view kMergedSuffix = " (merged)";
inline constexpr std::size_t kChunkSize = 32;
inline constexpr std::size_t kMostFailedTitles = 50;

inline constexpr std::string_view kCantReadThatText = "Couldn't read that library";
inline constexpr std::string_view kNotALibraryText = "That folder isn't a Roza library";
inline constexpr std::string_view kIntoItselfText = "Can't merge a library into itself";
inline constexpr std::string_view kCantReadThisText = "Couldn't read this library, so nothing was added.";
inline constexpr std::string_view kCantOpenBackupText = "Couldn't open the backup";
inline constexpr std::string_view kBusyText = "A restore is already running";

// The whole list read from its bytes; throws LibraryActionError carrying `failureText` when the bytes
// are not JSON, not an object, "items" is not an array or holds one unreadable item, or the board
// colours or icons are not a map of texts. Other oddities are dropped quietly.
ArchivedList parseList(std::string_view bytes, std::string_view failureText);
// The same, parsed where the bytes lie (padded first when they lack the room) by a parser the
// caller keeps for its next parse: a run reads two long lists, and the second reuses the first's
// buffers instead of faulting in fresh ones.
ArchivedList parseList(std::string& bytes, std::string_view failureText, JSONParser& parser);

// The archived file name trimmed, or nothing when it is empty, begins with ".", holds "/", "\" or
// ":", or holds a control character: only such a name is used as a path part.
std::optional<std::string> safeFileName(std::string_view file);

// The fingerprints and link keys of a library's live items.
struct KnownSets {
    std::unordered_set<std::string, TextHash, std::equal_to<>> hashes;
    std::unordered_set<std::string, TextHash, std::equal_to<>> linkKeys;
};

// Whether a live archived item is already here: a link (or an item without a file) by the key of its
// address, any other item by its recorded fingerprint.
bool isAlreadyHere(const ArchivedItem& item, const KnownSets& known);
// The same test of an item's members as read.
bool isAlreadyHere(std::string_view kind, std::string_view file, std::optional<std::string_view> url,
                   std::optional<std::string_view> hash, const KnownSets& known);

// What a run keeps of a source item already here: enough to point the source's canvases at the
// library's item.
struct ItemHere {
    std::string id;
    std::optional<std::string> hash;
    std::optional<std::string> url;
    std::size_t bringBefore = 0; // how many items to bring come before it in the source's list
};

// A source's list as a run reads it: `list.items` holds only what the run brings, the live items
// not already here, in order; the others are read all the same (one unreadable refuses the list,
// as parseList refuses it) and then dropped, those already here counted and noted by id.
struct ListToBring {
    ArchivedList list;
    std::int64_t hereCount = 0;
    std::vector<ItemHere> here; // the ones with an id, in order
};
ListToBring parseListToBring(std::string& bytes, std::string_view failureText, JSONParser& parser,
                             const KnownSets& known);
// The same, the known sets asked for once the list has parsed, so that they can be worked out
// meanwhile.
ListToBring parseListToBring(std::string& bytes, std::string_view failureText, JSONParser& parser,
                             const std::function<const KnownSets&()>& known);

// The counts every merge and restore returns.
struct ImportSummary {
    std::int64_t added = 0;
    std::int64_t duplicates = 0;
    std::int64_t failed = 0;
    std::vector<std::string> failedTitles; // at most 50
    bool cancelled = false;

    // One more item that couldn't be brought; its title is kept while fewer than 50 are.
    void fail(const std::string& title);
    bool operator==(const ImportSummary&) const = default;
};

// What a merge would do, worked out before it starts.
struct MergePlan {
    std::int64_t items = 0;          // the source's items not in its Trash
    std::int64_t duplicates = 0;     // how many of those are already here
    std::vector<std::string> boards; // the open library's boards the source has too, in library order
    bool operator==(const MergePlan&) const = default;
};

// Archived items waiting to be matched to what the intake saved, by file name, in chunk order.
using Buckets = std::map<std::string, std::vector<ArchivedItem>>;

// Removes and gives the first item (by file name in UTF-8 byte order, then in order) with that
// recorded fingerprint.
std::optional<ArchivedItem> takeByHash(Buckets& buckets, const std::string& hash);

// Where consecutive items split into the intake's batches: a run of non-icons, or a run of icons of
// one set. Gives the sizes of the batches, in order.
std::vector<std::size_t> batchSizes(const std::vector<const ArchivedItem*>& items);

} // namespace LibraryArchive

} // namespace roza
