#include "library/ListCopy.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/PieceMapping.h"
#include "base/TextRoom.h"
#include "base/ThreadPool.h"
#include "library/Descriptor.h"
#include "library/ItemBlock.h"
#include "library/ManifestRepair.h"
#include "library/ManifestSlices.h"
#include "library/ManifestText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace fs = std::filesystem;

namespace roza::ListCopy {

namespace {

// The file: its header; the slices of items, one after another, each a run of item records; then the
// tables: the list's resolved path, the rest of the manifest as the list's own JSON (its frame, the
// items list emptied), the entries kept raw, the shared texts the items name by number, where each
// slice lies with its item count and check sum, and whether the items' ids are distinct (as the repair's
// look for an id twice tells, so that a reading of the copy need not look again). Numbers are written in seven-bit
// groups, a text as its length and bytes; the header and the fixed-width numbers in this machine's byte order (a copy
// is never read on another machine).
constexpr std::array<char, 8> kMagic = {'R', 'O', 'Z', 'A', 'L', 'C', 'P', 'Y'};
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kSliceItems = 1024;
// Bounds a damaged copy cannot pass, however its check sums read.
constexpr std::uint64_t kSliceItemsMost = 1 << 16;
constexpr std::uint64_t kSliceBytesMost = std::uint64_t(256) << 20;
constexpr std::uint64_t kTablesBytesMost = std::uint64_t(1) << 30;

struct Header {
    std::array<char, 8> magic;
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint64_t inode;
    std::int64_t size;
    std::array<std::int64_t, 2> modified;
    std::array<std::int64_t, 2> changed;
    std::uint64_t items;
    std::uint64_t tablesAt, tablesBytes, tablesCheck;
    std::uint64_t fileBytes;
    std::uint64_t check; // of the header's bytes before it
};
static_assert(std::is_trivially_copyable_v<Header> && sizeof(Header) == 112, "a header without padding");

std::uint64_t checkOf(const void* data, std::size_t size) { return XXH3_64bits(data, size); }
std::uint64_t checkOf(std::string_view bytes) { return checkOf(bytes.data(), bytes.size()); }
std::uint64_t headerCheck(const Header& header) { return checkOf(&header, offsetof(Header, check)); }

bool stamps(const Header& header, const ReadMemory::Stamp& stamp) {
    return header.inode == stamp.inode && header.size == stamp.size && header.modified == stamp.modified &&
           header.changed == stamp.changed;
}

// What the members of an item hold, in its record's first number.
constexpr std::uint32_t kStarred = 1u << 0;
constexpr std::uint32_t kDeleted = 1u << 1;
constexpr std::uint32_t kAnimated = 1u << 2;
constexpr std::uint32_t kConverting = 1u << 3;
constexpr std::uint32_t kOcr = 1u << 4;
constexpr std::uint32_t kUrl = 1u << 5;
constexpr std::uint32_t kFolder = 1u << 6;
constexpr std::uint32_t kHash = 1u << 7;
constexpr std::uint32_t kHashPacked = 1u << 8; // an even count of lowercase hex digits, kept as their bytes
constexpr std::uint32_t kRare = 1u << 9;
constexpr std::uint32_t kNotes = 1u << 10;
constexpr std::uint32_t kTags = 1u << 11;
constexpr std::uint32_t kPalette = 1u << 12;
constexpr std::uint32_t kTagsKept = 1u << 13; // kept texts, by their numbers in the shared texts
constexpr std::uint32_t kFlagsAll = (1u << 14) - 1;

// The rare members an item has, in their order.
constexpr std::uint32_t kDeletedAt = 1u << 0;
constexpr std::uint32_t kConvertError = 1u << 1;
constexpr std::uint32_t kOriginalFile = 1u << 2;
constexpr std::uint32_t kPath = 1u << 3;
constexpr std::uint32_t kOriginPath = 1u << 4;
constexpr std::uint32_t kViewBox = 1u << 5;
constexpr std::uint32_t kStroke = 1u << 6;
constexpr std::uint32_t kColor = 1u << 7;
constexpr std::uint32_t kWeights = 1u << 8;
constexpr std::uint32_t kStyles = 1u << 9;
constexpr std::uint32_t kFamily = 1u << 10;
constexpr std::uint32_t kFoundry = 1u << 11;
constexpr std::uint32_t kSetId = 1u << 12;
constexpr std::uint32_t kPreviewTitle = 1u << 13;
constexpr std::uint32_t kPreviewDescription = 1u << 14;
constexpr std::uint32_t kPreviewImage = 1u << 15;
constexpr std::uint32_t kRareAll = (1u << 16) - 1;

class Out {
public:
    std::string bytes;

