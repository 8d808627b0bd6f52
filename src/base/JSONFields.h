#pragma once

// Reading typed records from JSON objects, member by member. Each reader takes
// the member (nothing when the key is absent) and gives false when the member
// makes the record unreadable:
//   readRequired:  absent, null or another type refuse;
//   readOptional:  absent or null give nothing, another type refuses;
//   readDefaulted: absent or null leave the caller's default, another type
//   refuses.
// Integer fields take integers written without fraction or exponent, within the
// field's range.

#include "base/CompactList.h"
#include "base/CompactText.h"
#include "base/InternedText.h"
#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "base/OptionalDigest.h"
#include "base/OptionalText.h"
#include "base/PackedPalette.h"
#include "base/PackedTags.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

using JSONMemberSlot = std::optional<JSONElement>;

// Reads a member of a known type into `out`; false when the value is of another type. Read straight
// off the parse's tape; an element is read as its tape value.
inline bool readValue(const JSONTapeValue& value, std::string& out) {
    auto text = value.string();
    if (!text) return false;
    // Into an empty string (a record being read) a fresh one of the text's length is made and moved
    // in, some 20 instructions fewer than a general assignment.
    if (out.empty())
        out = std::string(*text);
    else
        out.assign(*text);
    return true;
}
inline bool readValue(const JSONTapeValue& value, CompactText& out) {
    auto text = value.string();
    if (!text) return false;
    out.assign(*text);
    return true;
}
inline bool readValue(const JSONTapeValue& value, std::uint64_t& out) {
    auto number = value.unsignedInteger();
    if (!number) return false;
    out = *number;
    return true;
}
inline bool readValue(const JSONTapeValue& value, std::uint32_t& out) {
    auto number = value.unsignedInteger();
    if (!number || *number > 0xFFFFFFFFu) return false;
    out = static_cast<std::uint32_t>(*number);
    return true;
}
inline bool readValue(const JSONTapeValue& value, bool& out) {
    auto flag = value.boolean();
    if (!flag) return false;
    out = *flag;
    return true;
}
inline bool readValue(const JSONTapeValue& value, double& out) { // any number
    auto number = value.number();
    if (!number) return false;
    out = *number;
    return true;
}
inline bool readValue(const JSONTapeValue& value, InternedText& out) {
    auto text = value.string();
    if (!text) return false;
    out = InternedText(*text);
    return true;
}
bool readValue(const JSONTapeValue& value, std::vector<std::string>& out);
bool readValue(const JSONTapeValue& value, std::vector<JSONValue>& out);
bool readValue(const JSONTapeValue& value, CompactList<JSONValue>& out);
// The packed forms, read from the parsed text without a string between.
bool readValue(const JSONTapeValue& value, PackedPalette& out);
bool readValue(const JSONTapeValue& value, PackedTags& out);

template <class T> bool readValue(const JSONElement& element, T& out) { return readValue(JSONTapeValue(element), out); }

// Every readValue looks at the value's type before it touches `out`, and refuses null: a member
// is read first and asked whether it is null only when that fails, one look at its type for most.
// A member is a JSONMemberSlot or a JSONTapeValue (absent when the key is).
template <class Slot, class T> bool readRequired(const Slot& member, T& out) {
    return member && readValue(*member, out);
}

// Into a std::optional.
template <class Slot, class Optional> bool readOptional(const Slot& member, Optional& out) {
    if (!member) {
        out.reset();
        return true;
    }
    typename Optional::value_type value{};
    if (readValue(*member, value)) {
        out = std::move(value);
        return true;
    }
    if (!member->isNull()) return false;
    out.reset();
    return true;
}

// The same for the boxed, packed and shared optional texts, read without a string between.
bool readOptional(const JSONTapeValue& member, OptionalText& out);
bool readOptional(const JSONTapeValue& member, OptionalDigest& out);
bool readOptional(const JSONTapeValue& member, OptionalInternedText& out);
bool readOptional(const JSONMemberSlot& member, OptionalText& out);
bool readOptional(const JSONMemberSlot& member, OptionalDigest& out);
bool readOptional(const JSONMemberSlot& member, OptionalInternedText& out);

template <class Slot, class T> bool readDefaulted(const Slot& member, T& out) {
    return !member || readValue(*member, out) || member->isNull();
}

// The members of an object under the given keys, matched exactly (of repeated
// keys the last), in one walk over the object (see
// JSONElement::collectMembers).
template <std::size_t N>
std::array<JSONMemberSlot, N> collectMembers(const JSONElement& object, const std::array<std::string_view, N>& keys) {
    std::array<JSONMemberSlot, N> slots;
    object.collectMembers(keys.data(), N, slots.data());
    return slots;
}

// The members of one object under the keys asked for, as values read straight off the tape, for
// records decoded by the many: the walk notes only each value's place, and members[i] reads the one
// under keys[i] (absent when the object has none).
template <std::size_t N> struct JSONTapeMembers {
    JSONTapeValue object;
    std::array<std::uint32_t, N> places{};

    [[gnu::always_inline]] JSONTapeValue operator[](std::size_t at) const {
        return places[at] ? object.at(places[at]) : JSONTapeValue();
    }
    // Whether any of the keys [from, to) has a member.
    bool anyIn(std::size_t from, std::size_t to) const {
        return std::any_of(places.begin() + from, places.begin() + to, [](std::uint32_t place) { return place != 0; });
    }
};

template <std::size_t N> JSONTapeMembers<N> collectTapeMembers(const JSONElement& object, const JSONKeyIndex& keys) {
    JSONTapeMembers<N> members{JSONTapeValue(object)};
    object.collectMembers(keys, members.places.data(), N);
    return members;
}

// The same with the keys made ready for this one object; a record decoded by the many makes its
// JSONKeyIndex once.
template <std::size_t N>
JSONTapeMembers<N> collectTapeMembers(const JSONElement& object, const std::array<std::string_view, N>& keys) {
    return collectTapeMembers<N>(object, JSONKeyIndex(keys));
}

} // namespace roza
