#include "library/LibraryItem.h"

#include "base/Files.h"
#include "base/JSONFields.h"
#include "base/Text.h"
#include "library/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <optional>
#include <type_traits>

namespace roza {

namespace {

constexpr std::array<std::string_view, 39> itemKeys = {"id",
                                                       "kind",
                                                       "title",
                                                       "file",
                                                       "size",
                                                       "bytes",
                                                       "format",
                                                       "source",
                                                       "date",
                                                       "addedAt",
                                                       "tags",
                                                       "folder",
                                                       "notes",
                                                       "starred",
                                                       "deleted",
                                                       "deletedAt",
                                                       "width",
                                                       "height",
                                                       "palette",
                                                       "animated",
                                                       "converting",
                                                       "convertError",
                                                       "originalFile",
                                                       "ocr",
                                                       "path",
                                                       "originPath",
                                                       "viewBox",
                                                       "stroke",
                                                       "color",
                                                       "weights",
                                                       "styles",
                                                       "family",
                                                       "foundry",
                                                       "url",
                                                       "setId",
                                                       "previewTitle",
                                                       "previewDescription",
                                                       "previewImage",
                                                       "hash"};

const JSONKeyIndex& itemKeyIndex() {
    static const JSONKeyIndex index(itemKeys);
    return index;
}

bool textsEqual(const CompactText& a, const CompactText& b) { return a == b || canonicallyEqual(a, b); }

bool textsEqual(const OptionalText& a, const OptionalText& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || canonicallyEqual(*a, *b);
}

// Equal handles are one kept text; unequal ones may still be canonically equivalent.
bool textsEqual(const InternedText& a, const InternedText& b) { return a == b || canonicallyEqual(a, b); }

bool textsEqual(const OptionalInternedText& a, const OptionalInternedText& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a == b || canonicallyEqual(*a, *b);
}

bool textsEqual(const OptionalDigest& a, const OptionalDigest& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a == b || canonicallyEqual(*a, *b);
}

bool textsEqual(const PackedPalette& a, const PackedPalette& b) {
    if (a.size() != b.size()) return false;
    if (a.isPacked() && b.isPacked()) return a == b; // hex digits are equivalent only when equal
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return canonicallyEqual(x, y); });
}

bool textsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return canonicallyEqual(x, y); });
}

bool textsEqual(const PackedTags& a, const PackedTags& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](std::string_view x, std::string_view y) { return canonicallyEqual(x, y); });
}

bool textsEqual(const OptionalBox<std::vector<std::string>>& a, const OptionalBox<std::vector<std::string>>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || textsEqual(*a, *b);
}

// An item read member by member as its object's walk meets them, each straight into its field: the
// walk notes which members it met and which it could not read, and the item is whole when every
// required member was met and every member met was read. Of a key met more than once the last
// counts, as it does for every record: each meeting reads its field afresh, a null putting back the
// field's default. A text many items share is most often the one the item before had there (the
// items of a day, of a format, of a board come together): each such field on each thread keeps the
// handle it took last; another text has its look-up begun when met and ended once the walk is over,
// so that what the look-up reads first has come into the cache meanwhile.
class ItemReading {
    static_assert(std::is_trivially_destructible_v<InternedText::Ahead>, "a look-up begun needs no ending");

public:
    // The item's longer id, title, file name, read words and web address are lent by `room` when given.
    ItemReading(LibraryItem& item, TextRoom* room) : item_(item), room_(room) {}

