#include "library/ManifestText.h"

#include "base/JSONWriter.h"
#include "base/PagePrefault.h"
#include "base/ThreadPool.h"
#include "library/LibraryWriteError.h"

#include "base/Files.h"
#include "library/Descriptor.h"
#include "library/Journal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roza {

namespace {

// The names of an item's members, written ahead for the form and depth of a list's items (given
// first: each name is made from them).
struct ItemKeys {
    bool pretty;
    std::int64_t depth;
    JSONKey id{"id", pretty, depth}, kind{"kind", pretty, depth}, title{"title", pretty, depth},
        file{"file", pretty, depth}, size{"size", pretty, depth}, bytes{"bytes", pretty, depth},
        format{"format", pretty, depth}, source{"source", pretty, depth}, date{"date", pretty, depth},
        addedAt{"addedAt", pretty, depth}, tags{"tags", pretty, depth}, folder{"folder", pretty, depth},
        notes{"notes", pretty, depth}, starred{"starred", pretty, depth}, deleted{"deleted", pretty, depth},
        deletedAt{"deletedAt", pretty, depth}, width{"width", pretty, depth}, height{"height", pretty, depth},
        palette{"palette", pretty, depth}, animated{"animated", pretty, depth}, converting{"converting", pretty, depth},
        convertError{"convertError", pretty, depth}, originalFile{"originalFile", pretty, depth},
        ocr{"ocr", pretty, depth}, path{"path", pretty, depth}, originPath{"originPath", pretty, depth},
        viewBox{"viewBox", pretty, depth}, stroke{"stroke", pretty, depth}, color{"color", pretty, depth},
        weights{"weights", pretty, depth}, styles{"styles", pretty, depth}, family{"family", pretty, depth},
        foundry{"foundry", pretty, depth}, url{"url", pretty, depth}, setId{"setId", pretty, depth},
        previewTitle{"previewTitle", pretty, depth}, previewDescription{"previewDescription", pretty, depth},
        previewImage{"previewImage", pretty, depth}, hash{"hash", pretty, depth};
};

// Written by a JSONWriter, or counted by a JSONMeasure ahead of the writing.
template <class Writer> void writeItem(Writer& writer, const ItemKeys& keys, const LibraryItem& item) {
    constexpr bool counting = std::is_same_v<Writer, JSONMeasure>;
    // The digits of a packed palette and digest are made before the item's first member is written:
    // copied straight after they were made, each copy waited for their stores to be done.
    const bool packedColours = item.palette.isPacked();
    std::array<std::array<char, 7>, PackedPalette::kPackedMost> colourDigits;
    std::array<std::string_view, PackedPalette::kPackedMost> colourTexts;
    // A packed colour is "#" and six hex digits: counted, only its length matters.
    if (packedColours && !counting)
        for (std::size_t at = 0; at < item.palette.size(); ++at)
            colourTexts[at] = item.palette.colourIn(at, colourDigits[at]);
    std::array<char, OptionalDigest::kPackedMost> hashDigits;
    const std::string_view hashText = item.hash ? item.hash.textIn(hashDigits) : std::string_view();
    writer.writeObject([&](auto& o) {
        // The rarer texts are OptionalTexts, `hash` an OptionalDigest: each reads as an optional text.
        auto text = [&](const JSONKey& key, const auto& value) {
            if (value) o.key(key).writeString(*value);
        };
        o.key(keys.id).writeString(item.id);
        o.key(keys.kind).writeString(item.kind);
        o.key(keys.title).writeString(item.title);
        o.key(keys.file).writeString(item.file);
        o.key(keys.size).writeString(item.size);
        o.key(keys.bytes).writeUnsigned(item.bytes);
        o.key(keys.format).writeString(item.format);
        o.key(keys.source).writeString(item.source);
        o.key(keys.date).writeString(item.date);
        o.key(keys.addedAt).writeUnsigned(item.addedAt);
        o.key(keys.tags).writeStringArray(item.tags);
        if (item.folder)
            o.key(keys.folder).writeString(*item.folder);
        else
            o.key(keys.folder).writeNull();
        o.key(keys.notes).writeArray([&](auto& notes) {
            for (const JSONValue& note : item.notes) notes.element().writeValue(note);
        });
        o.key(keys.starred).writeBool(item.starred);
        o.key(keys.deleted).writeBool(item.deleted);
        if (item.rare().deletedAt) o.key(keys.deletedAt).writeUnsigned(*item.rare().deletedAt);
        o.key(keys.width).writeUnsigned(item.width);
        o.key(keys.height).writeUnsigned(item.height);
        o.key(keys.palette).writeArray([&](auto& colours) {
            std::array<char, 7> scratch;
            for (std::size_t at = 0; at < item.palette.size(); ++at) {
                Writer& colour = colours.element();
                if (packedColours)
                    colour.writePlainString(counting ? std::string_view("#rrggbb") : colourTexts[at]);
                else
                    colour.writeString(item.palette.colourIn(at, scratch));
            }
        });
        if (item.animated) o.key(keys.animated).writeBool(true);
        if (item.converting) o.key(keys.converting).writeBool(true);
        text(keys.convertError, item.rare().convertError);
        text(keys.originalFile, item.rare().originalFile);
        text(keys.ocr, item.ocr);
        text(keys.path, item.rare().path);
        text(keys.originPath, item.rare().originPath);
        text(keys.viewBox, item.rare().viewBox);
        if (item.rare().stroke) o.key(keys.stroke).writeNumber(*item.rare().stroke);
        text(keys.color, item.rare().color);
        if (item.rare().weights) o.key(keys.weights).writeStringArray(*item.rare().weights);
        if (item.rare().styles) o.key(keys.styles).writeUnsigned(*item.rare().styles);
        text(keys.family, item.rare().family);
        text(keys.foundry, item.rare().foundry);
        text(keys.url, item.url);
        text(keys.setId, item.rare().setId);
        text(keys.previewTitle, item.rare().previewTitle);
        text(keys.previewDescription, item.rare().previewDescription);
        text(keys.previewImage, item.rare().previewImage);
        if (item.hash) {
            Writer& hash = o.key(keys.hash);
            item.hash.isPacked() ? hash.writePlainString(hashText) : hash.writeString(hashText);
        }
    });
}

void writeGroup(JSONWriter& writer, const BoardGroup& group) {
    writer.writeObject([&](ObjectWriter& o) {
        o.key("name").writeString(group.name);
        o.key("boards").writeStringArray(group.boards);
    });
}

// The readable records of a list, then its raw entries.
template <class Record, class WriteRecord>
void writeList(JSONWriter& writer, const std::vector<Record>& records, const std::vector<JSONValue>& raw,
               WriteRecord&& writeRecord) {
    writer.writeArray([&](ArrayWriter& list) {
        for (const Record& record : records) writeRecord(list.element(), record);
        for (const JSONValue& entry : raw) list.element().writeValue(entry);
    });
}

// Items in slices of this many, each written on its own thread and joined in order.
constexpr std::size_t kSliceItems = 2048;
// A list of at least this many items (some 22 MB) has its slices counted first and written straight
// into their places in its text, on the pool's threads.
constexpr std::size_t kSpreadTextFrom = 16 * kSliceItems;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Which items of a list are the very items of an earlier writing, and where they stood in it: by
// place while the two lists are as long, or while items only came or went at the end (an import's
// new item), and by node once items came or went elsewhere.
class UnchangedItems {
public:
    UnchangedItems(const ItemList& items, const EarlierList* earlier) : items_(items), earlier_(earlier) {
        if (!earlier_) return;
        const std::size_t earlierSize = earlier_->items->size();
        inPlaceBelow_ = std::min(earlierSize, items.size());
        // Only the runs the two lists do not share are looked into for a place that changed.
        byPlace_ = earlierSize == items.size() ||
                   items.eachChangedPlace(*earlier_->items, inPlaceBelow_, [](std::size_t) { return false; });
        if (byPlace_) return;
        byNode_.reserve(earlierSize);
        for (std::size_t at = 0; at < earlierSize; ++at) byNode_.emplace(earlier_->items->nodeAddress(at), at);
    }

