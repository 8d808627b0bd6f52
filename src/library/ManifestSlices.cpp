#include "library/ManifestSlices.h"

#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/ThreadPool.h"
#include "library/Descriptor.h"
#include "library/ItemBlock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roza {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The list's bytes: its file, read where needed, or a text at hand, viewed where it lies.
class ListBytes {
public:
    ListBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    explicit ListBytes(std::string_view text) : text_(text), size_(text.size()) {}
    // A text at hand the reading may write into, for as long as it puts back what it wrote: its
    // stretches are then parsed where they lie when it has the parser's padding after its end.
    explicit ListBytes(std::string& text)
        : text_(text), size_(text.size()),
          writable_(text.capacity() - text.size() >= JSONParser::padding() ? text.data() : nullptr) {}

    std::uint64_t size() const { return size_; }
    // The text's bytes where they may be written, or nothing.
    char* writable() const { return writable_; }
    // [offset, offset + length) of a writable text, which the parser's padding follows.
    std::string_view lying(std::uint64_t offset, std::size_t length) const { return text_.substr(offset, length); }

    // [offset, offset + length) where it lies, for a text at hand; nothing for a file.
    std::optional<std::string_view> at(std::uint64_t offset, std::size_t length) const {
        if (fd_ >= 0) return std::nullopt;
        return text_.substr(std::size_t(offset), length);
    }

    // Appends [offset, offset + length) to `into`; false when the file gives fewer bytes (it was
    // cut meanwhile) or cannot be read.
    bool append(std::uint64_t offset, std::size_t length, std::string& into) const {
        const std::size_t start = into.size();
        into.resize(start + length);
        return copy(offset, length, into.data() + start);
    }

    // `into` made a `[` and [offset, offset + length) after it. Its bytes are written over where
    // they lie rather than emptied first: a buffer that read a stretch about as long before has only
    // the few bytes it grows by filled in before they are read over.
    // The room a buffer needs for `length` bytes bracketed: the `[`, the bytes, the `]` the entries
    // end in and the parser's padding, without which the parse would grow it by a copy of them.
    static std::size_t bracketedRoom(std::size_t length) { return 1 + length + 1 + JSONParser::padding(); }

    bool bracketed(std::uint64_t offset, std::size_t length, std::string& into) const {
        into.reserve(bracketedRoom(length));
        into.resize(1 + length);
        into[0] = '[';
        return copy(offset, length, into.data() + 1);
    }

    // [offset, offset + length): where it lies, or read into `buffer` (emptied first).
    std::optional<std::string_view> view(std::uint64_t offset, std::size_t length, std::string& buffer) const {
        if (auto lying = at(offset, length)) return lying;
        buffer.clear();
        if (!append(offset, length, buffer)) return std::nullopt;
        return std::string_view(buffer);
    }

private:
    // [offset, offset + length) copied to `into`; false as for append.
    bool copy(std::uint64_t offset, std::size_t length, char* into) const {
        if (fd_ < 0) {
            if (offset > size_ || length > size_ - offset) return false;
            std::memcpy(into, text_.data() + offset, length);
            return true;
        }
        std::size_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(fd_, into + done, length - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += std::size_t(got);
        }
        return true;
    }

    int fd_ = -1;
    std::string_view text_;
    std::uint64_t size_ = 0;
    char* writable_ = nullptr;
};

constexpr std::uint64_t kNowhere = ~std::uint64_t(0);

// The first place in [from, to) where a `{`, blanks and `"id"` begin. In a valid text it lies
// outside every string: were the `{` inside one, the `"` after it would close it and leave `id`
// bare. Every item the list's writer writes begins so. Read in blocks from 4 KB growing to 64 KB:
// an item begins within the first few hundred bytes of most places, and the bytes read here are
// read again with their stretch.
std::uint64_t firstItemLike(const ListBytes& bytes, std::uint64_t from, std::uint64_t to, std::string& buffer) {
    constexpr std::size_t kFirstBlock = std::size_t(4) << 10, kLastBlock = std::size_t(64) << 10, kLook = 64;
    const std::uint64_t size = bytes.size();
    std::size_t length = kFirstBlock;
    for (std::uint64_t at = from; at < to; at += length, length = std::min(2 * length, kLastBlock)) {
        const auto block = bytes.view(at, std::size_t(std::min<std::uint64_t>(length + kLook, size - at)), buffer);
        if (!block) return kNowhere;
        const std::size_t ends = std::size_t(std::min<std::uint64_t>(length, to - at));
        for (std::size_t open = block->find('{'); open < ends; open = block->find('{', open + 1)) {
            std::size_t next = open + 1;
            while (next < block->size() && isBlank((*block)[next])) ++next;
            if (block->substr(next, 4) == "\"id\"") return at + open;
        }
    }
    return kNowhere;
}

