#pragma once

// Reading JSON text: a strict parse (RFC 8259, valid UTF-8) into a read-only tree that typed records
// read member by member. Integers keep their exact 64-bit values; nothing integral passes through a
// double. Only JSONParser.cpp names the parser library (simdjson).

#include "base/JSONValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// One value of a parsed text. A light view: valid while its parser holds that parse.
class JSONTapeValue;

// A record's keys made ready for finding the slot of a member's key at once, for records decoded by
// the many: each key has its place in a table of 256 picked by a hash of its first and last bytes
// (with a seed under which no two keys meet), so that a member's key is found by one look and one
// comparison. A search through the keys in their order took several comparisons for each key a
// record lacks (a list's item lacks most of its rare ones), and some 80 instructions a member.
// Keys that no seed parts (longer than 12 bytes and alike at both ends), or more than 128 of them,
// are searched one by one instead.
class JSONKeyIndex {
public:
    JSONKeyIndex(const std::string_view* keys, std::size_t count);
    template <std::size_t N>
    explicit JSONKeyIndex(const std::array<std::string_view, N>& keys) : JSONKeyIndex(keys.data(), N) {}

    std::size_t count() const { return count_; }
    // The slot of the key a parse's texts hold at `record` (its length in four bytes, `length`, then
    // its bytes), or count() when it is none of the keys. The key in slot `expected` is tried
    // first: a record's members mostly come in the order of its keys, so a walk expects the slot
    // after the one it found last.
    [[gnu::always_inline]] std::size_t slotOf(const std::uint8_t* record, std::size_t length,
                                              std::size_t expected) const {
        const Words words = wordsOf(record, length);
        if (expected < count_ && isKey(expected, words, record, length)) return expected;
        const std::size_t place = places_[placeOf(words)];
        if (place == 0) return parted_ ? count_ : searched(record, length);
        return isKey(place - 1, words, record, length) ? place - 1 : count_;
    }

private:
    // A key as the parse's texts hold it, read in place: the eight bytes from its length on (its
    // length and its first four bytes), and the eight that end with its last byte; for a key
    // shorter than four bytes, its length and its bytes. The two are the whole key up to 12 bytes.
    struct Words {
        std::uint64_t first = 0, last = 0;
    };
    struct Key {
        Words words;
        std::size_t length = 0;
    };
    [[gnu::always_inline]] static Words wordsOf(const std::uint8_t* record, std::size_t length) {
        Words words;
        if (length >= 4) {
            std::memcpy(&words.first, record, 8);
            std::memcpy(&words.last, record + length - 4, 8);
        } else {
            words.first = length;
            for (std::size_t at = 0; at < length; ++at) words.first |= std::uint64_t(record[4 + at]) << (32 + 8 * at);
        }
        return words;
    }
    [[gnu::always_inline]] std::size_t placeOf(const Words& words) const {
        const std::uint64_t mixed = ((words.first + seed_) * 0x9E3779B97F4A7C15u) ^ (words.last * 0xC2B2AE3D27D4EB4Fu);
        return std::size_t((mixed ^ (mixed >> 29)) >> 56);
    }
    [[gnu::always_inline]] bool isKey(std::size_t slot, const Words& words, const std::uint8_t* record,
                                      std::size_t length) const {
        const Key& key = keys_[slot];
        return key.words.first == words.first && key.words.last == words.last &&
               (length <= 12 || sameMiddle(slot, record + 4));
    }
    bool sameMiddle(std::size_t slot, const std::uint8_t* text) const;
    std::size_t searched(const std::uint8_t* record, std::size_t length) const;

    std::vector<Key> keys_;
    std::vector<std::string> texts_;
    std::array<std::uint8_t, 256> places_{}; // a key's slot + 1; 0 where none is
    std::uint64_t seed_ = 0;
    std::size_t count_ = 0;
    bool parted_ = false;
};

class JSONElement {
public:
    // Opaque storage for the parser's own handles of a value or of a place in a list.
    struct Handle {
        alignas(void*) unsigned char bytes[16];
    };

    enum class Type { object, array, string, signedInteger, unsignedInteger, floating, boolean, null };

    explicit JSONElement(const Handle& handle) : handle_(handle) {}
    const Handle& handle() const { return handle_; }

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isObject() const { return type() == Type::object; }
    bool isArray() const { return type() == Type::array; }

    std::optional<std::string_view> string() const;
    std::optional<bool> boolean() const;
    // An integer written without fraction or exponent, from 0 to 2^64 - 1.
    std::optional<std::uint64_t> unsignedInteger() const;
    // An integer written without fraction or exponent, within the signed 64-bit range.
    std::optional<std::int64_t> signedInteger() const;
    // Any number, as a double (integers beyond 2^53 rounded).
    std::optional<double> number() const;

