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

#include "base/InternedText.h"
#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "base/OptionalDigest.h"
#include "base/OptionalText.h"
#include "base/PackedPalette.h"
#include "base/PackedTags.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

using JSONMemberSlot = std::optional<JSONElement>;

// Reads a member of a known type into `out`; false when the element is of
// another type.
bool readValue(const JSONElement& element, std::string& out);
bool readValue(const JSONElement& element, std::uint64_t& out);
bool readValue(const JSONElement& element, std::uint32_t& out);
bool readValue(const JSONElement& element, bool& out);
bool readValue(const JSONElement& element, double& out); // any number
bool readValue(const JSONElement& element, std::vector<std::string>& out);
bool readValue(const JSONElement& element, std::vector<JSONValue>& out);
// The packed and shared forms, read from the parsed text without a string between.
bool readValue(const JSONElement& element, InternedText& out);
bool readValue(const JSONElement& element, PackedPalette& out);
bool readValue(const JSONElement& element, PackedTags& out);

// Every readValue looks at the element's type before it touches `out`, and refuses null: a member
// is read first and asked whether it is null only when that fails, one look at its type for most.
template <class T> bool readRequired(const JSONMemberSlot& member, T& out) { return member && readValue(*member, out); }

// Into a std::optional.
template <class Optional> bool readOptional(const JSONMemberSlot& member, Optional& out) {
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
bool readOptional(const JSONMemberSlot& member, OptionalText& out);
bool readOptional(const JSONMemberSlot& member, OptionalDigest& out);
bool readOptional(const JSONMemberSlot& member, OptionalInternedText& out);

template <class T> bool readDefaulted(const JSONMemberSlot& member, T& out) {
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

} // namespace roza