// What the scan of a stretch notes, at a depth relative to the stretch's start.
enum class Mark : std::uint8_t { objectOpen, arrayOpen, arrayClose, itemsName, oddName };

struct Place {
    std::uint64_t offset;
    std::int32_t depth; // for an opening the depth it opens at, for a closing the depth it leaves
    Mark mark;
};

// Entries of the items list, decoded as Manifest::readItems decodes them.
struct SliceEntries {
    std::vector<ItemList::Kept> items;
    std::vector<JSONValue> raw;
};

// A stretch of the file between two places known to lie outside strings, scanned string-aware. It
// notes the object openings at most `limit` deep (the items' level) and the lists' brackets and
// member names above that (the document's own level).
struct Stretch {
    std::uint64_t from = 0, to = 0;
    std::int32_t limit = 0;
    std::vector<Place> places;
    std::int64_t net = 0, lowest = 0;
    std::int64_t start = 0; // its true depth, once the stretches before are summed
    bool sound = true;
    // The stretch's entries, parsed on the guess that it starts at an item and holds whole entries
    // only (each ending in its comma): kept when the depths summed bear that out. A stretch whose
    // parse held is not scanned (no places, no change of depth), its entries standing for its objects.
    std::vector<SliceEntries> parsed;
    bool wholeEntries = false;
    // Parsed where it lies: the blank before its first `{` made a `[` and the comma its entries end
    // in a `]` (see Brackets).
    std::uint64_t open = kNowhere, close = kNowhere;
    // Scanned once the text is as it was again: the first stretch, whose end holds the next one's
    // `[`, or one parsed where it lies whose parse failed.
    bool scanLater = false;
};

class StretchScan {
public:
    explicit StretchScan(Stretch& stretch) : s_(stretch) {}

    void block(const char* data, std::size_t size, std::uint64_t offset) {
        std::size_t at = 0;
        // Where the scan byte by byte may hand over to the scan 64 bytes at a time again: past a
        // window that held a backslash.
        std::size_t bytewiseUntil = 0;
        while (at < size) {
            if (at >= bytewiseUntil && at + kWindow <= size && !escaped_ && !naming_ && !awaitingColon_ &&
                depth_ >= s_.limit) {
                const std::size_t passed = window(data + at, offset + at);
                if (passed > 0) {
                    at += passed;
                    continue;
                }
                bytewiseUntil = at + kWindow;
            }
            if (inString_) {
                if (escaped_) {
                    escaped_ = false;
                    if (naming_ && name_.size() < kNameMost) name_.push_back(data[at]);
                    ++at;
                    continue;
                }
                at = naming_ ? nameEnd(data, at, size) : stringEnd(data, at, size);
                if (at == size) break;
                if (data[at] == '\\') {
                    escaped_ = true;
                    nameOdd_ = true;
                } else {
                    inString_ = false;
                    awaitingColon_ = naming_;
                    naming_ = false;
                }
                ++at;
                continue;
            }
            if (!awaitingColon_) at = nextStructural(data, at, size);
            if (at == size) break;
            const char c = data[at];
            if (awaitingColon_ && !isBlank(c)) {
                awaitingColon_ = false;
                if (c == ':') {
                    if (nameOdd_)
                        note(nameAt_, Mark::oddName);
                    else if (name_ == "items")
                        note(nameAt_, Mark::itemsName);
                    ++at;
                    continue;
                }
            }
            switch (c) {
            case '"':
                inString_ = true;
                if (depth_ < s_.limit) {
                    naming_ = true;
                    nameOdd_ = false;
                    name_.clear();
                    nameAt_ = offset + at;
                }
                break;
            case '{':
                if (depth_ <= s_.limit) note(offset + at, Mark::objectOpen);
                ++depth_;
                break;
            case '[':
                if (depth_ < s_.limit) note(offset + at, Mark::arrayOpen);
                ++depth_;
                break;
            case '}':
                s_.lowest = std::min(s_.lowest, --depth_);
                break;
            case ']':
                s_.lowest = std::min(s_.lowest, --depth_);
                if (depth_ < s_.limit) note(offset + at, Mark::arrayClose);
                break;
            default:
                break;
            }
            ++at;
        }
    }