    // The member under the key in `slot` of itemKeys (itemKeys.size() for another key).
    void read(std::size_t slot, const JSONTapeValue& value) {
        static_assert(itemKeys.size() == 39, "a case for each key");
        bool ok = true;
        switch (slot) {
        case 0:
            ok = text(value, item_.id);
            break;
        case 1:
            ok = shared(kKind, value, item_.kind);
            break;
        case 2:
            ok = text(value, item_.title);
            break;
        case 3:
            ok = text(value, item_.file);
            break;
        case 4:
            ok = shared(kSize, value, item_.size);
            break;
        case 5:
            ok = readValue(value, item_.bytes);
            break;
        case 6:
            ok = shared(kFormat, value, item_.format);
            break;
        case 7:
            ok = shared(kSource, value, item_.source);
            break;
        case 8:
            ok = shared(kDate, value, item_.date);
            break;
        case 9:
            ok = readValue(value, item_.addedAt);
            break;
        case 10:
            ok = readValue(value, item_.tags);
            break;
        case 11: { // an optional shared text: null is none
            InternedText folder;
            if (shared(kFolder, value, folder))
                item_.folder = folder; // taken again at the end when its look-up was begun
            else if (value.isNull())
                item_.folder.reset();
            else
                ok = false;
            break;
        }
        case 12:
            ok = readValue(value, item_.notes);
            break;
        case 13:
            ok = readValue(value, item_.starred);
            break;
        case 14:
            ok = readValue(value, item_.deleted);
            break;
        case 15:
            ok = readOptional(value, rare().deletedAt);
            break;
        case 16:
            ok = defaulted(value, item_.width, 0u);
            break;
        case 17:
            ok = defaulted(value, item_.height, 0u);
            break;
        case 18:
            ok = defaulted(value, item_.palette, PackedPalette());
            break;
        case 19:
            ok = defaulted(value, item_.animated, false);
            break;
        case 20:
            ok = defaulted(value, item_.converting, false);
            break;
        case 21:
            ok = readOptional(value, rare().convertError);
            break;
        case 22:
            ok = readOptional(value, rare().originalFile);
            break;
        case 23:
            ok = optionalText(value, item_.ocr);
            break;
        case 24:
            ok = readOptional(value, rare().path);
            break;
        case 25:
            ok = readOptional(value, rare().originPath);
            break;
        case 26:
            ok = readOptional(value, rare().viewBox);
            break;
        case 27:
            ok = readOptional(value, rare().stroke);
            break;
        case 28:
            ok = readOptional(value, rare().color);
            break;
        case 29:
            ok = readOptional(value, rare().weights);
            break;
        case 30:
            ok = readOptional(value, rare().styles);
            break;
        case 31:
            ok = readOptional(value, rare().family);
            break;
        case 32:
            ok = readOptional(value, rare().foundry);
            break;
        case 33:
            ok = optionalText(value, item_.url);
            break;
        case 34:
            ok = readOptional(value, rare().setId);
            break;
        case 35:
            ok = readOptional(value, rare().previewTitle);
            break;
        case 36:
            ok = readOptional(value, rare().previewDescription);
            break;
        case 37:
            ok = readOptional(value, rare().previewImage);
            break;
        case 38:
            ok = readOptional(value, item_.hash);
            break;
        default:
            return; // not a member of the record
        }
        const std::uint64_t bit = std::uint64_t(1) << slot;
        met_ |= bit;
        unread_ = ok ? unread_ & ~bit : unread_ | bit;
    }

    // Whether the walk read a whole item.
    bool finish() {
        if (unread_ != 0 || (met_ & kRequired) != kRequired) return false;
        Repeats& last = repeats();
        for (unsigned which = 0; which < kSharedCount; ++which)
            if (begun_ & (1u << which)) {
                const InternedText handle = last[which].take(ahead(which));
                if (which == kFolder)
                    item_.folder = handle;
                else
                    sharedField(Shared(which)) = handle;
            }
        // The rare block is made only when the object names one of its members, and let go again when
        // each was null.
        if (rareMade_) item_.dropRareIfEmpty();
        return true;
    }

private:
    enum Shared { kKind, kSize, kFormat, kSource, kDate, kFolder, kSharedCount };
    // id, kind, title, file, size, bytes, format, source, date, addedAt, tags, notes, starred, deleted.
    static constexpr std::uint64_t kRequired = 0x77FF;