    void number(std::uint64_t value) {
        while (value >= 0x80) {
            bytes.push_back(char(value | 0x80));
            value >>= 7;
        }
        bytes.push_back(char(value));
    }
    void fixed(std::uint64_t value) {
        char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.append(raw, sizeof raw);
    }
    void text(std::string_view text) {
        number(text.size());
        bytes.append(text);
    }
};

class In {
public:
    explicit In(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == end_; }
    std::size_t left() const { return std::size_t(end_ - at_); }
    bool fail() {
        ok_ = false;
        at_ = end_;
        return false;
    }

    std::uint64_t number() {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 64 && at_ != end_; shift += 7) {
            const auto byte = std::uint8_t(*at_++);
            value |= std::uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
        fail();
        return 0;
    }
    std::uint64_t fixed() {
        std::uint64_t value = 0;
        if (left() < sizeof value) return fail(), 0;
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string_view bytes(std::uint64_t size) {
        if (size > left()) return fail(), std::string_view();
        const std::string_view bytes(at_, std::size_t(size));
        at_ += size;
        return bytes;
    }
    std::string_view text() { return bytes(number()); }
    // A count of entries of at least one byte each.
    std::size_t count() {
        const std::uint64_t count = number();
        if (count > left()) return fail(), 0;
        return std::size_t(count);
    }

private:
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The shared texts the items name, numbered as met: a kept text is one copy for the program's life,
// so its bytes' address stands for it.
class SharedTexts {
public:
    std::uint32_t numberOf(std::string_view kept) {
        const auto [at, fresh] = numbers_.try_emplace(kept.data(), std::uint32_t(texts_.size()));
        if (fresh) texts_.push_back(kept);
        return at->second;
    }
    const std::vector<std::string_view>& texts() const { return texts_; }

private:
    std::unordered_map<const char*, std::uint32_t> numbers_;
    std::vector<std::string_view> texts_;
};

void writeItem(const LibraryItem& item, Out& out, SharedTexts& shared) {
    std::array<char, 64> digits;
    const std::string_view hash = item.hash ? item.hash.textIn(digits) : std::string_view();
    const bool packedHash = item.hash && hash.size() % 2 == 0 && std::all_of(hash.begin(), hash.end(), isLowerHex);
    const LibraryItem::Rare& rare = item.rare();
    const bool hasRare = !rare.empty();
    std::uint32_t flags = 0;
    flags |= item.starred ? kStarred : 0;
    flags |= item.deleted ? kDeleted : 0;
    flags |= item.animated ? kAnimated : 0;
    flags |= item.converting ? kConverting : 0;
    flags |= item.ocr ? kOcr : 0;
    flags |= item.url ? kUrl : 0;
    flags |= item.folder ? kFolder : 0;
    flags |= item.hash ? kHash : 0;
    flags |= packedHash ? kHashPacked : 0;
    flags |= hasRare ? kRare : 0;
    flags |= item.notes.empty() ? 0 : kNotes;
    flags |= item.tags.empty() ? 0 : kTags;
    flags |= item.tags.isKept() ? kTagsKept : 0;
    flags |= item.palette.empty() ? 0 : kPalette;
    out.number(flags);
    out.text(item.id.view());
    out.text(item.title.view());
    out.text(item.file.view());
    out.number(item.bytes);
    out.number(item.addedAt);
    out.number(shared.numberOf(item.kind.str()));
    out.number(shared.numberOf(item.size.str()));
    out.number(shared.numberOf(item.format.str()));
    out.number(shared.numberOf(item.source.str()));
    out.number(shared.numberOf(item.date.str()));
    if (item.folder) out.number(shared.numberOf(*item.folder));
    out.number(item.width);
    out.number(item.height);
    if (item.tags.isKept()) {
        out.number(item.tags.size());
        for (std::string_view tag : item.tags) out.number(shared.numberOf(tag));
    } else if (!item.tags.empty()) {
        out.number(item.tags.size());
        for (std::string_view tag : item.tags) out.text(tag);
    }
    if (!item.palette.empty()) {
        out.number(item.palette.size());
        std::array<char, 7> colour;
        for (std::size_t at = 0; at < item.palette.size(); ++at) out.text(item.palette.colourIn(at, colour));
    }
    if (item.ocr) out.text(*item.ocr);
    if (item.url) out.text(*item.url);
    if (packedHash) {
        out.number(hash.size() / 2);
        for (std::size_t at = 0; at < hash.size(); at += 2) {
            const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
            out.bytes.push_back(char(nibble(hash[at]) << 4 | nibble(hash[at + 1])));
        }
    } else if (item.hash) {
        out.text(hash);
    }
    if (!item.notes.empty()) {
        out.number(item.notes.size());
        for (const JSONValue& note : item.notes) out.text(note.encoded());
    }
    if (!hasRare) return;
    std::uint32_t rareFlags = 0;
    rareFlags |= rare.deletedAt ? kDeletedAt : 0;
    rareFlags |= rare.convertError ? kConvertError : 0;
    rareFlags |= rare.originalFile ? kOriginalFile : 0;
    rareFlags |= rare.path ? kPath : 0;
    rareFlags |= rare.originPath ? kOriginPath : 0;
    rareFlags |= rare.viewBox ? kViewBox : 0;
    rareFlags |= rare.stroke ? kStroke : 0;
    rareFlags |= rare.color ? kColor : 0;
    rareFlags |= rare.weights ? kWeights : 0;
    rareFlags |= rare.styles ? kStyles : 0;
    rareFlags |= rare.family ? kFamily : 0;
    rareFlags |= rare.foundry ? kFoundry : 0;
    rareFlags |= rare.setId ? kSetId : 0;
    rareFlags |= rare.previewTitle ? kPreviewTitle : 0;
    rareFlags |= rare.previewDescription ? kPreviewDescription : 0;
    rareFlags |= rare.previewImage ? kPreviewImage : 0;
    out.number(rareFlags);
    const auto optional = [&](const OptionalText& text) {
        if (text) out.text(*text);
    };
    if (rare.deletedAt) out.number(*rare.deletedAt);
    optional(rare.convertError);
    optional(rare.originalFile);
    optional(rare.path);
    optional(rare.originPath);
    optional(rare.viewBox);
    if (rare.stroke) out.fixed(std::bit_cast<std::uint64_t>(*rare.stroke));
    optional(rare.color);
    if (rare.weights) {
        out.number(rare.weights->size());
        for (const std::string& weight : *rare.weights) out.text(weight);
    }
    if (rare.styles) out.number(*rare.styles);
    optional(rare.family);
    optional(rare.foundry);
    optional(rare.setId);
    optional(rare.previewTitle);
    optional(rare.previewDescription);
    optional(rare.previewImage);
}

// Reads one record into a fresh item, its longer texts lent by `room` as the list's reading lends
// them, and every other member set as that reading sets it; false when the record is damaged.
bool readItem(In& in, LibraryItem& item, TextRoom& room, const std::vector<InternedText>& shared) {
    const std::uint64_t flags = in.number();
    if (flags & ~std::uint64_t(kFlagsAll)) return in.fail();
    item.starred = flags & kStarred;
    item.deleted = flags & kDeleted;
    item.animated = flags & kAnimated;
    item.converting = flags & kConverting;
    item.id.lend(in.text(), room);
    item.title.lend(in.text(), room);
    item.file.lend(in.text(), room);
    item.bytes = in.number();
    item.addedAt = in.number();
    const auto sharedText = [&]() -> InternedText {
        const std::uint64_t number = in.number();
        if (number >= shared.size()) return in.fail(), InternedText();
        return shared[std::size_t(number)];
    };
    item.kind = sharedText();
    item.size = sharedText();
    item.format = sharedText();
    item.source = sharedText();
    item.date = sharedText();
    if (flags & kFolder) item.folder = sharedText();
    const auto number32 = [&]() -> std::uint32_t {
        const std::uint64_t number = in.number();
        if (number > 0xFFFFFFFFu) return in.fail(), 0;
        return std::uint32_t(number);
    };
    item.width = number32();
    item.height = number32();
    if (flags & kTagsKept) {
        const std::size_t count = in.count();
        if (count > 2) return in.fail();
        std::array<InternedText, 2> tags;
        std::size_t bytes = 0;
        for (std::size_t at = 0; at < count; ++at) bytes += (tags[at] = sharedText()).size();
        if (!in.ok()) return false;
        PackedTags::Builder builder(count, bytes);
        for (std::size_t at = 0; at < count; ++at) builder.add(tags[at]);
        item.tags = builder.take();
    } else if (flags & kTags) {
        const std::size_t count = in.count();
        std::array<std::string_view, 16> viewed;
        std::vector<std::string_view> more;
        std::size_t bytes = 0;
        for (std::size_t at = 0; at < count; ++at) {
            const std::string_view tag = in.text();
            if (at < viewed.size())
                viewed[at] = tag;
            else
                more.push_back(tag);
            bytes += tag.size();
        }
        if (!in.ok()) return false;
        PackedTags::Builder builder(count, bytes);
        for (std::size_t at = 0; at < count; ++at)
            builder.add(at < viewed.size() ? viewed[at] : more[at - viewed.size()]);
        item.tags = builder.take();
    }
    if (flags & kPalette) {
        const std::size_t count = in.count();
        if (count <= PackedPalette::kPackedMost) {
            std::array<std::string_view, PackedPalette::kPackedMost> colours;
            for (std::size_t at = 0; at < count; ++at) colours[at] = in.text();
            if (!in.ok()) return false;
            item.palette.assign(colours.data(), count);
        } else {
            std::vector<std::string> colours;
            colours.reserve(count);
            for (std::size_t at = 0; at < count; ++at) colours.emplace_back(in.text());
            if (!in.ok()) return false;
            item.palette = PackedPalette(std::move(colours));
        }
    }
    if (flags & kOcr) item.ocr.lend(in.text(), room);
    if (flags & kUrl) item.url.lend(in.text(), room);
    if (flags & kHashPacked) {
        const std::size_t count = in.count();
        const std::string_view packed = in.bytes(count);
        if (!in.ok() || count > 32) return in.fail();
        constexpr char kDigits[] = "0123456789abcdef";
        std::array<char, 64> digits;
        for (std::size_t at = 0; at < count; ++at) {
            digits[2 * at] = kDigits[std::uint8_t(packed[at]) >> 4];
            digits[2 * at + 1] = kDigits[std::uint8_t(packed[at]) & 0xF];
        }
        item.hash = OptionalDigest(std::string_view(digits.data(), 2 * count));
    } else if (flags & kHash) {
        item.hash = OptionalDigest(in.text());
    }
    if (flags & kNotes) {
        const std::size_t count = in.count();
        std::vector<JSONValue> notes;
        notes.reserve(count);
        for (std::size_t at = 0; at < count; ++at) {
            auto note = JSONValue::decode(in.text());
            if (!note || !in.ok()) return in.fail();
            notes.push_back(std::move(*note));
        }
        item.notes = std::move(notes);
    }
    if (flags & kRare) {
        const std::uint64_t rareFlags = in.number();
        if (rareFlags == 0 || (rareFlags & ~std::uint64_t(kRareAll))) return in.fail();
        LibraryItem::Rare& rare = item.makeRare();
        const auto optional = [&](std::uint32_t flag, OptionalText& text) {
            if (rareFlags & flag) text = OptionalText(in.text());
        };
        if (rareFlags & kDeletedAt) rare.deletedAt.emplace(in.number());
        optional(kConvertError, rare.convertError);
        optional(kOriginalFile, rare.originalFile);
        optional(kPath, rare.path);
        optional(kOriginPath, rare.originPath);
        optional(kViewBox, rare.viewBox);
        if (rareFlags & kStroke) rare.stroke.emplace(std::bit_cast<double>(in.fixed()));
        optional(kColor, rare.color);
        if (rareFlags & kWeights) {
            const std::size_t count = in.count();
            std::vector<std::string> weights;
            weights.reserve(count);
            for (std::size_t at = 0; at < count; ++at) weights.emplace_back(in.text());
            rare.weights.emplace(std::move(weights));
        }
        if (rareFlags & kStyles) rare.styles = number32();
        optional(kFamily, rare.family);
        optional(kFoundry, rare.foundry);
        optional(kSetId, rare.setId);
        optional(kPreviewTitle, rare.previewTitle);
        optional(kPreviewDescription, rare.previewDescription);
        optional(kPreviewImage, rare.previewImage);
    }
    return in.ok() && item.namesStayInside();
}

// Writes all of `bytes` at the descriptor's place; false when it cannot.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(std::size_t(wrote));
    }
    return true;
}

// Reads [offset, offset + size) of the descriptor's file into `into`; false when it gives fewer bytes.
bool readAt(int fd, std::uint64_t offset, std::size_t size, std::string& into) {
    into.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into.data() + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

std::mutex folderLock;
fs::path& installedFolder() {
    static fs::path folder;
    return folder;
}

std::string resolvedName(const fs::path& list) { return resolvedPath(list).string(); }

// Where a slice of records lies, as the tables give it.
struct SliceAt {
    std::uint64_t offset = 0, bytes = 0, items = 0, check = 0;
};

// Buffers for the slices' bytes, one a thread, taken and given back as the threads read.
class Buffers {
public:
    std::string take() {
        std::lock_guard guard(lock_);
        if (free_.empty()) return {};
        std::string buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void give(std::string buffer) {
        std::lock_guard guard(lock_);
        free_.push_back(std::move(buffer));
    }

private:
    std::mutex lock_;
    std::vector<std::string> free_;
};

// The header of the copy open as `fd` when it is whole, of this kind and made of `stamp`.
std::optional<Header> headerOf(int fd, const ReadMemory::Stamp& stamp) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    Header header{};
    std::string bytes;
    if (std::uint64_t(facts.st_size) < sizeof header || !readAt(fd, 0, sizeof header, bytes)) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.magic != kMagic || header.version != kVersion || header.headerBytes != sizeof header ||
        header.check != headerCheck(header) || header.fileBytes != std::uint64_t(facts.st_size) ||
        !stamps(header, stamp) || header.tablesAt < sizeof header || header.tablesBytes > kTablesBytesMost ||
        header.tablesAt + header.tablesBytes != header.fileBytes)
        return std::nullopt;
    return header;
}

std::optional<Copied> readCopy(int fd, const fs::path& list, const ReadMemory::Stamp& stamp, const ItemRepair* repair) {
    const std::optional<Header> header = headerOf(fd, stamp);
    if (!header) return std::nullopt;
    std::string tables;
    if (!readAt(fd, header->tablesAt, std::size_t(header->tablesBytes), tables) ||
        checkOf(tables) != header->tablesCheck)
        return std::nullopt;
    In in(tables);
    if (in.text() != resolvedName(list)) return std::nullopt;
    std::string frame(in.text());
    std::vector<JSONValue> unreadable(in.count());
    for (JSONValue& raw : unreadable) {
        auto value = JSONValue::decode(in.text());
        if (!value) return std::nullopt;
        raw = std::move(*value);
    }
    std::vector<InternedText> shared(in.count());
    for (InternedText& text : shared) text = InternedText(in.text());
    std::vector<SliceAt> slices(in.count());
    std::uint64_t items = 0, end = sizeof(Header);
    for (SliceAt& slice : slices) {
        slice.offset = in.number();
        slice.bytes = in.number();
        slice.items = in.number();
        slice.check = in.fixed();
        if (slice.offset != end || slice.bytes > kSliceBytesMost || slice.items == 0 || slice.items > kSliceItemsMost ||
            slice.items > slice.bytes)
            return std::nullopt;
        end += slice.bytes;
        items += slice.items;
    }
    const std::uint64_t idsDistinct = in.number();
    if (!in.ok() || !in.atEnd() || idsDistinct > 1 || end != header->tablesAt || items != header->items)
        return std::nullopt;

    Manifest manifest = Manifest::parseWholeInPlace(frame);
    if (manifest.fileUnreadable || !manifest.items.empty() || !manifest.unreadableItems.empty()) return std::nullopt;
    std::string().swap(frame);

    // Each slice's items and texts in a piece of one mapping: its items, then room for each of its texts (a
    // text takes at most its bytes in the record, its length's byte and the room's header, some 16 bytes, each).
    constexpr std::size_t kRoomPerItem = 32;
    std::vector<std::size_t> pieceAt(slices.size() + 1, 0);
    for (std::size_t at = 0; at < slices.size(); ++at)
        pieceAt[at + 1] = pieceAt[at] + PieceMapping::wholePages(ItemBlock::pieceBytes(
                                            std::size_t(slices[at].items),
                                            std::size_t(slices[at].bytes + kRoomPerItem * slices[at].items)));
    const std::shared_ptr<PieceMapping> mapping = PieceMapping::make(pieceAt.back());
    // The slices are read on every thread of the pool the window waits on and this one, up to kThreadsMost: the
    // reading parses nothing and shares nothing but its mapping (and, with a repair, the icons' paints), so that
    // each thread more takes it a share further. A million items were read in 105-130 ms on eight threads of fifteen
    // processors, 145-175 on four; beside three spinning processes on each of five processors in 255-290 ms on five,
    // 270-350 on four.
    constexpr std::size_t kThreadsMost = 8;
    const std::size_t threads = std::min(ThreadPool::userInitiated().threadCount() + 1, kThreadsMost);
    // Each slice's items go to their places in the list as they are read.
    std::vector<std::size_t> startOf(slices.size(), 0);
    for (std::size_t at = 1; at < slices.size(); ++at)
        startOf[at] = startOf[at - 1] + std::size_t(slices[at - 1].items);
    manifest.items.reserve(std::size_t(items));
    const ItemList::Room room = manifest.items.appendRoom(std::size_t(items), startOf);
    if (idsDistinct != 1) repair = nullptr;
    RepairedSlices repaired(repair ? slices.size() : 0);
    std::atomic<bool> failed = false;
    Buffers buffers;
    spreadOverListThreads(
        slices.size(),
        [&](std::size_t at) {
            if (failed.load(std::memory_order_relaxed)) return;
            const SliceAt& slice = slices[at];
            std::string bytes = buffers.take();
            bool sound = readAt(fd, slice.offset, std::size_t(slice.bytes), bytes) && checkOf(bytes) == slice.check;
            if (sound) {
                In records(bytes);
                ItemBlock block =
                    mapping ? ItemBlock(std::size_t(slice.items), mapping, pieceAt[at], pieceAt[at + 1] - pieceAt[at])
                            : ItemBlock(std::size_t(slice.items));
                room.make(startOf[at], startOf[at] + std::size_t(slice.items));
                for (std::size_t item = 0; item < std::size_t(slice.items); ++item) {
                    sound = block.readNextWith(
                        [&](LibraryItem& into, TextRoom& texts) { return readItem(records, into, texts, shared); });
                    if (!sound) break;
                    const std::size_t place = startOf[at] + item;
                    room[place] = block.keepLast();
                    if (repair)
                        if (auto fixed = repair->repairedAlone(*room[place], place))
                            repaired[at].emplace_back(place, std::move(*fixed));
                }
                sound = sound && records.atEnd();
            }
            buffers.give(std::move(bytes));
            if (!sound) failed.store(true, std::memory_order_relaxed);
        },
        threads);
    if (failed.load()) return std::nullopt;
    manifest.unreadableItems = std::move(unreadable);
    Copied copied{std::move(manifest), idsDistinct == 1, std::nullopt};
    if (repair) copied.repaired = std::move(repaired);
    return copied;
}

// Lets go of the copies past the most kept, the oldest first, and of any a write cut short left.
void prune(const fs::path& folder) {
    std::error_code error;
    std::vector<std::pair<fs::file_time_type, fs::path>> copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        const fs::file_time_type when = entry.last_write_time(error);
        if (error) continue;
        if (name.starts_with(".")) {
            // Written by a process that ended before it gave the copy its name.
            if (when < fs::file_time_type::clock::now() - std::chrono::hours(1)) fs::remove(path, error);
        } else if (path.extension() == ".list") {
            copies.emplace_back(when, path);
        }
    }
    if (copies.size() <= kKeptMost) return;
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t at = kKeptMost; at < copies.size(); ++at) fs::remove(copies[at].second, error);
}