    // A stretch ends where the next one starts, outside strings; a name read last was followed by
    // that next `{` (or the end), not by a colon.
    void finish() {
        s_.net = depth_;
        if (inString_) s_.sound = false;
    }

private:
    static constexpr std::size_t kNameMost = 64; // longer than any spelling of "items"
    static constexpr std::size_t kWindow = 64;

    // The bits of a window's bytes that are quotes, backslashes, and brackets of either kind.
    struct WindowBits {
        std::uint64_t quotes = 0, backslashes = 0, brackets = 0;
    };
    static WindowBits bitsOf(const char* at) {
        WindowBits bits;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), caseBit = _mm_set1_epi8(0x20);
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
            const __m128i folded = _mm_or_si128(bytes, caseBit);
            const auto bitsFor = [](__m128i equal) { return std::uint64_t(std::uint16_t(_mm_movemask_epi8(equal))); };
            bits.quotes |= bitsFor(_mm_cmpeq_epi8(bytes, quote)) << (16 * part);
            bits.backslashes |= bitsFor(_mm_cmpeq_epi8(bytes, backslash)) << (16 * part);
            bits.brackets |= bitsFor(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)))
                             << (16 * part);
        }
#else
        for (std::size_t i = 0; i < kWindow; ++i) {
            const char c = at[i];
            bits.quotes |= std::uint64_t(c == '"') << i;
            bits.backslashes |= std::uint64_t(c == '\\') << i;
            bits.brackets |= std::uint64_t((c | 0x20) == '{' || (c | 0x20) == '}') << i;
        }