    using Repeats = std::array<InternedText::Repeat, kSharedCount>;
    static Repeats& repeats() {
        thread_local Repeats last;
        return last;
    }
    // A shared text: the field's last again, or its look-up begun; false when the value is not a text.
    bool shared(Shared which, const JSONTapeValue& value, InternedText& out) {
        const std::optional<std::string_view> text = value.string();
        begun_ &= ~(1u << which);
        if (!text) return false;
        if (repeats()[which].repeats(*text, out)) return true;
        new (aheadBytes_ + which * sizeof(InternedText::Ahead)) InternedText::Ahead(*text);
        begun_ |= 1u << which;
        return true;
    }
    InternedText& sharedField(Shared which) {
        switch (which) {
        case kKind:
            return item_.kind;
        case kSize:
            return item_.size;
        case kFormat:
            return item_.format;
        case kSource:
            return item_.source;
        default:
            return item_.date;
        }
    }
    // The look-up begun for a shared field, made in its place of aheadBytes_ when begun.
    const InternedText::Ahead& ahead(unsigned which) {
        return *std::launder(reinterpret_cast<InternedText::Ahead*>(aheadBytes_ + which * sizeof(InternedText::Ahead)));
    }
    // A text, lent by the room when there is one; false when the value is not a text.
    bool text(const JSONTapeValue& value, CompactText& out) {
        if (!room_) return readValue(value, out);
        const std::optional<std::string_view> text = value.string();
        if (!text) return false;
        out.lend(*text, *room_);
        return true;
    }
    // An optional text the same way: null is none.
    bool optionalText(const JSONTapeValue& value, OptionalText& out) {
        if (!room_) return readOptional(value, out);
        if (const std::optional<std::string_view> text = value.string()) {
            out.lend(*text, *room_);
            return true;
        }
        if (!value.isNull()) return false;
        out.reset();
        return true;
    }
    // A member with a default: read, or the default back for null.
    template <class T> static bool defaulted(const JSONTapeValue& value, T& out, T fallback) {
        if (readValue(value, out)) return true;
        if (!value.isNull()) return false;
        out = std::move(fallback);
        return true;
    }
    LibraryItem::Rare& rare() {
        rareMade_ = true;
        return item_.makeRare();
    }

    LibraryItem& item_;
    TextRoom* room_;
    std::uint64_t met_ = 0, unread_ = 0;
    unsigned begun_ = 0; // the shared fields whose look-ups are begun
    alignas(InternedText::Ahead) unsigned char aheadBytes_[kSharedCount * sizeof(InternedText::Ahead)];
    bool rareMade_ = false;
};

} // namespace

std::optional<LibraryItem> LibraryItem::decode(const JSONElement& object) {
    LibraryItem item;
    if (!decodeInto(object, item)) return std::nullopt;
    return item;
}

bool LibraryItem::decodeInto(const JSONElement& object, LibraryItem& item) {
    return decodeInto(JSONTapeValue(object), item);
}

bool LibraryItem::decodeInto(const JSONTapeValue& object, LibraryItem& item, TextRoom* room) {
    if (!object || !object.isObject()) return false;
    ItemReading reading(item, room);
    object.forEachMember(itemKeyIndex(),
                         [&](std::size_t slot, const JSONTapeValue& value) { reading.read(slot, value); });
    // A file name that leaves the library folder makes the entry unreadable.
    return reading.finish() && item.namesStayInside();
}

bool LibraryItem::namesStayInside() const {
    if (!fileNameStaysInside(file, kind)) return false;
    const Rare& held = rare();
    if (held.previewImage && !fileNameStaysInside(*held.previewImage, kind)) return false;
    if (held.originalFile && !fileNameStaysInside(*held.originalFile, kind)) return false;
    return true;
}

bool LibraryItem::fileNameStaysInside(std::string_view name, std::string_view kind) {
    if (name.empty()) return true;
    bool any = false;
    bool allDots = true;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string_view::npos) slash = name.size();
        std::string_view component = name.substr(at, slash - at);
        if (!component.empty()) {
            if (component == "..") return false;
            any = true;
            if (component != ".") allDots = false;
        }
        at = slash + 1;
    }
    if (!any || allDots) return false;
    // A font may stay where it was installed; nothing else names a place outside the library.
    if (name.front() == '/' && kind != "font") return false;
    return true;
}

bool LibraryItem::Rare::empty() const {
    return !deletedAt && !convertError && !originalFile && !path && !originPath && !viewBox && !stroke && !color &&
           !weights && !styles && !family && !foundry && !setId && !previewTitle && !previewDescription &&
           !previewImage;
}

const LibraryItem::Rare LibraryItem::noRare{};