    // The earlier place of the item at `at`, or kNone when it was encoded anew since.
    std::size_t earlierPlace(std::size_t at) const {
        if (!earlier_) return kNone;
        const LibraryItem* node = items_.nodeAddress(at);
        if (byPlace_) return at < inPlaceBelow_ && earlier_->items->nodeAddress(at) == node ? at : kNone;
        auto found = byNode_.find(node);
        return found == byNode_.end() ? kNone : found->second;
    }

    const ItemPlaces& earlierPlaces() const { return *earlier_->places; }

private:
    const ItemList& items_;
    const EarlierList* earlier_;
    // Whether the items that stayed stand where they stood, below `inPlaceBelow_`.
    bool byPlace_ = false;
    std::size_t inPlaceBelow_ = 0;
    std::unordered_map<const LibraryItem*, std::size_t> byNode_;
};

// The bytes of a slice of items: its encoded text, with runs of the earlier file's bytes to be put
// in at places of it.
struct SliceText {
    struct Copy {
        std::size_t at = 0;             // in `text`
        std::uint64_t from = 0, to = 0; // in the earlier file
    };
    std::string text;
    std::vector<Copy> copies;
    std::uint64_t length = 0; // of the text and its copies
    bool plain = false;       // counted: no text of it has bytes to escape
};

// What an encoding makes of its slices: their texts, or only their lengths, counted without
// writing them (for writing them straight into their places in one text after).
enum class SliceTexts { kept, counted };

// The items [from, to) as the elements of the list from its `from`-th on, each item's place noted
// from the slice's start. A run of unchanged items is copied whole with the separators between
// them, which are the same between any two items of a list at one depth.
SliceText writeSlice(const ItemList& items, std::size_t from, std::size_t to, bool pretty, std::int64_t depth,
                     const UnchangedItems& unchanged, ItemPlaces& places) {
    JSONWriter part(pretty, depth);
    ArrayWriter elements(part, static_cast<std::int64_t>(from));
    SliceText slice;
    // Each item is an object one level inside the list.
    const ItemKeys keys{pretty, depth + 1};
    std::uint64_t copied = 0;
    for (std::size_t at = from; at < to;) {
        JSONWriter& element = elements.element();
        const std::uint64_t start = part.bytes().size() + copied;
        if (const std::size_t earlier = unchanged.earlierPlace(at); earlier != kNone) {
            std::size_t last = at;
            while (last + 1 < to && unchanged.earlierPlace(last + 1) == earlier + (last + 1 - at)) ++last;
            const ItemPlaces& before = unchanged.earlierPlaces();
            const std::uint64_t first = before[earlier].first;
            for (std::size_t one = at; one <= last; ++one) {
                const auto& place = before[earlier + (one - at)];
                places[one] = {place.first - first + start, place.second - first + start};
            }
            const std::uint64_t end = before[earlier + (last - at)].second;
            // The first of the run is begun; the others come with their separators.
            slice.copies.push_back({part.bytes().size(), first, end});
            copied += end - first;
            elements.appendWritten({}, static_cast<std::int64_t>(last - at));
            at = last + 1;
            continue;
        }
        writeItem(element, keys, items[at]);
        places[at] = {start, part.bytes().size() + copied};
        ++at;
    }
    slice.length = part.bytes().size() + copied;
    slice.text = part.takeBytes();
    return slice;
}

// The length of the text writeSlice makes of the items [from, to) with none unchanged, counted
// without writing it, and whether any of its texts has bytes to escape. The count is made in one
// piece, so that its sum stays at hand rather than in memory.
[[gnu::flatten]] void countSlice(const ItemList& items, std::size_t from, std::size_t to, bool pretty,
                                 std::int64_t depth, const ItemKeys& keys, SliceText& slice) {
    JSONMeasure part(pretty, depth);
    JSONMeasure::Array elements(part, static_cast<std::int64_t>(from));
    for (std::size_t at = from; at < to; ++at) writeItem(elements.element(), keys, items[at]);
    slice.length = part.size();
    slice.plain = !part.escapes();
}

// The same text written straight into its place at `into`, and nothing past it; false when it is
// not as long as counted.
bool writeSliceInPlace(const ItemList& items, std::size_t from, std::size_t to, bool pretty, std::int64_t depth,
                       const ItemKeys& keys, const SliceText& counted, char* into) {
    JSONWriter part(pretty, depth, into, counted.length);
    if (counted.plain) part.textsArePlain();
    ArrayWriter elements(part, static_cast<std::int64_t>(from));
    for (std::size_t at = from; at < to; ++at) writeItem(elements.element(), keys, items[at]);
    return part.finishInPlace();
}

// A list's bytes in pieces: the document without its items, where the items go in it, and the
// items' slices in order.
struct EncodedList {
    std::string frame;
    std::size_t itemsAt = 0;
    std::vector<SliceText> slices;
    // The form and depth the items' slices were written at, for writing them again.
    bool pretty = true;
    std::int64_t itemsDepth = 0;
};

// The items list: a large one is written in slices on the thread pool, each by a writer at the depth
// of the items (inside the top object and the list). The slices make the bytes of one writer
// writing item after item.
void writeItems(JSONWriter& writer, const ItemList& items, const std::vector<JSONValue>& raw,
                const EarlierList* earlier, SliceTexts texts, EncodedList& encoded, ItemPlaces& places) {
    writer.writeArray([&](ArrayWriter& list) {
        encoded.itemsAt = writer.bytes().size();
        encoded.pretty = writer.pretty();
        encoded.itemsDepth = writer.depth();
        const UnchangedItems unchanged(items, earlier);
        const std::size_t slices = (items.size() + kSliceItems - 1) / kSliceItems;
        encoded.slices.resize(slices);
        const std::optional<ItemKeys> keys = texts == SliceTexts::counted
                                                 ? std::optional<ItemKeys>({writer.pretty(), writer.depth() + 1})
                                                 : std::nullopt;
        auto write = [&](std::size_t slice) {
            const std::size_t from = slice * kSliceItems;
            const std::size_t to = std::min(items.size(), from + kSliceItems);
            if (keys)
                countSlice(items, from, to, writer.pretty(), writer.depth(), *keys, encoded.slices[slice]);
            else
                encoded.slices[slice] = writeSlice(items, from, to, writer.pretty(), writer.depth(), unchanged, places);
        };
        if (slices < 2) {
            for (std::size_t slice = 0; slice < slices; ++slice) write(slice);
        } else {
            ThreadPool::userInitiated().parallelFor(slices, write);
        }
        list.appendWritten({}, static_cast<std::int64_t>(items.size()));
        for (const JSONValue& entry : raw) list.element().writeValue(entry);
    });
}

EncodedList encodeList(const Manifest& manifest, bool pretty, const EarlierList* earlier, ItemPlaces& places,
                       SliceTexts texts = SliceTexts::kept) {
    if (manifest.fileUnreadable) throw LibraryWriteError::unreadable();
    places.assign(manifest.items.size(), {0, 0});
    EncodedList encoded;
    JSONWriter writer(pretty);
    writer.writeObject([&](ObjectWriter& o) {
        o.key("version").writeUnsigned(manifest.version);
        writeItems(o.key("items"), manifest.items, manifest.unreadableItems, earlier, texts, encoded, places);
        o.key("tags").writeStringArray(manifest.tags);
        o.key("folders").writeStringArray(manifest.folders);
        o.key("folder_colors").writeObject([&](ObjectWriter& colors) {
            colors.writeTextMembers(manifest.folderColors);
        });
        o.key("folder_icons").writeObject([&](ObjectWriter& icons) { icons.writeTextMembers(manifest.folderIcons); });
        writeList(o.key("board_groups"), manifest.boardGroups, manifest.unreadableGroups, writeGroup);
        writeList(o.key("board_imports"), manifest.boardImports, manifest.unreadableImports,
                  [](JSONWriter& w, const BoardImportJob& job) { job.write(w); });
    });
    encoded.frame = writer.takeBytes();
    // Each slice noted its items' places from its own start.
    std::uint64_t base = encoded.itemsAt;
    for (std::size_t slice = 0; slice < encoded.slices.size(); ++slice) {
        const std::size_t from = slice * kSliceItems;
        const std::size_t to = std::min(manifest.items.size(), from + kSliceItems);
        for (std::size_t at = from; at < to; ++at) {
            places[at].first += base;
            places[at].second += base;
        }
        base += encoded.slices[slice].length;
    }
    return encoded;
}

[[noreturn]] void fail(const char* action, const std::filesystem::path& path, int code) {
    throw FileError(std::string(action) + " " + path.string() + ": " + std::strerror(code), path, code);
}

void writeBytes(int out, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(out, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The earlier file, mapped read-only for its unchanged items to be written from. Its pages are the
// ones the system already caches, so a write from them is a write from memory: copy_file_range, on
// a file system that cannot share the blocks, splices them over in small pieces, which took half as
// long again as writing the same bytes, and their flush a fifth longer.
class EarlierBytes {
public:
    explicit EarlierBytes(int file) {
        struct stat info {};
        if (file < 0 || ::fstat(file, &info) != 0 || info.st_size <= 0) return;
        void* mapped =
            ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_SHARED | MAP_POPULATE, file, 0);
        if (mapped == MAP_FAILED) return;
        bytes_ = static_cast<const char*>(mapped);
        size_ = static_cast<std::size_t>(info.st_size);
    }
    ~EarlierBytes() {
        if (bytes_) ::munmap(const_cast<char*>(bytes_), size_);
    }
    EarlierBytes(const EarlierBytes&) = delete;
    EarlierBytes& operator=(const EarlierBytes&) = delete;

    // The bytes [from, to) of the earlier file; none when they are not all there. The mapped bytes
    // are only ever read by write itself: a file cut short meanwhile by someone else makes the
    // write fail with EFAULT, never this process fault.
    std::optional<std::string_view> range(std::uint64_t from, std::uint64_t to) const {
        if (!bytes_ || from > to || to > size_) return std::nullopt;
        return std::string_view(bytes_ + from, static_cast<std::size_t>(to - from));
    }

private:
    const char* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// Starts the disk writing of what a long file has taken so far, a megabyte at a time, so that its
// flush at the end waits only for the last of it rather than for all of it. With 8 MB at a time a
// list of 10,000 items (7 MB) was flushed whole at the end: its save took 4.9-5.8 ms against 3.5-4.0
// with a megabyte, beside a bare write and flush of the same bytes in 3.3-6.0.
class WritingAhead {
public:
    explicit WritingAhead(int file) : file_(file) {}

    void wrote(std::uint64_t bytes) {
        end_ += bytes;
        if (end_ - started_ < kAhead) return;
        ::sync_file_range(file_, static_cast<off_t>(started_), static_cast<off_t>(end_ - started_),
                          SYNC_FILE_RANGE_WRITE);
        started_ = end_;
    }

private:
    static constexpr std::uint64_t kAhead = 1 << 20;
    int file_;
    std::uint64_t started_ = 0, end_ = 0;
};

// Pieces of text written together, in as few calls as the system takes them: a patch of every
// tenth item leaves some two pieces an item (its text, and the earlier file's run after it), and
// reading the short runs into the text first copied all of their bytes twice more.
class GatheredWrite {
public:
    GatheredWrite(int out, const std::filesystem::path& path) : out_(out), path_(path) {}

    void add(std::string_view piece) {
        if (piece.empty()) return;
        pieces_.push_back({const_cast<char*>(piece.data()), piece.size()});
    }

    // Writes the pieces added so far; false when the earlier file's bytes among them were cut short.
    bool write() {
        std::size_t first = 0;
        while (first < pieces_.size()) {
            const int count = static_cast<int>(std::min<std::size_t>(pieces_.size() - first, IOV_MAX));
            const ssize_t written = ::writev(out_, pieces_.data() + first, count);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno == EFAULT) return false;
            if (written < 0) fail("cannot write", path_, errno);
            if (written == 0) return false;
            // Past the pieces written whole, into the one written in part.
            for (std::size_t left = static_cast<std::size_t>(written); left > 0;) {
                iovec& piece = pieces_[first];
                const std::size_t taken = std::min(left, piece.iov_len);
                piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
                piece.iov_len -= taken;
                left -= taken;
                if (piece.iov_len == 0) ++first;
            }
        }
        pieces_.clear();
        return true;
    }

private:
    int out_;
    const std::filesystem::path& path_;
    std::vector<iovec> pieces_;
};

// Whether any item of the list is copied from the earlier file.
bool copiesFromEarlier(const EncodedList& encoded) {
    return std::any_of(encoded.slices.begin(), encoded.slices.end(),
                       [](const SliceText& slice) { return !slice.copies.empty(); });
}

// Writes the pieces in order, a slice at a time, letting go of each slice once it is written; false
// when a copy from the earlier file failed.
bool writeEncoded(int out, const std::filesystem::path& path, EncodedList& encoded, int earlier) {
    const EarlierBytes from(copiesFromEarlier(encoded) ? earlier : -1);
    const std::string_view frame = encoded.frame;
    writeBytes(out, frame.substr(0, encoded.itemsAt), path);
    WritingAhead ahead(out);
    ahead.wrote(encoded.itemsAt);
    GatheredWrite pieces(out, path);
    for (SliceText& slice : encoded.slices) {
        const std::string_view text = slice.text;
        std::size_t done = 0;
        for (const SliceText::Copy& copy : slice.copies) {
            pieces.add(text.substr(done, copy.at - done));
            const auto earlierBytes = from.range(copy.from, copy.to);
            if (!earlierBytes) return false;
            pieces.add(*earlierBytes);
            done = copy.at;
        }
        pieces.add(text.substr(done));
        if (!pieces.write()) return false;
        std::string().swap(slice.text);
        ahead.wrote(slice.length);
    }
    writeBytes(out, frame.substr(encoded.itemsAt), path);
    return true;
}

// Whether the earlier list can be copied from: its places are those of its items, all in its file.
bool copiable(const EarlierList& earlier) {
    if (!earlier.items || !earlier.places || earlier.file < 0) return false;
    if (earlier.places->size() != earlier.items->size()) return false;
    struct stat info {};
    if (::fstat(earlier.file, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return earlier.places->empty() || earlier.places->back().second <= static_cast<std::uint64_t>(info.st_size);
}

// Whether the earlier file is still as it was found: the bytes copied from it are then its list's.
bool unchanged(const EarlierList& earlier) {
    struct stat info {};
    return ::fstat(earlier.file, &info) == 0 && info.st_ctim.tv_sec == earlier.changed.tv_sec &&
           info.st_ctim.tv_nsec == earlier.changed.tv_nsec && Journal::openFileStamp(earlier.file) == earlier.stamp;
}

// The text of a list whose slices were kept, each let go of once it is in.
std::string joinedText(EncodedList encoded) {
    std::size_t total = encoded.frame.size();
    for (const SliceText& slice : encoded.slices) total += slice.text.size();
    std::string text;
    text.reserve(total);
    // Its fresh pages in large pages where the kernel has them free, faulted in by one call into
    // the kernel rather than one fault for each page as the copies below first write it.
    populateInLargePages(text.data(), total);
    text.append(encoded.frame, 0, encoded.itemsAt);
    for (SliceText& slice : encoded.slices) {
        text.append(slice.text);
        std::string().swap(slice.text);
    }
    text.append(std::string_view(encoded.frame).substr(encoded.itemsAt));
    return text;
}

} // namespace

std::string manifestText(const Manifest& manifest, bool pretty) {
    ItemPlaces places;
    if (manifest.items.size() < kSpreadTextFrom) return joinedText(encodeList(manifest, pretty, nullptr, places));
    // A long list's slices are counted first, then written straight into their places in the text
    // on the pool's threads: every byte written once, where the slices' own texts, copied out of
    // their writers and then into the text, took three writes of each and as many fresh pages again.
    EncodedList encoded = encodeList(manifest, pretty, nullptr, places, SliceTexts::counted);
    std::vector<std::size_t> starts;
    starts.reserve(encoded.slices.size());
    std::size_t total = encoded.itemsAt;
    for (const SliceText& slice : encoded.slices) {
        starts.push_back(total);
        total += slice.length;
    }
    const std::string_view end = std::string_view(encoded.frame).substr(encoded.itemsAt);
    total += end.size();
    std::string text;
    text.reserve(total);
    // A long text's pages faulted in on one thread made its time grow faster than the items: at a
    // million items (686 MB) a third of it went to the one call into the kernel that faulted them
    // in. They are faulted in on the pool's threads, and the text filled, which then only writes over
    // pages already there.
    {
        const PagePrefault prefault({{text.data(), total}}, true);
        text.resize(total);
    }
    std::memcpy(text.data(), encoded.frame.data(), encoded.itemsAt);
    std::memcpy(text.data() + total - end.size(), end.data(), end.size());
    const ItemKeys keys{encoded.pretty, encoded.itemsDepth + 1};
    std::atomic<bool> counted{true};
    const std::size_t count = manifest.items.size();
    ThreadPool::userInitiated().parallelFor(encoded.slices.size(), [&](std::size_t at) {
        const std::size_t from = at * kSliceItems;
        if (!writeSliceInPlace(manifest.items, from, std::min(count, from + kSliceItems), encoded.pretty,
                               encoded.itemsDepth, keys, encoded.slices[at], text.data() + starts[at]))
            counted = false;
    });
    if (counted) return text;
    // The count and the writing of an item differ: a fault of this program, not of the list, which
    // is then written as the short one is.
    std::fprintf(stderr, "library: a list's slice was not as long as counted; its text is written again whole\n");
    text = std::string();
    return joinedText(encodeList(manifest, pretty, nullptr, places));
}

void writeManifestFile(const std::filesystem::path& path, const Manifest& manifest, bool pretty,
                       const EarlierList* earlier, ItemPlaces& places) {
    if (earlier && !copiable(*earlier)) earlier = nullptr;
    EncodedList encoded = encodeList(manifest, pretty, earlier, places);
    const bool copies = earlier && copiesFromEarlier(encoded);
    ::unlink(path.c_str());
    Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0) fail("cannot create", path, errno);
    // A list the disk could not take whole is removed, so that it holds none of the space left.
    try {
        if (!writeEncoded(out.fd, path, encoded, earlier ? earlier->file : -1) || (copies && !unchanged(*earlier))) {
            // The earlier file let a copy down: every item is encoded after all.
            if (::ftruncate(out.fd, 0) != 0 || ::lseek(out.fd, 0, SEEK_SET) != 0) fail("cannot write", path, errno);
            encoded = encodeList(manifest, pretty, nullptr, places);
            writeEncoded(out.fd, path, encoded, -1);
        }
        if (::fsync(out.fd) != 0) fail("cannot flush", path, errno);
        if (::close(std::exchange(out.fd, -1)) != 0) fail("cannot close", path, errno);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

} // namespace roza
