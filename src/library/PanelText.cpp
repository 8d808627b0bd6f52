/*
 * Turns items and typed text into the strings the panel shows and the patches it writes, changing
 * none of its inputs. Functions that give an optional use none for "nothing to write" or "nothing
 * to show". Tags and boards are compared exactly, so "Design" and "design" are two tags, while
 * badges and swatches fold case. Both the light test and the copied colour read their channels
 * through `rgb`. The one thing kept between calls is the collator that orders the boards.
 */
#include "library/PanelText.h"

#include "base/Collator.h"
#include "base/Text.h"
#include "library/TagSuggest.h"
#include "platform/Places.h"

#include <algorithm>
#include <unordered_set>

namespace roza::PanelText {

namespace {

// Spaces and tabs off both ends; newlines stay.
std::string trimmedBlanks(std::string_view text) {
    return trimmedWhere(text, [](Scalar c) { return c == ' ' || c == '\t'; });
}

// Of texts or of an item's tags.
template <class Texts> bool contains(const Texts& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Holds the complete list, not just the change, so callers must start from all the tags the item
// is to keep.
JSONValue tagsValue(const std::vector<std::string>& tags) {
    JSONValue::Array array;
    array.reserve(tags.size());
    for (const std::string& tag : tags) array.push_back(JSONValue::string(tag));
    JSONObject patch;
    patch.set("tags", JSONValue::array(std::move(array)));
    return JSONValue::object(std::move(patch));
}

// The 2 to 5 letters or digits after the last "." of a name cut at its first "?".
std::optional<std::string> extensionOf(std::string_view name) {
    const std::vector<std::string_view> pieces = splitNonEmpty(name, '?');
    if (pieces.empty()) return std::nullopt;
    const std::string_view cut = pieces.front();
    // The last dot counts: "photo.final.jpeg?w=200" is cut to "photo.final.jpeg" and gives "jpeg".
    const std::size_t dot = cut.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view extension = cut.substr(dot + 1);
    // Two to five characters, each a letter or a digit of any script ("ÄÖÜ", "٣٤"), not only ASCII's.
    const std::vector<Scalar> characters = decodeUtf8(extension);
    if (characters.size() < 2 || characters.size() > 5) return std::nullopt;
    if (!std::all_of(characters.begin(), characters.end(), isLetterOrNumber)) return std::nullopt;
    return std::string(extension);
}

std::string joined(const std::vector<std::string_view>& pieces, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (i > from) out += '/';
        out += pieces[i];
    }
    return out;
}

// The value 0 to 15 of one hex digit in either case, or -1 for any other character, which `rgb`
// takes as a reason to reject the colour.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> newName(std::string_view typed, std::string_view current) {
    std::string name = clippedCharacters(trimmed(typed), kNameLength);
    // Compared after trimming and clipping, so typing the current name with spaces around it
    // writes nothing.
    if (name.empty() || name == current) return std::nullopt;
    return name;
}

std::optional<std::string> newTag(std::string_view typed, const std::vector<std::string>& tags) {
    std::string tag = clippedCharacters(trimmed(typed), TagSuggest::kTagLength);
    if (tag.empty() || contains(tags, tag)) return std::nullopt;
    return tag;
}

std::vector<std::string> sharedTags(const std::vector<LibraryItem>& items) {
    std::vector<std::string> shared;
    if (items.empty()) return shared;
    for (std::string_view tag : items.front().tags)
        if (std::all_of(items.begin(), items.end(), [&](const LibraryItem& item) { return contains(item.tags, tag); }))
            shared.emplace_back(tag);
    return shared;
}

std::vector<TagPatch> addingTag(const std::string& tag, const std::vector<LibraryItem>& items) {
    std::vector<TagPatch> patches;
    for (const LibraryItem& item : items) {
        // Items that already have the tag get no patch, so adding it again neither doubles it nor
        // rewrites them; the result may be empty.
        if (contains(item.tags, tag)) continue;
        std::vector<std::string> tags = item.tags.texts();
        tags.push_back(tag);
        patches.emplace_back(item.id, tagsValue(tags));
    }
    return patches;
}

std::vector<TagPatch> removingTag(const std::string& tag, const std::vector<LibraryItem>& items) {
    std::vector<TagPatch> patches;
    for (const LibraryItem& item : items) {
        if (!contains(item.tags, tag)) continue;
        std::vector<std::string> tags = item.tags.texts();
        std::erase(tags, tag);
        patches.emplace_back(item.id, tagsValue(tags));
    }
    return patches;
}

std::vector<std::string> boardChoices(const std::vector<std::string>& boards, const ItemList& items) {
    // The set and the list hold views, not copies: the texts in `boards` and `items` must stay
    // alive and unmoved until `sorted` is filled.
    std::unordered_set<std::string_view, TextHash, std::equal_to<>> seen;
    std::vector<std::string_view> names;
    auto add = [&](std::string_view name) {
        if (!name.empty() && seen.insert(name).second) names.push_back(name);
    };
    for (const std::string& board : boards) add(board);
    for (const LibraryItem& item : items)
        if (item.folder) add(*item.folder);

    // Opened on the first call and kept for the life of the process, so a later change of the
    // user's locale does not reorder the boards.
    static const Collator collator = Collator::open(Collator::userLocale());
    // Each sort key is made once per name here, rather than again in every comparison of the sort.
    std::vector<std::pair<std::string, std::string_view>> keyed;
    keyed.reserve(names.size());
    for (std::string_view name : names) keyed.emplace_back(collator.sortKey(name), name);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        // Different names can share a sort key; the bytes then decide, so the order does not
        // depend on the order the names came in.
        return utf8Less(a.second, b.second);
    });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (const auto& [key, name] : keyed) sorted.emplace_back(name);
    return sorted;
}