namespace {

// Every member of two items through `same`, in the record's order.
template <class Same> bool sameMembers(const LibraryItem& a, const LibraryItem& o, const Same& same) {
    const LibraryItem::Rare& r = a.rare();
    const LibraryItem::Rare& q = o.rare();
    return same(a.id, o.id) && same(a.kind, o.kind) && same(a.title, o.title) && same(a.file, o.file) &&
           same(a.size, o.size) && same(a.bytes, o.bytes) && same(a.format, o.format) && same(a.source, o.source) &&
           same(a.date, o.date) && same(a.addedAt, o.addedAt) && same(a.tags, o.tags) && same(a.folder, o.folder) &&
           same(a.notes, o.notes) && same(a.starred, o.starred) && same(a.deleted, o.deleted) &&
           same(r.deletedAt, q.deletedAt) && same(a.width, o.width) && same(a.height, o.height) &&
           same(a.palette, o.palette) && same(a.animated, o.animated) && same(a.converting, o.converting) &&
           same(r.convertError, q.convertError) && same(r.originalFile, q.originalFile) && same(a.ocr, o.ocr) &&
           same(r.path, q.path) && same(r.originPath, q.originPath) && same(r.viewBox, q.viewBox) &&
           same(r.stroke, q.stroke) && same(r.color, q.color) && same(r.weights, q.weights) &&
           same(r.styles, q.styles) && same(r.family, q.family) && same(r.foundry, q.foundry) && same(a.url, o.url) &&
           same(r.setId, q.setId) && same(r.previewTitle, q.previewTitle) &&
           same(r.previewDescription, q.previewDescription) && same(r.previewImage, q.previewImage) &&
           same(a.hash, o.hash);
}

// Texts by canonical equivalence, the rest by their own ==.
struct Equivalent {
    template <class T> bool operator()(const T& a, const T& b) const { return a == b; }
    bool operator()(const CompactText& a, const CompactText& b) const { return textsEqual(a, b); }
    bool operator()(const OptionalText& a, const OptionalText& b) const { return textsEqual(a, b); }
    bool operator()(const InternedText& a, const InternedText& b) const { return textsEqual(a, b); }
    bool operator()(const OptionalInternedText& a, const OptionalInternedText& b) const { return textsEqual(a, b); }
    bool operator()(const OptionalDigest& a, const OptionalDigest& b) const { return textsEqual(a, b); }
    bool operator()(const PackedPalette& a, const PackedPalette& b) const { return textsEqual(a, b); }
    bool operator()(const PackedTags& a, const PackedTags& b) const { return textsEqual(a, b); }
    bool operator()(const OptionalBox<std::vector<std::string>>& a,
                    const OptionalBox<std::vector<std::string>>& b) const {
        return textsEqual(a, b);
    }
};

// Everything as it is written: texts byte for byte, a number by its bits (0 and -0 are written
// apart), notes by their JSON text.
struct Identical {
    template <class T> bool operator()(const T& a, const T& b) const { return a == b; }
    bool operator()(const OptionalBox<double>& a, const OptionalBox<double>& b) const {
        if (!a || !b) return !a && !b;
        return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
    }
    bool operator()(const CompactList<JSONValue>& a, const CompactList<JSONValue>& b) const {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const JSONValue& x, const JSONValue& y) { return x.encoded() == y.encoded(); });
    }
};

} // namespace

bool LibraryItem::isEqual(const LibraryItem& other) const { return sameMembers(*this, other, Equivalent{}); }

bool LibraryItem::isIdentical(const LibraryItem& other) const { return sameMembers(*this, other, Identical{}); }

bool LibraryItem::fileLeavesLibrary(const std::filesystem::path& root) const {
    if (file.empty()) return false;
    const std::string path = filePath(root);
    if (!somethingAt(path)) return false;
    return !fileInsideLibrary(path, root);
}

bool LibraryItem::movesAsPicture() const { return animated || fullUppercased(format) == "GIF"; }

std::string LibraryItem::filePath(const std::filesystem::path& root) const {
    if (!file.empty() && file.front() == '/') return file;
    std::string folder = (root / "files").string();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder + file;
}

} // namespace roza
