#pragma once

// One saved thing of a library (picture, video, link, font, icon; design files are pictures), as
// `library.json` stores it. The record's order (that of comparing and of the members in the file) is
// that of `itemKeys` in LibraryItem.cpp; the members here are grouped against padding. The members
// most items lack are in one side block (`rare()`), made only for an item that has one of them, so a library of
// 100,000 items does not hold them in every item; the short texts many items share are `InternedText`s, one kept copy
// each; the palette and the digest are packed when they are the usual hex texts.

#include "base/CompactList.h"
#include "base/CompactText.h"
#include "base/InternedText.h"
#include "base/JSONValue.h"
#include "base/OptionalBox.h"
#include "base/OptionalDigest.h"
#include "base/OptionalText.h"
#include "base/PackedPalette.h"
#include "base/PackedTags.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class JSONElement;
class JSONTapeValue;
class TextRoom;

struct LibraryItem {
    // The members most items lack, in one block that an item without any of them does not have: 8 bytes
    // in the item instead of 8 or more for each. In the record's order.
    struct Rare {
        OptionalBox<std::uint64_t> deletedAt; // whole seconds since 1970
        OptionalText convertError;
        OptionalText originalFile;                     // relative to "files": the file as it came in
        OptionalText path;                             // an icon's SVG markup
        OptionalText originPath;                       // where the file was imported or dropped from
        OptionalText viewBox;                          // an icon's SVG view box
        OptionalBox<double> stroke;                    // an icon's stroke width
        OptionalText color;                            // an icon's colour
        OptionalBox<std::vector<std::string>> weights; // a font's weights
        std::optional<std::uint32_t> styles;           // a font's number of styles
        OptionalText family;
        OptionalText foundry;
        OptionalText setId;
        OptionalText previewTitle;
        OptionalText previewDescription;
        OptionalText previewImage; // a link's preview picture, in "thumbs"

        // Whether every member is absent.
        bool empty() const;
    };

    // Kept in the item itself up to 22 bytes (an id of this program's or another's, most file names and
    // many titles), on the heap only past that.
    CompactText id;
    CompactText title;
    // Relative to the library's "files" folder ("/" between sub-folders); absolute only for a font;
    // empty when the item has no file.
    CompactText file;
    std::uint64_t bytes = 0;   // 0: unknown
    std::uint64_t addedAt = 0; // milliseconds since 1970; 0: unknown
    PackedTags tags;
    // The words read from the picture, once read: nearly every picture has them after its reading pass,
    // so they stay in the item rather than making the side block for nearly every item.
    OptionalText ocr;
    // A link's web address: one item in five of a library is a link, so it stays in the item rather
    // than making the side block for every link.
    OptionalText url;
    CompactList<JSONValue> notes; // notes and comments, kept raw

private:
    OptionalBox<Rare> rare_; // copied with the item (deep), as its members were

public:
    // The members of four bytes' alignment together, then the ones of one byte, so that none leaves
    // padding behind it: an item takes 216 bytes.
    InternedText kind;           // "image", "video", "link", "font" or "icon"
    InternedText size;           // as shown: "1 KB"
    InternedText format;         // as shown: "JPG"
    InternedText source;         // how it came in: "Pasted"; may be empty
    InternedText date;           // the day of saving as shown: "Jan 5, 2025"; may be empty
    OptionalInternedText folder; // the board that holds it
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The members of one byte's alignment together, so that none leaves padding behind it.
    PackedPalette palette; // "#rrggbb"
    OptionalDigest hash;   // the digest of the file's content
    bool starred = false;
    bool deleted = false; // in the trash
    bool animated = false;
    bool converting = false;

    // The rare members to read; an item without its block reads a shared empty one (nothing is made).
    const Rare& rare() const { return rare_ ? *rare_ : noRare; }
    // The rare members to write into: makes the item's block when it has none.
    Rare& makeRare() { return rare_ ? *rare_ : rare_.emplace(); }
    // Lets the block go when nothing is left in it.
    void dropRareIfEmpty() {
        if (rare_ && rare_->empty()) rare_.reset();
    }
    // Whether the item holds a block of its own (made by makeRare or a read that found a rare member).
    bool hasRareBlock() const { return rare_.has_value(); }

    // Reads one item from one JSON object, or nothing when the object cannot be an item: a required
    // member missing, null or of another type, an optional one of another type, or a file name that
    // leaves the library. Members the record does not have are ignored.
    static std::optional<LibraryItem> decode(const JSONElement& object);
    // The same into a fresh item: false, leaving it partly read, when the object cannot be an item.
    static bool decodeInto(const JSONElement& object, LibraryItem& item);
    // The same for a value read off its parse's tape (a list's entries walked on the tape). With a room, the
    // item's texts that do not fit in it are lent by the room (CompactText::lend, OptionalText::lend): for an
    // item that stays where it is beside the room and lives no longer than it (ItemBlock).
    static bool decodeInto(const JSONTapeValue& object, LibraryItem& item, TextRoom* room = nullptr);

    // Whether the file names the item holds (its file, its preview picture, the file it came in as) stay
    // inside the library folder; an item that names one leaving it is not an item that can be read.
    bool namesStayInside() const;
    // Whether a file name of an item of this kind stays inside the library folder.
    static bool fileNameStaysInside(std::string_view name, std::string_view kind);

    // Field by field in their order: texts by canonical equivalence, notes by JSONValue::equals.
    bool isEqual(const LibraryItem& other) const;
    bool operator==(const LibraryItem& other) const { return isEqual(other); }
    // Field by field as the list's file writes them: texts byte for byte, notes by their JSON text.
    // An item read again that is identical to one read before may stand for it.
    bool isIdentical(const LibraryItem& other) const;

    // Whether its pictures move: marked animated, or its format, in capitals, is "GIF" (whatever its
    // kind; each view asks of the kinds it plays).
    bool movesAsPicture() const;
    // The path of the item's file: `file` itself when it begins with "/", else under root's "files".
    std::string filePath(const std::filesystem::path& root) const;
    // Whether the item has a file on disk that is not one of the library's own: a link (or a name)
    // that does not lead to a regular file inside root's "files". Such an item is never read, nor
    // is anything drawn from it shown. A file that is simply missing does not leave.
    bool fileLeavesLibrary(const std::filesystem::path& root) const;

private:
    static const Rare noRare;
};

} // namespace roza
