#pragma once

// The program's own JSON writer: records are written member by member, in the order their writer
// chooses, straight into one byte buffer; only maps have their keys sorted (the standard text order).
// Two forms: pretty (a line per member and element, two spaces per level) and compact (no spaces, no
// line breaks). It never fails and never adds a byte-order mark or a final line feed.

#include "base/JSONValue.h"
#include "base/PackedTags.h"
#include "base/Text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace roza {

class ObjectWriter;
class ArrayWriter;
class JSONKey;
class JSONMeasure;

// Appends the text to `out` as a JSON string: quoted, with '"', '\\' and control characters escaped
// ("/" and every other character as they are, unless `escapeSlash` asks for "\\/" as the sync
// peers' encoder writes it).
void appendJSONString(std::string& out, std::string_view text, bool escapeSlash = false);

// Looking at eight bytes at a time for one to escape in a JSON string.
namespace jsonbytes {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Whether one of the eight bytes is zero; exact, though which byte is not told.
constexpr bool hasZeroByte(std::uint64_t word) { return ((word - kEveryByte) & ~word & kHighBits) != 0; }

// Whether one of the eight bytes must be escaped: a control character, '"', '\\', or '/' when asked.
constexpr bool needsEscape(std::uint64_t word, bool escapeSlash) {
    const bool control = ((word - kEveryByte * 0x20) & ~word & kHighBits) != 0;
    return control || hasZeroByte(word ^ (kEveryByte * '"')) || hasZeroByte(word ^ (kEveryByte * '\\')) ||
           (escapeSlash && hasZeroByte(word ^ (kEveryByte * '/')));
}

// The same for fewer than eight bytes: four and more as two words of four that may overlap, fewer
// among plain letters.
[[gnu::always_inline]] inline bool shortNeedsEscape(const char* bytes, std::size_t count, bool escapeSlash) {
    if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, bytes, sizeof head);
        std::memcpy(&tail, bytes + count - 4, sizeof tail);
        return needsEscape(std::uint64_t(head) | (std::uint64_t(tail) << 32), escapeSlash);
    }
    std::uint64_t word = kEveryByte * 'a';
    for (std::size_t at = 0; at < count; ++at) word = (word << 8) | static_cast<unsigned char>(bytes[at]);
    return needsEscape(word, escapeSlash);
}

// A text of 16 bytes or more.
bool longNeedsEscape(std::string_view text);

} // namespace jsonbytes

// Whether a JSON string of the text escapes any of its bytes (as appendJSONString does without the
// slash escaped). A short text, as most of a record's are, is looked at where it is asked, in words
// that may overlap.
inline bool needsJSONEscape(std::string_view text) {
    const std::size_t count = text.size();
    if (count >= 16) return jsonbytes::longNeedsEscape(text);
    if (count < 8) return jsonbytes::shortNeedsEscape(text.data(), count, false);
    std::uint64_t head, tail;
    std::memcpy(&head, text.data(), sizeof head);
    std::memcpy(&tail, text.data() + count - 8, sizeof tail);
    return jsonbytes::needsEscape(head, false) || jsonbytes::needsEscape(tail, false);
}

// Appends the shortest digits that read back as the same double: plain decimals from 1e-6 up to 1e21,
// an exponent ("1e+21", "1.5e-07") outside that range and for whole values whose digits would not read
// as a 64-bit integer (from 2^64 up, below -2^63: "9e+20"); a whole value has no point ("2"). The
// value must be finite.
void appendShortestNumber(std::string& out, double value);

class JSONWriter {
public:
    // Every writer, large or small, reserves this much at once, so appends happen in place.
    static constexpr std::size_t kReserved = 4 * 1024 * 1024;

    explicit JSONWriter(bool pretty);
    // A writer of a part of a document that starts inside `depth` levels of nesting, so that parts
    // written apart join into the text one writer would have made.
    JSONWriter(bool pretty, std::int64_t depth);
    // A writer of such a part straight into the `length` bytes at `into`, which the part is known to
    // fill (JSONMeasure counts it ahead): it writes none past them, though its appends take room
    // ahead of what they write; the last bytes, written apart where that room ran short, go into
    // their place at finishInPlace.
    JSONWriter(bool pretty, std::int64_t depth, char* into, std::size_t length);
    JSONWriter(const JSONWriter&) = delete;
    JSONWriter& operator=(const JSONWriter&) = delete;

    bool pretty() const { return pretty_; }
    std::int64_t depth() const { return depth_; }