bool writeCopy(int fd, const Manifest& manifest, const fs::path& list, const ReadMemory::Stamp& stamp) {
    Header header{};
    if (!writeAll(fd, std::string_view(reinterpret_cast<const char*>(&header), sizeof header))) return false;
    SharedTexts shared;
    std::vector<SliceAt> slices;
    std::uint64_t at = sizeof header;
    Out out;
    for (auto item = manifest.items.begin(); item != manifest.items.end();) {
        out.bytes.clear();
        SliceAt slice;
        for (; item != manifest.items.end() && slice.items < kSliceItems; ++item, ++slice.items)
            writeItem(*item, out, shared);
        slice.offset = at;
        slice.bytes = out.bytes.size();
        slice.check = checkOf(out.bytes);
        if (!writeAll(fd, out.bytes)) return false;
        at += slice.bytes;
        slices.push_back(slice);
    }
    Manifest frame = manifest;
    frame.items = ItemList();
    frame.unreadableItems.clear();
    Out tables;
    tables.text(resolvedName(list));
    tables.text(manifestText(frame, false));
    tables.number(manifest.unreadableItems.size());
    for (const JSONValue& raw : manifest.unreadableItems) tables.text(raw.encoded());
    tables.number(shared.texts().size());
    for (std::string_view text : shared.texts()) tables.text(text);
    tables.number(slices.size());
    for (const SliceAt& slice : slices) {
        tables.number(slice.offset);
        tables.number(slice.bytes);
        tables.number(slice.items);
        tables.fixed(slice.check);
    }
    tables.number(ItemRepair::noIdTwice(manifest.items, kSliceItems, {}) ? 1 : 0);
    if (!writeAll(fd, tables.bytes)) return false;
    header.magic = kMagic;
    header.version = kVersion;
    header.headerBytes = sizeof header;
    header.inode = stamp.inode;
    header.size = stamp.size;
    header.modified = stamp.modified;
    header.changed = stamp.changed;
    header.items = manifest.items.size();
    header.tablesAt = at;
    header.tablesBytes = tables.bytes.size();
    header.tablesCheck = checkOf(tables.bytes);
    header.fileBytes = at + tables.bytes.size();
    header.check = headerCheck(header);
    return ::pwrite(fd, &header, sizeof header, 0) == ssize_t(sizeof header);
}

