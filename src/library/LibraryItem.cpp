#include "library/LibraryItem.h"

#include "base/Files.h"
#include "base/JSONFields.h"
#include "base/Text.h"

#include <algorithm>
#include <bit>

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

bool textsEqual(const std::string& a, const std::string& b) { return canonicallyEqual(a, b); }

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

// A shared member's text with its look-up begun (nothing when the member is absent or not a text):
// the look-ups of an item's shared texts are begun before its other members are read and ended
// after, so that what each reads first has come into the cache meanwhile.
std::optional<InternedText::Ahead> sharedText(const JSONTapeValue& member) {
    std::optional<InternedText::Ahead> ahead; // made where it is returned to, not copied there
    if (member)
        if (const std::optional<std::string_view> text = member.string()) ahead.emplace(*text);
    return ahead;
}

// As readRequired into an interned text.
bool readShared(const std::optional<InternedText::Ahead>& text, InternedText& out) {
    if (!text) return false;
    out = InternedText(*text);
    return true;
}

} // namespace

std::optional<LibraryItem> LibraryItem::decode(const JSONElement& object) {
    LibraryItem item;
    if (!decodeInto(object, item)) return std::nullopt;
    return item;
}

bool LibraryItem::decodeInto(const JSONElement& object, LibraryItem& item) {
    if (!object.isObject()) return false;
    auto m = collectTapeMembers<itemKeys.size()>(object, itemKeyIndex());
    // The texts many items share are looked up after the item's other members are read, and their
    // look-ups begun before.
    const auto kind = sharedText(m[1]), size = sharedText(m[4]), format = sharedText(m[6]), source = sharedText(m[7]),
               date = sharedText(m[8]), folder = sharedText(m[11]);
    bool ok =
        readRequired(m[0], item.id) && readRequired(m[2], item.title) && readRequired(m[3], item.file) &&
        readRequired(m[5], item.bytes) && readRequired(m[9], item.addedAt) && readRequired(m[10], item.tags) &&
        readRequired(m[12], item.notes) && readRequired(m[13], item.starred) && readRequired(m[14], item.deleted) &&
        readDefaulted(m[16], item.width) && readDefaulted(m[17], item.height) && readDefaulted(m[18], item.palette) &&
        readDefaulted(m[19], item.animated) && readDefaulted(m[20], item.converting) && readOptional(m[23], item.ocr) &&
        readOptional(m[38], item.hash) && readShared(kind, item.kind) && readShared(size, item.size) &&
        readShared(format, item.format) && readShared(source, item.source) && readShared(date, item.date) &&
        (folder ? (item.folder = InternedText(*folder), true) : readOptional(m[11], item.folder));
    if (!ok) return false;
    // The rare block is made only when the object names one of its members (and let go again when each was null).
    const bool anyRare = m[15] || m[21] || m[22] || m.anyIn(24, 38);
    if (anyRare) {
        Rare& r = item.makeRare();
        ok = readOptional(m[15], r.deletedAt) && readOptional(m[21], r.convertError) &&
             readOptional(m[22], r.originalFile) && readOptional(m[24], r.path) && readOptional(m[25], r.originPath) &&
             readOptional(m[26], r.viewBox) && readOptional(m[27], r.stroke) && readOptional(m[28], r.color) &&
             readOptional(m[29], r.weights) && readOptional(m[30], r.styles) && readOptional(m[31], r.family) &&
             readOptional(m[32], r.foundry) && readOptional(m[33], r.url) && readOptional(m[34], r.setId) &&
             readOptional(m[35], r.previewTitle) && readOptional(m[36], r.previewDescription) &&
             readOptional(m[37], r.previewImage);
        if (!ok) return false;
        item.dropRareIfEmpty();
    }
    if (!ok) return false;
    // A file name that leaves the library folder makes the entry unreadable.
    if (!fileNameStaysInside(item.file, item.kind)) return false;
    const Rare& rare = item.rare();
    if (rare.previewImage && !fileNameStaysInside(*rare.previewImage, item.kind)) return false;
    if (rare.originalFile && !fileNameStaysInside(*rare.originalFile, item.kind)) return false;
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
           !weights && !styles && !family && !foundry && !url && !setId && !previewTitle && !previewDescription &&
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
           same(r.styles, q.styles) && same(r.family, q.family) && same(r.foundry, q.foundry) && same(r.url, q.url) &&
           same(r.setId, q.setId) && same(r.previewTitle, q.previewTitle) &&
           same(r.previewDescription, q.previewDescription) && same(r.previewImage, q.previewImage) &&
           same(a.hash, o.hash);
}

// Texts by canonical equivalence, the rest by their own ==.
struct Equivalent {
    template <class T> bool operator()(const T& a, const T& b) const { return a == b; }
    bool operator()(const std::string& a, const std::string& b) const { return textsEqual(a, b); }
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
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return false;
    return !regularFileInside(path, root / "files");
}

std::string LibraryItem::filePath(const std::filesystem::path& root) const {
    if (!file.empty() && file.front() == '/') return file;
    std::string folder = (root / "files").string();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder + file;
}

} // namespace roza