#endif
        return bits;
    }

    // Bit i set when the bits up to and including i hold an odd number of ones.
    static std::uint64_t oddUpTo(std::uint64_t bits) {
        for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
        return bits;
    }

    // The window of 64 bytes from `data` at once, where no backslash can turn a quote and no name is
    // being read: the quotes alone tell which bytes lie inside strings, and only the brackets outside
    // them count. Answers how many bytes it passed: all, or up to the bracket after which the depth
    // fell below the limit (names count again from there); none when the window holds a backslash.
    std::size_t window(const char* data, std::uint64_t offset) {
        const WindowBits bits = bitsOf(data);
        if (bits.backslashes) return 0;
        // Set from an opening quote up to its closing one, that one left out.
        const std::uint64_t inside = oddUpTo(bits.quotes) ^ (inString_ ? ~std::uint64_t(0) : 0);
        for (std::uint64_t brackets = bits.brackets & ~inside; brackets; brackets &= brackets - 1) {
            const std::size_t at = std::size_t(__builtin_ctzll(brackets));
            switch (data[at]) {
            case '{':
                if (depth_ <= s_.limit) note(offset + at, Mark::objectOpen);
                ++depth_;
                break;
            case '[':
                ++depth_;
                break;
            case '}':
                s_.lowest = std::min(s_.lowest, --depth_);
                break;
            default: // ']'
                s_.lowest = std::min(s_.lowest, --depth_);
                if (depth_ < s_.limit) note(offset + at, Mark::arrayClose);
                break;
            }
            if (depth_ < s_.limit) {
                inString_ = false;
                return at + 1;
            }
        }
        inString_ = (inside >> 63) != 0;
        return kWindow;
    }

    // Eight bytes at a time over what cannot change the scan's state: most of a list is short
    // texts, where a call to memchr for each costs more than the bytes.
    static std::uint64_t word(const char* at) {
        std::uint64_t bytes;
        std::memcpy(&bytes, at, sizeof bytes);
        return bytes;
    }
    static bool holds(std::uint64_t bytes, unsigned char c) {
        constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
        const std::uint64_t v = bytes ^ (ones * c);
        return ((v - ones) & ~v & highs) != 0;
    }
    // The first quote or backslash from `at` on, or `size`.
    static std::size_t stringEnd(const char* data, std::size_t at, std::size_t size) {
        while (at + 8 <= size && !holds(word(data + at), '"') && !holds(word(data + at), '\\')) at += 8;
        while (at < size && data[at] != '"' && data[at] != '\\') ++at;
        return at;
    }
    // The first quote or bracket from `at` on, or `size` (`[` and `]` differ from `{` and `}` by one bit).
    static std::size_t nextStructural(const char* data, std::size_t at, std::size_t size) {
        constexpr std::uint64_t caseBit = 0x2020202020202020;
        while (at + 8 <= size) {
            const std::uint64_t bytes = word(data + at), folded = bytes | caseBit;
            if (holds(bytes, '"') || holds(folded, '{') || holds(folded, '}')) break;
            at += 8;
        }
        while (at < size && data[at] != '"' && (data[at] | 0x20) != '{' && (data[at] | 0x20) != '}') ++at;
        return at;
    }
    // As stringEnd, keeping the text passed over as the name being read.
    std::size_t nameEnd(const char* data, std::size_t at, std::size_t size) {
        const std::size_t end = stringEnd(data, at, size);
        if (name_.size() < kNameMost) name_.append(data + at, std::min(end - at, kNameMost - name_.size()));
        return end;
    }

    void note(std::uint64_t offset, Mark mark) {
        if (depth_ < -(std::int64_t(1) << 30) || depth_ > (std::int64_t(1) << 30)) {
            s_.sound = false;
            return;
        }
        s_.places.push_back({offset, std::int32_t(depth_), mark});
    }

    Stretch& s_;
    std::int64_t depth_ = 0;
    bool inString_ = false, escaped_ = false;
    bool naming_ = false, nameOdd_ = false, awaitingColon_ = false;
    std::string name_;
    std::uint64_t nameAt_ = 0;
};

void scanStretch(const ListBytes& bytes, Stretch& stretch, std::string& buffer) {
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    StretchScan scan(stretch);
    for (std::uint64_t at = stretch.from; at < stretch.to && stretch.sound; at += kBlock) {
        const std::size_t length = std::size_t(std::min<std::uint64_t>(kBlock, stretch.to - at));
        const auto block = bytes.view(at, length, buffer);
        if (!block) {
            stretch.sound = false;
            return;
        }
        scan.block(block->data(), length, at);
    }
    scan.finish();
}

// Where the items list lies: its `[` and `]`, and the `{` of each of its objects.
struct ItemsEdges {
    std::uint64_t open = 0, close = 0;
    std::vector<std::uint64_t> objects;
};

// The items' edges from the stretches' places, with their true depths (each stretch's start depth
// the sum of the changes before it); nothing when the places do not make one "items" list at the
// document's top.
std::optional<ItemsEdges> itemsEdges(std::vector<Stretch>& stretches) {
    enum class Stage { before, named, inside, after } stage = Stage::before;
    ItemsEdges edges;
    bool anyEntries = false; // in stretches parsed whole inside the list
    std::int64_t start = 0;
    for (std::size_t at = 0; at < stretches.size(); ++at) {
        Stretch& stretch = stretches[at];
        stretch.start = start;
        if (!stretch.sound) return std::nullopt;
        // A stretch after the first starts at an object at least as deep as the items: its limit
        // then reaches their level.
        if (at > 0 && start < 2) return std::nullopt;
        if (start + stretch.lowest < 0) return std::nullopt;
        if (stretch.wholeEntries && start == 2 && stage == Stage::inside) anyEntries = true;
        for (const Place& place : stretch.places) {
            const std::int64_t depth = start + place.depth;
            if (depth > 2 || (depth == 2 && place.mark != Mark::objectOpen)) continue;
            if (place.mark == Mark::oddName && depth == 1) return std::nullopt;
            if (place.mark == Mark::itemsName && depth == 1) {
                if (stage != Stage::before) return std::nullopt;
                stage = Stage::named;
                continue;
            }
            switch (stage) {
            case Stage::named:
                if (depth != 1 || place.mark != Mark::arrayOpen) return std::nullopt;
                edges.open = place.offset;
                stage = Stage::inside;
                break;
            case Stage::inside:
                if (depth == 2) {
                    edges.objects.push_back(place.offset);
                } else if (depth == 1 && place.mark == Mark::arrayClose) {
                    edges.close = place.offset;
                    stage = Stage::after;
                } else {
                    return std::nullopt;
                }
                break;
            case Stage::before:
            case Stage::after:
                break;
            }
        }
        start += stretch.net;
    }
    if (stage != Stage::after || start != 0 || (edges.objects.empty() && !anyEntries)) return std::nullopt;
    return edges;
}