// The copies asked for and not yet made, by the lists' resolved paths, and whether a thread makes them.
struct Keeping {
    std::mutex lock;
    std::condition_variable idle;
    std::map<std::string, std::pair<std::shared_ptr<const Manifest>, fs::path>> waiting;
    bool running = false;
};
Keeping& keeping() {
    static Keeping* kept = new Keeping; // used by pool threads up to the process's end
    return *kept;
}

// Makes the copy when the read cache holds `manifest` for the list as it stands, its stamp trusted,
// and no copy of that very state is kept already.
void keepNow(const Manifest& manifest, const std::shared_ptr<const Manifest>& held, const fs::path& list) {
    const auto stamp = ReadMemory::Stamp::readSettled(list);
    if (!stamp || std::uint64_t(stamp->size) < kLongFrom) return;
    if (ReadMemory::shared().cachedManifest(list) != held) return;
    if (ReadMemory::Stamp::read(list) != stamp) return;
    const Descriptor kept(openRegularFile(copyFileFor(list)));
    if (kept.fd >= 0 && headerOf(kept.fd, *stamp)) return;
    write(manifest, list, *stamp);
}

void keepWaiting() {
    Keeping& state = keeping();
    for (;;) {
        std::shared_ptr<const Manifest> manifest;
        fs::path list;
        {
            std::lock_guard guard(state.lock);
            if (state.waiting.empty()) {
                state.running = false;
                state.idle.notify_all();
                return;
            }
            auto first = state.waiting.begin();
            manifest = std::move(first->second.first);
            list = std::move(first->second.second);
            state.waiting.erase(first);
        }
        try {
            keepNow(*manifest, manifest, list);
        } catch (const std::exception&) {
            // A copy not made is a list parsed at the next reading.
        }
    }
}

} // namespace