    // The member under exactly this key (of several, the last), when this is an object.
    std::optional<JSONElement> member(std::string_view key) const;
    // The members under the given keys, matched exactly (of repeated keys the last), in one walk
    // over the object, into slots[i] for keys[i]; a slot whose key is absent is left as it is, and
    // so is every slot when this is not an object. Members come mostly in the order of the keys, so
    // the search starts after the key found last.
    void collectMembers(const std::string_view* keys, std::size_t count, std::optional<JSONElement>* slots) const;
    // The same walk with the keys made ready, noting each value's place on the parse's tape in
    // places[i] for the key in slot i, of the first `slots` (an absent key leaves its place 0, which
    // is the document's own and never a member's), to be read as JSONTapeValues. A parse's tape has
    // fewer than 2^32 places: its texts are at most 4 GB.
    void collectMembers(const JSONKeyIndex& keys, std::uint32_t* places, std::size_t slots) const;
    // The number of elements of an array or members of an object; 0 for anything else.
    std::size_t count() const;

    class ArrayIterator;
    class MemberIterator;
    struct ArrayRange {
        Handle owner;
        ArrayIterator begin() const;
        ArrayIterator end() const;
    };
    struct MemberRange {
        Handle owner;
        MemberIterator begin() const;
        MemberIterator end() const;
    };
    // Elements of an array, in order (none for any other type).
    ArrayRange elements() const { return {handle_}; }
    // Members of an object, in file order (none for any other type).
    MemberRange members() const { return {handle_}; }

    // The element and everything inside it as a JSONValue.
    JSONValue value() const;

    // Gives back the memory the parse holds for what lies from `from` up to `to`, two elements of
    // one list, `from` first: a long list read once, front to back, lets go of what it has read
    // as it goes. Nothing between them may be read afterwards; `to` and what lies before `from` or
    // after stay as they were. Whole pages only, so a short stretch may give back nothing.
    static void letGoBetween(const JSONElement& from, const JSONElement& to);

private:
    Handle handle_;
};

// A value read straight off its parse's tape, for decoding many small records: its type and its
// text, number or flag are read inline from the tape's word (a number's bits in the word after it,
// a text's length and bytes in the parse's texts), with no call into the parser for each member.
// Absent when made empty, as a member that is not there. Valid while its parser holds that parse.
class JSONTapeValue {
public:
    JSONTapeValue() = default;
    explicit JSONTapeValue(const JSONElement& element);
    JSONTapeValue(const void* document, const std::uint64_t* tape, const std::uint8_t* texts, std::size_t index)
        : document_(document), tape_(tape), texts_(texts), index_(index) {}