// A pool thread's parser and buffers, reused from stretch to stretch and slice to slice of one reading.
struct SliceReader {
    JSONParser parser{JSONShape::anyValues, 1}; // the entries of a list one level inside the document
    std::string text;
};

class SliceReaders {
public:
    // One reader for each thread of the reading, with room for a stretch of `room` bytes, made on
    // the calling thread: their buffers are then the memory this thread let go of after its last
    // reading, still mapped, rather than a pool thread's, whose pages the allocator may have given
    // back since it last read a list (a reading of 10,000 items took some 40 page faults fewer).
    SliceReaders(std::size_t room, std::size_t threads) {
        for (std::size_t made = 0; made < threads; ++made) {
            auto reader = std::make_unique<SliceReader>();
            reader->parser.makeRoomFor(room);
            reader->text.reserve(ListBytes::bracketedRoom(room));
            idle_.push_back(std::move(reader));
        }
    }

    std::unique_ptr<SliceReader> take() {
        std::lock_guard guard(lock_);
        if (idle_.empty()) return std::make_unique<SliceReader>();
        auto reader = std::move(idle_.back());
        idle_.pop_back();
        return reader;
    }
    void give(std::unique_ptr<SliceReader> reader) {
        std::lock_guard guard(lock_);
        idle_.push_back(std::move(reader));
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<SliceReader>> idle_;
};

// The entries of a parsed list, decoded as Manifest::readItems decodes them; false when the parse failed.
bool decodeEntries(const std::optional<JSONElement>& list, SliceEntries& into) {
    if (!list || !list->isArray()) return false;
    into.items.reserve(list->count());
    ItemBlock block(list->count());
    for (JSONTapeValue entry : JSONTapeValue(*list).elements()) {
        if (block.readNext(entry))
            into.items.push_back(block.keepLast());
        else
            into.raw.push_back(entry.element().value());
    }
    return true;
}

// The entries of the items list in `text`, a `[` and their bytes; `last` for the list's last slice:
// every other ends in the comma before the next slice, which is dropped. The first slice, before the
// first object, may hold nothing but blanks. False when the bytes are not a list's entries.
bool parseEntries(std::string& text, bool last, bool first, SliceReader& reader, SliceEntries& into) {
    while (text.size() > 1 && isBlank(text.back())) text.pop_back();
    if (first && !last && text.size() == 1) return true;
    if (!last) {
        if (text.back() != ',') return false;
        text.pop_back();
        // A comma with no entry before it: `[]` would read.
        while (text.size() > 1 && isBlank(text.back())) text.pop_back();
        if (text.size() == 1) return false;
    }
    text.push_back(']');
    return decodeEntries(reader.parser.parseInPlace(text), into);
}

bool readSlice(const ListBytes& bytes, std::uint64_t from, std::uint64_t to, bool last, bool first, SliceReader& reader,
               SliceEntries& into) {
    return bytes.bracketed(from, std::size_t(to - from), reader.text) &&
           parseEntries(reader.text, last, first, reader, into);
}

constexpr std::uint64_t kWholeMost = std::uint64_t(16) << 20; // longer: many chunks without an item

// A stretch after the first, read whole (it is a chunk long) and parsed at once as entries of the
// items list, as a stretch inside the list is: its parse then stands for its scan, which would find
// it opening and closing nothing at its own depth (its entries whole, each ending in its comma), so
// that the list is read from the file once and its bytes are looked at only by the parse. A stretch
// that is not such entries (the one that holds the list's end, or one that does not start at an
// item) is scanned instead; one parsed where it lies (see Brackets) whose parse fails is scanned
// once the text is as it was again.
void scanAndParse(const ListBytes& bytes, Stretch& stretch, SliceReader& reader) {
    if (stretch.open != kNowhere) {
        const std::string_view lying = bytes.lying(stretch.open, std::size_t(stretch.close + 1 - stretch.open));
        if (decodeEntries(reader.parser.parseWhereItLies(lying), stretch.parsed.emplace_back())) {
            stretch.wholeEntries = true;
            return;
        }
        std::vector<SliceEntries>().swap(stretch.parsed);
        stretch.scanLater = true;
        return;
    }
    if (stretch.to - stretch.from > kWholeMost) return scanStretch(bytes, stretch, reader.text);
    if (!bytes.bracketed(stretch.from, std::size_t(stretch.to - stretch.from), reader.text)) {
        stretch.sound = false;
        return;
    }
    if (parseEntries(reader.text, false, false, reader, stretch.parsed.emplace_back())) {
        stretch.wholeEntries = true;
        return;
    }
    std::vector<SliceEntries>().swap(stretch.parsed);
    scanStretch(bytes, stretch, reader.text);
}

// The stretches of a text at hand that the reading may write into, parsed where they lie rather
// than copied a chunk at a time behind a `[` (the copy of a list of 100,000 items cost some 2 ms of
// the reading's 46 of processor time): the blank before a stretch's first `{` is made a `[`, and the
// comma its entries end in a `]`, which the parse reads as it reads the copy. This is done for the
// stretches from the second on while each is such entries (a blank before it, a comma at its end,
// short enough to be parsed whole): a stretch's `[` lies at the end of the stretch before, which is
// then parsed where it lies too, or is the first stretch, scanned only once the text is as it was.
// Every byte is written before the pool's threads read the stretches and put back once they all
// have (or when the reading ends early), so that no thread reads a byte that another writes, and the
// caller has its text back as it gave it.
class Brackets {
public:
    Brackets(const ListBytes& bytes, std::vector<Stretch>& stretches) : text_(bytes.writable()) {
        if (!text_) return;
        for (std::size_t at = 1; at < stretches.size(); ++at) {
            Stretch& stretch = stretches[at];
            if (stretch.to - stretch.from > kWholeMost || !isBlank(text_[stretch.from - 1])) break;
            std::uint64_t end = stretch.to;
            while (end > stretch.from && isBlank(text_[end - 1])) --end;
            if (end <= stretch.from + 1 || text_[end - 1] != ',') break;
            stretch.open = stretch.from - 1;
            stretch.close = end - 1;
        }
        if (stretches.size() < 2 || stretches[1].open == kNowhere) return;
        stretches[0].scanLater = true;
        for (std::size_t at = 1; at < stretches.size() && stretches[at].open != kNowhere; ++at) {
            put(stretches[at].open, '[');
            put(stretches[at].close, ']');
        }
    }
    ~Brackets() { restore(); }
    Brackets(const Brackets&) = delete;
    Brackets& operator=(const Brackets&) = delete;