void keepIn(fs::path folder) {
    std::lock_guard guard(folderLock);
    installedFolder() = std::move(folder);
}

fs::path folder() {
    std::lock_guard guard(folderLock);
    return installedFolder();
}

fs::path copyFileFor(const fs::path& list) {
    const fs::path kept = folder();
    if (kept.empty()) return {};
    return kept / (sha256Hex(resolvedName(list)).substr(0, 32) + ".list");
}

std::optional<Copied> read(const fs::path& list, const ReadMemory::Stamp& stamp, const ItemRepair* repair) {
    const fs::path file = copyFileFor(list);
    if (file.empty()) return std::nullopt;
    const Descriptor copy(openRegularFile(file));
    if (copy.fd < 0) return std::nullopt;
    try {
        return readCopy(copy.fd, list, stamp, repair);
    } catch (const std::exception&) {
        // Short of memory, or a frame the manifest's reading refused: the list is parsed instead.
        return std::nullopt;
    }
}

bool write(const Manifest& manifest, const fs::path& list, const ReadMemory::Stamp& stamp) {
    const fs::path destination = copyFileFor(list);
    if (destination.empty() || manifest.fileUnreadable || !makePrivateFolder(destination.parent_path())) return false;
    const fs::path part = hiddenBeside(destination, "part");
    const int fd = createFresh(part, 0600);
    if (fd < 0) return false;
    bool written = false;
    try {
        written = writeCopy(fd, manifest, list, stamp);
    } catch (const std::exception&) {
        written = false;
    }
    written = ::close(fd) == 0 && written;
    std::error_code error;
    if (!written || ::rename(part.c_str(), destination.c_str()) != 0) {
        fs::remove(part, error);
        return false;
    }
    prune(destination.parent_path());
    return true;
}

void keepLater(std::shared_ptr<const Manifest> manifest, const fs::path& list) {
    if (!manifest || manifest->fileUnreadable || folder().empty()) return;
    Keeping& state = keeping();
    std::lock_guard guard(state.lock);
    state.waiting.insert_or_assign(resolvedName(list), std::make_pair(std::move(manifest), list));
    if (state.running) return;
    state.running = true;
    ThreadPool::background().async(keepWaiting);
}

bool waitUntilKept(std::chrono::milliseconds most) {
    Keeping& state = keeping();
    std::unique_lock guard(state.lock);
    return state.idle.wait_for(guard, most, [&] { return !state.running && state.waiting.empty(); });
}

} // namespace roza::ListCopy
