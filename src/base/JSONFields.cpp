/*
 * Reads values of a parsed JSON document into the lists and optional texts that records hold,
 * returning false when a value is of the wrong kind. The list readers refuse a value that is not
 * an array; those that take texts also refuse an array with an entry that is not a string. The
 * optional readers share one template, which takes a missing member and a JSON null alike as no
 * text. A refused value leaves the target as it was, except in the reader of plain strings.
 */
#include "base/JSONFields.h"

#include <array>
#include <string_view>

namespace roza {

namespace {

// Walks the whole array, so a caller that then fills its list goes over the entries twice in
// exchange for a single allocation of the list.
std::size_t elementCount(const JSONTapeValue& list) {
    std::size_t count = 0;
    for ([[maybe_unused]] JSONTapeValue entry : list.elements()) ++count;
    return count;
}

} // namespace

bool readValue(const JSONTapeValue& value, std::vector<std::string>& out) {
    if (!value.isArray()) return false;
    out.clear();
    out.reserve(elementCount(value));
    for (JSONTapeValue entry : value.elements()) {
        auto text = entry.string();
        // The entries before this one stay in `out`: ["a", 5] returns false with "a" already in
        // the list, so a caller must not use it after a refusal.
        if (!text) return false;
        out.emplace_back(*text);
    }
    return true;
}

bool readValue(const JSONTapeValue& value, std::vector<JSONValue>& out) {
    if (!value.isArray()) return false;
    out.clear();
    out.reserve(elementCount(value));
    for (JSONTapeValue entry : value.elements()) out.push_back(entry.element().value());
    return true;
}

bool readValue(const JSONTapeValue& value, CompactList<JSONValue>& out) {
    // An empty list holds no vector: nothing is made for it (most items have no notes).
    if (value.isArray() && value.elements().begin() == value.elements().end()) {
        out = CompactList<JSONValue>();
        return true;
    }
    // A value that is not an array also gets here, and is refused by the call below before `out`
    // is touched.
    std::vector<JSONValue> elements;
    if (!readValue(value, elements)) return false;
    out = std::move(elements);
    return true;
}

// The colours kept in view and packed at once; a longer list is held as its texts.
bool readValue(const JSONTapeValue& value, PackedPalette& out) {
    if (!value.isArray()) return false;
    // One more than can be packed, so that a count below kViewed means at most kPackedMost
    // colours.
    constexpr std::size_t kViewed = PackedPalette::kPackedMost + 1;
    std::array<std::string_view, kViewed> viewed;
    std::size_t count = 0;
    for (JSONTapeValue entry : value.elements()) {
        auto text = entry.string();
        if (!text) return false;
        // Past the views the walk still counts and checks each entry, which gives the exact size
        // to reserve and lets the second walk dereference string() untested.
        if (count < kViewed) viewed[count] = *text;
        ++count;
    }
    if (count < kViewed) {
        out.assign(viewed.data(), count);
        return true;
    }
    std::vector<std::string> texts;
    texts.reserve(count);
    for (JSONTapeValue entry : value.elements()) texts.emplace_back(*entry.string());
    out = PackedPalette(std::move(texts));
    return true;
}

// The texts sized in one walk over the parsed array and kept in view for the block's filling; a
// list longer than the views at hand is walked a second time to fill it.
bool readValue(const JSONTapeValue& value, PackedTags& out) {
    if (!value.isArray()) return false;
    constexpr std::size_t kViewed = 16;
    std::array<std::string_view, kViewed> viewed;
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (JSONTapeValue entry : value.elements()) {
        auto text = entry.string();
        if (!text) return false;
        if (count < kViewed) viewed[count] = *text;
        ++count;
        bytes += text->size();
    }
    PackedTags::Builder builder(count, bytes);
    // A list of exactly 16 still fits the views; with 17 the last has no view, so all are read
    // again from the array.
    if (count <= kViewed) {
        for (std::size_t at = 0; at < count; ++at) builder.add(viewed[at]);
    } else {
        for (JSONTapeValue entry : value.elements()) builder.add(*entry.string());
    }
    out = builder.take();
    return true;
}

namespace {

template <class Slot, class Optional> bool readOptionalText(const Slot& member, Optional& out) {
    if (!member) {
        out.reset();
        return true;
    }
    if (auto text = member->string()) {
        out = Optional(*text);
        return true;
    }
    // A number, a list or another kind is refused here, with `out` unchanged.
    if (!member->isNull()) return false;
    out.reset();
    return true;
}

} // namespace

bool readOptional(const JSONTapeValue& member, OptionalText& out) { return readOptionalText(member, out); }

bool readOptional(const JSONTapeValue& member, OptionalDigest& out) { return readOptionalText(member, out); }

bool readOptional(const JSONTapeValue& member, OptionalInternedText& out) { return readOptionalText(member, out); }

bool readOptional(const JSONMemberSlot& member, OptionalText& out) { return readOptionalText(member, out); }

bool readOptional(const JSONMemberSlot& member, OptionalDigest& out) { return readOptionalText(member, out); }

bool readOptional(const JSONMemberSlot& member, OptionalInternedText& out) { return readOptionalText(member, out); }

} // namespace roza