    // Pretty form only: a line feed and two spaces per level.
    void breakLine() {
        if (!pretty_) return;
        const auto indent = static_cast<std::size_t>(2 * depth_);
        if (indent >= kLineStart.size()) return breakDeepLine();
        std::memcpy(room(kLineStart.size()), kLineStart.data(), kLineStart.size());
        used_ += indent + 1;
    }

    // Most texts have nothing to escape: they go in with their quotes in one copy.
    void writeString(std::string_view text) {
        if (plainTexts_ || !needsJSONEscape(text)) return writePlainString(text);
        writeEscaped(text);
    }
    // From now on every text written (by writeString, names of members too) is known to have nothing
    // to escape, as a JSONMeasure of the same calls found: each is written without looking.
    void textsArePlain() { plainTexts_ = true; }
    // A text its writer knows has nothing to escape (hex digits, a colour's "#rrggbb"), written with
    // its quotes without looking.
    void writePlainString(std::string_view text) {
        char* at = room(text.size() + 2);
        at[0] = '"';
        copyText(at + 1, text.data(), text.size());
        at[text.size() + 1] = '"';
        used_ += text.size() + 2;
    }
    // The shortest text that reads back as the same double, always with a point or an exponent
    // (2 is 2.0); not finite gives null.
    void writeNumber(double value);
    void writeInteger(std::int64_t value);
    void writeUnsigned(std::uint64_t value);
    void writeBool(bool value);
    void writeNull();
    void writeValue(const JSONValue& value);
    void writeStringArray(const std::vector<std::string>& texts);
    void writeStringArray(const PackedTags& texts);
    // The shortest digits that read back as the same double, as appendShortestNumber writes them (a
    // whole value without a point); not finite gives null.
    void writeShortestNumber(double value);
    // A value its own coder has written as JSON already (the peers' coding of a sync change, kept in
    // records/SyncCoding for the format other computers read), written as it is.
    void writeEncoded(std::string_view json) { append(json); }

    // One object; `body` receives an ObjectWriter and writes the members.
    template <class Body> void writeObject(Body&& body);
    // One array; `body` receives an ArrayWriter and writes the elements.
    template <class Body> void writeArray(Body&& body);

    // Room for this many bytes in all, so that a large document grows in place.
    void reserve(std::size_t bytes) {
        const bool given = into_ && at_ == into_;
        bytes_.reserve(bytes);
        if (!given) at_ = bytes_.data();
    }
    // The bytes the writer holds room for without growing.
    std::size_t capacity() const { return bytes_.capacity(); }

    // What is written so far; valid until the next write. Not for a writer into given bytes.
    std::string_view bytes() const { return {at_, used_}; }
    // The finished document; the writer is empty afterwards. Not for a writer into given bytes.
    std::string takeBytes();
    // How many bytes are written so far.
    std::size_t size() const { return before_ + used_; }
    // A writer into given bytes: puts its last bytes in place; whether it wrote exactly the length it
    // was given (nothing is written past it either way).
    bool finishInPlace();

private:
    friend class ObjectWriter;
    friend class ArrayWriter;
    // A line feed and the spaces of the indents most lines have, copied whole and cut to the line's.
    static constexpr std::array<char, 64> kLineStart = [] {
        std::array<char, 64> line{};
        line[0] = '\n';
        for (std::size_t at = 1; at < line.size(); ++at) line[at] = ' ';
        return line;
    }();
    void breakDeepLine();
    // Copies the bytes of a text, a short one (as most of a record's are) without a call.
    static void copyText(char* to, const char* from, std::size_t count) {
        if (count >= 16) {
            std::memcpy(to, from, count);
        } else if (count >= 8) {
            std::uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + count - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + count - 8, &tail, 8);
        } else if (count >= 4) {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + count - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + count - 4, &tail, 4);
        } else if (count > 0) {
            to[0] = from[0];
            to[count / 2] = from[count / 2];
            to[count - 1] = from[count - 1];
        }
    }
    void writeEscaped(std::string_view text);
    // Writes go straight into the buffer's bytes: it is sized ahead of what is written (`used_`), a
    // stretch at a time, so that a small write is a store rather than a call.
    char* room(std::size_t count) {
        if (roomSize_ - used_ < count) grow(count);
        return at_ + used_;
    }
    void grow(std::size_t count);
    void append(std::string_view raw) {
        if (raw.empty()) return;
        std::memcpy(room(raw.size()), raw.data(), raw.size());
        used_ += raw.size();
    }
    void append(char c) {
        *room(1) = c;
        ++used_;
    }

    // The buffer written into: `bytes_`, or the bytes given, then `bytes_` once their room runs short.
    std::string bytes_;
    char* at_ = nullptr;
    std::size_t roomSize_ = 0;
    std::size_t used_ = 0;
    // For a writer into given bytes: them, and how many were written there before its writes moved
    // on to `bytes_`.
    char* into_ = nullptr;
    std::size_t intoSize_ = 0;
    std::size_t before_ = 0;
    bool plainTexts_ = false;
    bool pretty_;
    std::int64_t depth_ = 0;
};