    void restore() {
        for (const auto& [at, was] : written_) text_[at] = was;
        written_.clear();
    }

private:
    void put(std::uint64_t at, char bracket) {
        written_.emplace_back(at, text_[at]);
        text_[at] = bracket;
    }

    char* text_;
    std::vector<std::pair<std::uint64_t, char>> written_;
};

// The manifest of the list's bytes in slices, or nothing (see readManifestInSlices).
std::optional<Manifest> readInSlices(const ListBytes& bytes, const ManifestSlicing& slicing) {
    const std::uint64_t size = bytes.size();
    if (size < slicing.longFrom || size == 0) return std::nullopt;
    // A stretch is a chunk and the rest of the item it ends in.
    const std::uint64_t chunk = std::max<std::uint64_t>(1, slicing.chunkBytes);
    const std::size_t threads = listReadingThreads(size);
    SliceReaders readers(std::size_t(std::min(size, chunk + chunk / 8)), threads);

    // Chunks of a quarter of a MB (some 28 for a list of 10,000 items, 280 for 100,000) each give a
    // place outside strings; the stretch from one to the next is read and parsed whole, so a pool
    // thread holds about a chunk's bytes and their parse at a time, and decodes the items while that
    // parse is still in its processor's cache: a reading of 100,000 items took some 3.4 times the
    // processor time of a bare parse of the whole with these, 3.7 with chunks of 64 KB (many more
    // parses) and some 3.9 with chunks of a MB, whose parse outgrows the cache. The first stretch's
    // items are read only once every stretch is scanned, after the rest.
    const std::size_t chunks = std::size_t((size + chunk - 1) / chunk);
    std::vector<std::uint64_t> starts(chunks, kNowhere);
    starts[0] = 0;
    spreadOverListThreads(
        chunks - 1,
        [&](std::size_t task) {
            const std::uint64_t from = (task + 1) * chunk;
            auto reader = readers.take();
            starts[task + 1] = firstItemLike(bytes, from, std::min(size, from + chunk), reader->text);
            readers.give(std::move(reader));
        },
        threads);
    std::vector<Stretch> stretches;
    for (std::uint64_t start : starts) {
        if (start == kNowhere) continue;
        if (!stretches.empty()) stretches.back().to = start;
        // The first stretch starts at the document's own depth, the items two levels in; every
        // other at an object no shallower than an item.
        Stretch& stretch = stretches.emplace_back();
        stretch.from = start;
        stretch.to = size;
        stretch.limit = stretches.size() == 1 ? 2 : 0;
    }
    const std::size_t sliceItems = std::max<std::size_t>(1, slicing.sliceItems);
    Brackets brackets(bytes, stretches);
    spreadOverListThreads(
        stretches.size(),
        [&](std::size_t task) {
            if (stretches[task].scanLater) return;
            auto reader = readers.take();
            if (task == 0)
                scanStretch(bytes, stretches[task], reader->text);
            else
                scanAndParse(bytes, stretches[task], *reader);
            readers.give(std::move(reader));
        },
        threads);
    brackets.restore();
    std::vector<Stretch*> later;
    for (Stretch& stretch : stretches)
        if (stretch.scanLater) later.push_back(&stretch);
    spreadOverListThreads(
        later.size(),
        [&](std::size_t task) {
            auto reader = readers.take();
            scanStretch(bytes, *later[task], reader->text);
            readers.give(std::move(reader));
        },
        threads);
    std::optional<ItemsEdges> edges = itemsEdges(stretches);
    if (!edges) return std::nullopt;

    // The document with its items list emptied, read as the whole parse reads the document.
    std::string frame;
    if (!bytes.append(0, std::size_t(edges->open + 1), frame) ||
        !bytes.append(edges->close, std::size_t(size - edges->close), frame))
        return std::nullopt;
    Manifest manifest = Manifest::parseWholeInPlace(frame);
    std::string().swap(frame);
    if (manifest.fileUnreadable || !manifest.items.empty() || !manifest.unreadableItems.empty()) return std::nullopt;

    // The list in slices of entries from one object's `{` to the next slice's, the first from just
    // after the `[`, the last to the `]`; a stretch parsed with its scan is its own run of slices when
    // it did start at an item.
    struct Slice {
        std::uint64_t from, to;
        Stretch* parsed;
        SliceEntries entries;
    };
    std::vector<Slice> slices;
    const std::vector<std::uint64_t>& objects = edges->objects;
    std::size_t nextObject = 0;
    auto sliceUpTo = [&](std::uint64_t from, std::uint64_t to) {
        std::size_t inSlice = 0;
        for (; nextObject < objects.size() && objects[nextObject] < to; ++nextObject) {
            if (objects[nextObject] > from && inSlice >= sliceItems) {
                slices.push_back({from, objects[nextObject], nullptr, {}});
                from = objects[nextObject];
                inSlice = 0;
            }
            ++inSlice;
        }
        if (to > from) slices.push_back({from, to, nullptr, {}});
    };
    std::uint64_t cursor = edges->open + 1;
    for (Stretch& stretch : stretches) {
        if (stretch.parsed.empty()) continue;
        if (stretch.start != 2 || stretch.from <= edges->open || stretch.to > edges->close) {
            std::vector<SliceEntries>().swap(stretch.parsed);
            continue;
        }
        sliceUpTo(cursor, stretch.from);
        slices.push_back({stretch.from, stretch.to, &stretch, {}});
        while (nextObject < objects.size() && objects[nextObject] < stretch.to) ++nextObject;
        cursor = stretch.to;
    }
    sliceUpTo(cursor, edges->close);
    std::atomic<bool> failed = false;
    spreadOverListThreads(
        slices.size(),
        [&](std::size_t at) {
            Slice& slice = slices[at];
            if (slice.parsed || failed.load(std::memory_order_relaxed)) return;
            auto reader = readers.take();
            if (!readSlice(bytes, slice.from, slice.to, at + 1 == slices.size(), slice.from == edges->open + 1, *reader,
                           slice.entries))
                failed.store(true, std::memory_order_relaxed);
            readers.give(std::move(reader));
        },
        threads);
    if (failed.load()) return std::nullopt;
    std::vector<SliceEntries> read;
    read.reserve(slices.size());
    for (Slice& slice : slices) {
        if (!slice.parsed) {
            read.push_back(std::move(slice.entries));
            continue;
        }
        for (SliceEntries& entries : slice.parsed->parsed) read.push_back(std::move(entries));
    }
    std::vector<Slice>().swap(slices);
    std::vector<Stretch>().swap(stretches);

    std::size_t itemCount = 0;
    for (const SliceEntries& entries : read) itemCount += entries.items.size();
    manifest.items.reserve(itemCount);
    manifest.items.appendKeptParts(
        read.size(), [&](std::size_t at) -> std::vector<ItemList::Kept>& { return read[at].items; },
        [&](std::size_t parts, const auto& body) { spreadOverListThreads(parts, body, threads); });
    for (SliceEntries& entries : read) {
        for (JSONValue& raw : entries.raw) manifest.unreadableItems.push_back(std::move(raw));
        entries = {};
    }
    return manifest;
}

} // namespace