std::optional<std::string> sharedBoard(const std::vector<LibraryItem>& items) {
    if (items.empty() || !items.front().folder) return std::nullopt;
    const std::string& board = *items.front().folder;
    // An item on no board has an empty optional, which is unequal to every text, so it ends the
    // search just as another board does.
    for (const LibraryItem& item : items)
        if (item.folder != board) return std::nullopt;
    return board;
}

std::string badge(const LibraryItem& item) {
    if (item.kind == "link") return "LINK";
    // The steps run in this order on the lowercased text: ".PNG" loses its dot and shows "PNG",
    // and "image/webp" keeps only what follows the last slash.
    std::string format = fullLowercased(trimmedBlanks(item.format));
    if (format.starts_with('.')) format.erase(0, 1);
    if (const std::size_t slash = format.rfind('/'); slash != std::string::npos) format.erase(0, slash + 1);
    if (!format.empty()) return fullUppercased(format);
    const std::string_view names[] = {
        item.file, item.rare().previewImage ? std::string_view(*item.rare().previewImage) : "", item.title};
    for (std::string_view name : names)
        if (auto extension = extensionOf(name)) return fullUppercased(*extension);
    return fullUppercased(item.kind);
}

std::string shortPath(std::string_view path) {
    std::string result(path);
    const std::vector<std::string_view> pieces = splitNonEmpty(path, '/');
    if ((path.starts_with("/Users/") || path.starts_with("/home/")) && pieces.size() >= 2) {
        // The length of "/Users/ann" counted from its pieces: 1 + 5 + 1 + 3 = 10. The rest, with
        // its leading slash, follows the "~"; the bare home folder becomes just "~".
        const std::size_t home = 1 + pieces[0].size() + 1 + pieces[1].size();
        result = "~" + std::string(path.substr(home));
    }
    // Split again because "~" now counts as one piece: "/Users/ann/Pics/a.png" has three and stays
    // "~/Pics/a.png", while "/Users/ann/Pics/2024/a.png" has four and becomes "…/2024/a.png".
    const std::vector<std::string_view> shown = splitNonEmpty(result, '/');
    if (shown.size() >= 4) return "\u2026/" + joined(shown, shown.size() - 2);
    return result;
}

std::string homeTilde(std::string_view path) {
    const std::string home = Places::home().string();
    if (home.empty()) return std::string(path);
    if (path == home) return "~";
    // The character after the home folder must be a slash, or "/home/annex" would pass for a path
    // inside "/home/ann".
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

std::optional<std::string> resolution(const LibraryItem& item) {
    if (item.width == 0 || item.height == 0) return std::nullopt;
    return std::to_string(item.width) + " \u00D7 " + std::to_string(item.height);
}

std::vector<std::string> swatches(const std::vector<std::string>& palette) {
    std::vector<std::string> shown;
    std::unordered_set<std::string> seen;
    for (const std::string& colour : palette)
        if (seen.insert(fullLowercased(colour)).second) shown.push_back(colour);
    return shown;
}

std::optional<std::array<int, 3>> rgb(std::string_view colour) {
    std::string digits = trimmedBlanks(colour);
    if (digits.starts_with('#')) digits.erase(0, 1);
    // Each short digit is doubled, so "f80" becomes "ff8800" and the code below handles one layout
    // only. Lengths other than 3, 6 and 8 are refused next.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    // The first six are read; the alpha digits of an eight-digit colour are left alone.
    int value[6] = {};
    for (std::size_t i = 0; i < 6; ++i)
        if ((value[i] = hexDigit(digits[i])) < 0) return std::nullopt;
    // Two digits make one channel from 0 to 255: "ff8800" gives 255, 136 and 0.
    return std::array<int, 3>{value[0] * 16 + value[1], value[2] * 16 + value[3], value[4] * 16 + value[5]};
}

bool isLight(std::string_view colour) {
    const auto channels = rgb(colour);
    // The weights add up to 1000, so a grey is light from level 171: "#ababab" scores exactly
    // 171000 and passes, "#aaaaaa" scores 170000 and does not. Text that is no colour counts as
    // not light.
    return channels && 299 * (*channels)[0] + 587 * (*channels)[1] + 114 * (*channels)[2] >= 171000;
}

std::string copiedColour(std::string_view colour) {
    const auto channels = rgb(colour);
    if (!channels) return fullUppercased(colour);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "#";
    // A channel is at most 255, so both the quotient and the remainder by 16 stay within the 16
    // digits. "#f80" is copied as "#FF8800", and an eight-digit colour loses its alpha.
    for (int channel : *channels) {
        out += kHex[channel / 16];
        out += kHex[channel % 16];
    }
    return out;
}

std::string quickLookCaption(const LibraryItem& item) {
    std::vector<std::string> parts;
    if (std::string title = trimmedBlanks(item.title); !title.empty()) parts.push_back(std::move(title));
    if (!item.format.empty()) parts.push_back(fullUppercased(item.format));
    if (std::string size = trimmedBlanks(item.size); !size.empty() && size != "\u2014")
        parts.push_back(std::move(size));
    std::string caption;
    for (const std::string& part : parts) {
        // Every part is non-empty, so an empty caption means the first part; the separator
        // therefore stands only between parts, and with no parts the caption is empty.
        if (!caption.empty()) caption += " \u00B7 ";
        caption += part;
    }
    return caption;
}

} // namespace roza::PanelText