class ObjectWriter {
public:
    explicit ObjectWriter(JSONWriter& writer) : writer_(writer) {}

    // Starts one member; the caller then writes its value with the writer it returns.
    JSONWriter& key(std::string_view name);
    // The same for a name written ahead for this writer's form and depth, in one copy.
    JSONWriter& key(const JSONKey& name);

    // One member per entry, keys in the map's (standard text) order.
    void writeTextMembers(const TextMap& members);
    void writeValueMembers(const JSONObject& members);
    template <class Value, class WriteValue> void writeMembers(const CanonicalMap<Value>& members, WriteValue&& write) {
        for (const auto& [name, value] : members) write(key(name), value);
    }

    std::int64_t count() const { return count_; }

private:
    JSONWriter& writer_;
    std::int64_t count_ = 0;
};

class ArrayWriter {
public:
    explicit ArrayWriter(JSONWriter& writer) : writer_(writer) {}
    // A writer of the elements of an array from its `written`-th one on (a part written apart).
    ArrayWriter(JSONWriter& writer, std::int64_t written) : writer_(writer), count_(written) {}

    // Starts one element; the caller then writes it with the writer it returns.
    JSONWriter& element() {
        if (count_ > 0) writer_.append(',');
        ++count_;
        writer_.breakLine();
        return writer_;
    }
    // Appends `count` elements written apart, with their separators, by an ArrayWriter that began at
    // this one's count on a writer at this depth.
    void appendWritten(std::string_view text, std::int64_t count) {
        writer_.append(text);
        count_ += count;
    }

    std::int64_t count() const { return count_; }

private:
    JSONWriter& writer_;
    std::int64_t count_ = 0;
};

// A member's name written ahead for one form and depth: its separator, line start, quotes and colon,
// so that records writing the same names over and over write each in one copy. A name with bytes to
// escape, or too long for the room, is written as ObjectWriter::key writes any name. The key keeps
// a view of the name, which must outlive it (a literal, as the names of a record are).
class JSONKey {
public:
    JSONKey(std::string_view name, bool pretty, std::int64_t depth);

private:
    friend class ObjectWriter;
    friend class JSONMeasure;
    // The comma, then the rest; copied whole and cut to its size.
    static constexpr std::size_t kRoom = 48;
    std::array<char, kRoom + 1> text_{};
    std::uint8_t size_ = 0; // without the comma; 0 when not written ahead
    bool pretty_;
    std::int64_t depth_;
    std::string_view name_;
};

inline JSONWriter& ObjectWriter::key(const JSONKey& name) {
    if (name.size_ == 0 || name.depth_ != writer_.depth_ || name.pretty_ != writer_.pretty_) return key(name.name_);
    const bool comma = count_ > 0;
    ++count_;
    std::memcpy(writer_.room(JSONKey::kRoom), name.text_.data() + !comma, JSONKey::kRoom);
    writer_.used_ += name.size_ + comma;
    return writer_;
}

// Counts the bytes a JSONWriter of the same form and depth writes for the same calls, without
// writing any: a record writer written for both (its object and array bodies taking `auto&`) gives
// the length of its text ahead, so that parts written apart can be written straight into their
// places in one text.
class JSONMeasure {
public:
    JSONMeasure(bool pretty, std::int64_t depth) : pretty_(pretty), depth_(depth) {}

    class Object {
    public:
        explicit Object(JSONMeasure& measure) : measure_(measure) {}
        JSONMeasure& key(std::string_view name) {
            measure_.size_ += count_ > 0;
            ++count_;
            measure_.breakLine();
            measure_.writeString(name);
            measure_.size_ += measure_.pretty_ ? 2 : 1;
            return measure_;
        }
        JSONMeasure& key(const JSONKey& name) {
            if (name.size_ == 0 || name.depth_ != measure_.depth_ || name.pretty_ != measure_.pretty_)
                return key(name.name_);
            measure_.size_ += name.size_ + (count_ > 0);
            ++count_;
            return measure_;
        }
        std::int64_t count() const { return count_; }