    bool has_value() const { return tape_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // As a std::optional reads: the value itself, once known to be there.
    const JSONTapeValue& operator*() const { return *this; }
    const JSONTapeValue* operator->() const { return this; }

    bool isNull() const { return tag() == 'n'; }
    bool isArray() const { return tag() == '['; }
    bool isObject() const { return tag() == '{'; }

    std::optional<std::string_view> string() const {
        if (tag() != '"') return std::nullopt;
        const std::uint8_t* at = texts_ + (word() & kPayload);
        std::uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return std::string_view(reinterpret_cast<const char*>(at + sizeof length), length);
    }
    std::optional<bool> boolean() const {
        const char t = tag();
        if (t == 't') return true;
        if (t == 'f') return false;
        return std::nullopt;
    }
    // An integer written without fraction or exponent, from 0 to 2^64 - 1.
    std::optional<std::uint64_t> unsignedInteger() const {
        const char t = tag();
        if (t == 'u') return tape_[index_ + 1];
        if (t == 'l' && std::int64_t(tape_[index_ + 1]) >= 0) return tape_[index_ + 1];
        return std::nullopt;
    }
    // Any number, as a double (integers beyond 2^53 rounded).
    std::optional<double> number() const {
        const std::uint64_t bits = tape_[index_ + 1];
        switch (tag()) {
        case 'l':
            return double(std::int64_t(bits));
        case 'u':
            return double(bits);
        case 'd': {
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        default:
            return std::nullopt;
        }
    }

    // The members of an object, in file order (none for any other type): found(slot, value) for
    // each, with the slot of its key among `keys` (keys.count() for a key that is none of them),
    // read straight off the tape. A record's members mostly come in the order of its keys, so the
    // key after the one found last is tried first.
    template <class Found> void forEachMember(const JSONKeyIndex& keys, Found&& found) const {
        if (tag() != '{') return;
        const std::size_t close = next() - 1;
        std::size_t expected = 0;
        for (std::size_t at = index_ + 1; at < close;) {
            const std::uint8_t* key = texts_ + (tape_[at] & kPayload);
            std::uint32_t length;
            std::memcpy(&length, key, sizeof length);
            const std::size_t value = at + 1;
            at = placeAfter(tape_, value);
            const std::size_t slot = keys.slotOf(key, length, expected);
            if (slot < keys.count()) expected = slot + 1;
            found(slot, this->at(value));
        }
    }

    // The elements of a list, in order (none for any other type).
    class Elements;
    Elements elements() const;

    // The value as an element of its parse, for what the tape alone does not read.
    JSONElement element() const;
    // The value at another place of the same parse's tape.
    JSONTapeValue at(std::size_t index) const { return JSONTapeValue(document_, tape_, texts_, index); }
    // The value's place on its parse's tape.
    std::size_t place() const { return index_; }

    // The tape's place of the value after the one at `index` in the same list or object: a list or
    // an object is skipped up to its end, a number takes two places (its bits in the second).
    static std::size_t placeAfter(const std::uint64_t* tape, std::size_t index) {
        const std::uint64_t word = tape[index];
        const char type = static_cast<char>(word >> 56);
        if (type == '{' || type == '[') return std::size_t(std::uint32_t(word));
        if (type == 'l' || type == 'u' || type == 'd') return index + 2;
        return index + 1;
    }

private:
    // The tape's word: its type in the top byte, below it a text's place in the texts, or the place
    // past a list's or object's end.
    static constexpr std::uint64_t kPayload = (std::uint64_t(1) << 56) - 1;
    std::uint64_t word() const { return tape_[index_]; }
    char tag() const { return static_cast<char>(word() >> 56); }
    // The place of the value after this one in the same list or object.
    std::size_t next() const { return placeAfter(tape_, index_); }

    const void* document_ = nullptr;
    const std::uint64_t* tape_ = nullptr;
    const std::uint8_t* texts_ = nullptr;
    std::size_t index_ = 0;
};

class JSONTapeValue::Elements {
public:
    class iterator {
    public:
        iterator(const JSONTapeValue& at) : at_(at) {}
        JSONTapeValue operator*() const { return at_; }
        iterator& operator++() {
            at_.index_ = at_.next();
            return *this;
        }
        bool operator==(const iterator& other) const { return at_.index_ == other.at_.index_; }

    private:
        JSONTapeValue at_;
    };
    Elements(const JSONTapeValue& first, std::size_t end) : first_(first), end_(first) { end_.index_ = end; }
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(end_); }

private:
    JSONTapeValue first_, end_;
};

// A list's elements lie from the word after its `[` up to its `]`, the word before the place past its end.
inline JSONTapeValue::Elements JSONTapeValue::elements() const {
    JSONTapeValue first = *this;
    if (!isArray()) return Elements(first, index_);
    first.index_ = index_ + 1;
    return Elements(first, next() - 1);
}

class JSONElement::ArrayIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = JSONElement;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JSONElement;

    explicit ArrayIterator(const Handle& handle) : handle_(handle) {}
    JSONElement operator*() const;
    ArrayIterator& operator++();
    bool operator==(const ArrayIterator& other) const;

private:
    Handle handle_;
};

class JSONElement::MemberIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::pair<std::string_view, JSONElement>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    explicit MemberIterator(const Handle& handle) : handle_(handle) {}
    std::pair<std::string_view, JSONElement> operator*() const;
    MemberIterator& operator++();
    bool operator==(const MemberIterator& other) const;

private:
    Handle handle_;
};

// What a long text is made of. A text of many small values (a library's list of items) writes
// structural indexes and tape in proportion to its length, so a fresh parser faults those pages in
// ahead on the pool while it parses; any other text (one long string, as a capture's data address)
// may write little of either, and nothing is faulted in that its parse would leave unwritten.
enum class JSONShape { anyValues, manyValues };

// A reusable parser. Each parse replaces the previous one, whose elements are then invalid.
class JSONParser {
public:
    explicit JSONParser(JSONShape shape = JSONShape::anyValues);
    // A parser that allows `levelsLess` fewer levels of nesting than any other: for a part of a text
    // cut out of its depth (the entries of a list inside a document), so that the part is accepted
    // exactly when the whole text would be.
    JSONParser(JSONShape shape, std::size_t levelsLess);
    ~JSONParser();
    JSONParser(const JSONParser&) = delete;
    JSONParser& operator=(const JSONParser&) = delete;

    // The root of one JSON text (any value at the top), or nothing when the text is not valid JSON.
    // The bytes are copied into the parser's padded buffer first.
    std::optional<JSONElement> parse(std::string_view bytes);
    // The same without the copy: `bytes` gets spare capacity for the parser's padding when it lacks it.
    std::optional<JSONElement> parseInPlace(std::string& bytes);
    // The same where the bytes lie, for a part of a longer text: the padding() bytes after them must
    // be readable (what they hold does not matter), and left as they are until the parse returns.
    std::optional<JSONElement> parseWhereItLies(std::string_view bytes);
    // Makes the buffers for texts of up to `bytes` bytes now, on the calling thread, rather than at
    // the first parse that needs them; false when they cannot be made.
    bool makeRoomFor(std::size_t bytes);

    // Bytes of spare capacity after a text that an in-place parse needs.
    static std::size_t padding();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace roza
