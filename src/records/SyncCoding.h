#pragma once

// The JSON form of sync changes and their parts, the same wherever a change is stored or sent: every
// type is one object (a kind is a string); an op or a value is an object whose one key names its case.

#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "records/SyncChange.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

// Why a change did not read: the path of keys to the fault, and what was wrong there.
struct SyncDecodeError {
    std::vector<std::string> path;
    std::string message;
    std::string description() const;
};

template <class T> using SyncDecoded = std::variant<T, SyncDecodeError>;

JSONValue toJSON(const ChangeID& id);
JSONValue toJSON(const Stamp& stamp);
JSONValue toJSON(const SyncTarget& target);
// A number value that is not finite has no JSON form: writing it throws std::invalid_argument.
JSONValue toJSON(const SyncValue& value);
JSONValue toJSON(const SyncOp& op);
JSONValue toJSON(const SyncChange& change);
// An unsigned 64-bit number as a JSON value that writes its exact digits.
JSONValue unsignedJSON(std::uint64_t value);

// The shortest text that reads back as the same double, in the form the sync peers print numbers:
// plain decimals with at least one fraction digit ("5.0", "0.0001") from 10^-4 up to 2^54, an
// exponent of at least two digits outside that range ("1e-05", "1.8014398509481984e+16").
std::string shortestNumberText(double value);

// The peers' text of a change and of its parts, written straight into `out`: the bytes
// `Journal::appendPeerJSON` gives for their JSON forms (keys in order, no spaces, "/" escaped, whole
// numbers without a fraction), with no value built on the way. A number value that is not finite throws
// std::invalid_argument, leaving part of the text in `out`.
namespace PeerText {
void number(std::string& out, double value);
void text(std::string& out, std::string_view text);
void id(std::string& out, const ChangeID& id);
void stamp(std::string& out, const Stamp& stamp);
void target(std::string& out, const SyncTarget& target);
void value(std::string& out, const SyncValue& value);
void fields(std::string& out, const SyncFields& fields);
void op(std::string& out, const SyncOp& op);
void change(std::string& out, const SyncChange& change);
} // namespace PeerText

// Reading the peers' text straight, in exactly the layout PeerText writes (compact, keys in their
// order, numbers and texts as written there), with no general JSON tree between. As soon as the text
// departs from that layout in any way (a space, another key order, an unknown key, a null, a number
// written otherwise, an escape the writer never gives for a scalar, bytes that are not UTF-8) the
// reader throws `Departs`, and the general reader then decides: whatever is read here is what the
// general reader gives for the same text.
namespace PeerText {

struct Departs {};

// The character a one-letter JSON escape stands for ('n' a line feed, '"' a quote, ...); none for "u",
// whose four digits follow, and for any letter JSON does not escape with.
std::optional<char> escapedCharacter(char letter);

// A cursor over the text that reads each part where the writer puts it and nothing else.
class Reader {
public:
    explicit Reader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return at_ == end_; }

    // The exact bytes, or departs.
    void expect(std::string_view bytes) {
        if (!take(bytes)) throw Departs{};
    }
    template <std::size_t N> void expect(const char (&bytes)[N]) {
        if (!take(bytes)) throw Departs{};
    }
    void expect(char c) {
        if (!take(c)) throw Departs{};
    }
    // Takes the byte when it is next.
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    // Takes the bytes when they are next.
    bool take(std::string_view bytes) {
        if (std::size_t(end_ - at_) < bytes.size() || std::memcmp(at_, bytes.data(), bytes.size()) != 0) return false;
        at_ += bytes.size();
        return true;
    }
    // The same for a literal, compared in words of its known size rather than by a call.
    template <std::size_t N> bool take(const char (&bytes)[N]) {
        constexpr std::size_t size = N - 1;
        if (std::size_t(end_ - at_) < size || !sameBytes<size>(at_, bytes)) return false;
        at_ += size;
        return true;
    }

    // A JSON string, its escapes undone; one holding bytes that are not UTF-8 departs.
    std::string string() {
        std::string out;
        string(out);
        return out;
    }
    void string(std::string& out);
    void string(MacID& out);
    // Digits alone, no leading zero, within 64 bits unsigned.
    std::uint64_t unsignedInteger();
    // An optional minus and digits, no leading zero, within 64 bits signed; "-0" departs.
    std::int64_t signedInteger();
    // A JSON number as the peers print a value: a whole number of up to 18 digits, or a fraction or
    // an exponent. Negative zero and longer whole numbers depart: the general reader's integers pass
    // through 64 bits before they become a double.
    double number();
    bool boolean() {
        if (take("true")) return true;
        expect("false");
        return false;
    }

    // A list's elements, each read by `read`, separated by commas, between the brackets.
    template <class Read> void list(Read&& read) {
        expect('[');
        if (take(']')) return;
        do read();
        while (take(','));
        expect(']');
    }
    // An object's members under names of any text, each value read by `read(name)`. The name may be
    // moved from.
    template <class Read> void members(Read&& read) {
        expect('{');
        if (take('}')) return;
        std::string name;
        do {
            string(name);
            expect(':');
            read(name);
        } while (take(','));
        expect('}');
    }

private:
    // Whether the `size` bytes at `a` and `b` are the same, by eight-byte words (the last one
    // overlapping the one before) or, below eight, by two narrower words that overlap.
    template <std::size_t size> static bool sameBytes(const char* a, const char* b) {
        if constexpr (size >= 8) {
            std::uint64_t differ = 0;
            for (std::size_t at = 0; at + 8 <= size; at += 8)
                differ |= word<std::uint64_t>(a + at) ^ word<std::uint64_t>(b + at);
            if constexpr (size % 8 != 0)
                differ |= word<std::uint64_t>(a + size - 8) ^ word<std::uint64_t>(b + size - 8);
            return differ == 0;
        } else if constexpr (size >= 4) {
            return ((word<std::uint32_t>(a) ^ word<std::uint32_t>(b)) |
                    (word<std::uint32_t>(a + size - 4) ^ word<std::uint32_t>(b + size - 4))) == 0;
        } else if constexpr (size >= 2) {
            return ((word<std::uint16_t>(a) ^ word<std::uint16_t>(b)) |
                    (word<std::uint16_t>(a + size - 2) ^ word<std::uint16_t>(b + size - 2))) == 0;
        } else {
            return size == 0 || *a == *b;
        }
    }
    template <class Word> static Word word(const char* bytes) {
        Word w;
        std::memcpy(&w, bytes, sizeof w);
        return w;
    }

    // The text of a JSON string: a view of the input when it holds no escape, else `scratch` holding it.
    std::string_view text(std::string& scratch);
    Scalar hex4();

    const char* at_;
    const char* end_;
};

ChangeID readID(Reader& in);
Stamp readStamp(Reader& in);
SyncTarget readTarget(Reader& in);
SyncValue readValue(Reader& in);
SyncOp readOp(Reader& in);
SyncChange readChange(Reader& in);
// The changes of a note's body as the notes write it, a list of change lines or one line alone, or
// nothing where the text departs from that layout.
std::optional<std::vector<SyncChange>> readChanges(std::string_view body);

} // namespace PeerText

SyncDecoded<ChangeID> readChangeID(const JSONElement& element);
SyncDecoded<Stamp> readStamp(const JSONElement& element);
SyncDecoded<SyncTarget> readSyncTarget(const JSONElement& element);
SyncDecoded<SyncValue> readSyncValue(const JSONElement& element);
SyncDecoded<SyncOp> readSyncOp(const JSONElement& element);
SyncDecoded<SyncChange> readSyncChange(const JSONElement& element);

} // namespace roza