    private:
        JSONMeasure& measure_;
        std::int64_t count_ = 0;
    };

    class Array {
    public:
        explicit Array(JSONMeasure& measure) : measure_(measure) {}
        // The elements of an array from its `written`-th one on, as ArrayWriter's.
        Array(JSONMeasure& measure, std::int64_t written) : measure_(measure), count_(written) {}
        JSONMeasure& element() {
            measure_.size_ += count_ > 0;
            ++count_;
            measure_.breakLine();
            return measure_;
        }
        std::int64_t count() const { return count_; }

    private:
        JSONMeasure& measure_;
        std::int64_t count_ = 0;
    };

    bool pretty() const { return pretty_; }
    std::int64_t depth() const { return depth_; }
    // The bytes counted so far.
    std::size_t size() const { return size_; }
    // Whether a text counted so far has bytes to escape.
    bool escapes() const { return escapes_; }

    // Counted where they are called, and no call is given the measure itself: a record's count then
    // keeps its sum at hand rather than in memory, where every count added to it waited for the one
    // before.
    void writeString(std::string_view text) {
        if (!needsJSONEscape(text)) {
            size_ += text.size() + 2;
            return;
        }
        size_ += escapedSize(text);
        escapes_ = true;
    }
    void writePlainString(std::string_view text) { size_ += text.size() + 2; }
    void writeNumber(double value) { size_ += numberSize(value); }
    void writeInteger(std::int64_t value) {
        const auto magnitude = static_cast<std::uint64_t>(value);
        size_ += value < 0 ? 1 + decimalDigits(~magnitude + 1) : decimalDigits(magnitude);
    }
    void writeUnsigned(std::uint64_t value) { size_ += decimalDigits(value); }
    void writeBool(bool value) { size_ += value ? 4 : 5; }
    void writeNull() { size_ += 4; }
    void writeValue(const JSONValue& value) {
        JSONMeasure inner(pretty_, depth_);
        inner.countValue(value);
        size_ += inner.size_;
        escapes_ = escapes_ || inner.escapes_;
    }
    void writeEncoded(std::string_view json) { size_ += json.size(); }
    void writeStringArray(const std::vector<std::string>& texts) {
        writeArray([&](Array& array) {
            for (const std::string& text : texts) array.element().writeString(text);
        });
    }
    void writeStringArray(const PackedTags& texts) {
        writeArray([&](Array& array) {
            for (std::string_view text : texts) array.element().writeString(text);
        });
    }
    template <class Body> void writeObject(Body&& body) {
        ++size_;
        ++depth_;
        Object object(*this);
        body(object);
        --depth_;
        if (object.count() > 0) breakLine();
        ++size_;
    }
    template <class Body> void writeArray(Body&& body) {
        ++size_;
        ++depth_;
        Array array(*this);
        body(array);
        --depth_;
        if (array.count() > 0) breakLine();
        ++size_;
    }

private:
    void breakLine() {
        if (pretty_) size_ += 1 + static_cast<std::size_t>(2 * depth_);
    }
    static std::size_t escapedSize(std::string_view text);
    static std::size_t numberSize(double value);
    void countValue(const JSONValue& value);
    // The number of decimal digits of the value.
    static std::size_t decimalDigits(std::uint64_t value) {
        static constexpr std::array<std::uint64_t, 20> kPowers = [] {
            std::array<std::uint64_t, 20> powers{};
            std::uint64_t power = 1;
            for (std::uint64_t& at : powers) {
                at = power;
                power *= 10;
            }
            return powers;
        }();
        // log10 from log2 (1233 / 4096 is just above log10(2)), then one look at the power it stands
        // at; zero has a digit, as one has.
        const std::uint64_t some = value | 1;
        const auto guess = static_cast<std::size_t>((64 - std::countl_zero(some)) * 1233 >> 12);
        return guess + 1 - (some < kPowers[guess]);
    }

    std::size_t size_ = 0;
    bool escapes_ = false;
    bool pretty_;
    std::int64_t depth_;
};

template <class Body> void JSONWriter::writeObject(Body&& body) {
    append('{');
    ++depth_;
    ObjectWriter object(*this);
    body(object);
    --depth_;
    if (object.count() > 0) breakLine();
    append('}');
}

template <class Body> void JSONWriter::writeArray(Body&& body) {
    append('[');
    ++depth_;
    ArrayWriter array(*this);
    body(array);
    --depth_;
    if (array.count() > 0) breakLine();
    append(']');
}

} // namespace roza