std::optional<Manifest> readManifestInSlices(const std::filesystem::path& file, const ManifestSlicing& slicing) {
    const Descriptor descriptor(openRegularFile(file));
    struct stat info {};
    if (descriptor.fd < 0 || ::fstat(descriptor.fd, &info) != 0) return std::nullopt;
    return readManifestInSlices(descriptor.fd, std::uint64_t(info.st_size), slicing);
}

std::optional<Manifest> readManifestInSlices(int fd, std::uint64_t size, const ManifestSlicing& slicing) {
    return readInSlices(ListBytes(fd, size), slicing);
}

std::optional<Manifest> readListTextInSlices(std::string_view text, const ManifestSlicing& slicing) {
    return readInSlices(ListBytes(text), slicing);
}

std::optional<Manifest> readListTextInSlices(std::string& text, const ManifestSlicing& slicing) {
    return readInSlices(ListBytes(text), slicing);
}

// The caller's thread and one of the pool's. Each more thread shortens the reading less and costs
// more processor time: what a thread adds is its own cold caches, parser and allocator arena (a pool
// thread's arena, used only now and then, has more often had its free pages given back, so that its
// items fault in fresh ones). On the 15 processors this was measured on, a reading of 10,000 items
// took 4.6-5.2 ms of processor time on two threads and 2.4-2.7 ms in all, 4.9-5.7 and 1.9-2.0 on
// three, against a bare parse of the whole of 1.6-1.7 ms; 100,000 items 49-56 ms and 25-27 on two,
// 50-56 and 17-19 on three, against 16.4-17.4: on two the reading stays well within twice the bare
// parse's time and costs the least processor time of any number that does. A long list, which the
// launch waits for before the window shows, goes on four: a million items (687 MB) took 357 ms on
// two and 663 ms of processor time, 256 ms and 701 on four; 100,000 items 30.7 ms and 56.7 on two,
// 17.7 and 57.7 on four.
void spreadOverListThreads(std::size_t count, const std::function<void(std::size_t)>& body, std::size_t threads) {
    std::atomic<std::size_t> next{0};
    ThreadPool::userInitiated().parallelFor(std::min(count, threads), [&](std::size_t) {
        for (std::size_t at; (at = next.fetch_add(1)) < count;) body(at);
    });
}

} // namespace roza
