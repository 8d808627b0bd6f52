#include "base/JSONFields.h"

#include <array>
#include <limits>
#include <string_view>

namespace roza {

bool readValue(const JSONElement& element, std::string& out) {
    auto text = element.string();
    if (!text) return false;
    out.assign(*text);
    return true;
}

bool readValue(const JSONElement& element, std::uint64_t& out) {
    auto value = element.unsignedInteger();
    if (!value) return false;
    out = *value;
    return true;
}

bool readValue(const JSONElement& element, std::uint32_t& out) {
    auto value = element.unsignedInteger();
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(*value);
    return true;
}

bool readValue(const JSONElement& element, bool& out) {
    auto value = element.boolean();
    if (!value) return false;
    out = *value;
    return true;
}

bool readValue(const JSONElement& element, double& out) {
    auto value = element.number();
    if (!value) return false;
    out = *value;
    return true;
}

bool readValue(const JSONElement& element, std::vector<std::string>& out) {
    if (!element.isArray()) return false;
    out.clear();
    out.reserve(element.count());
    for (JSONElement entry : element.elements()) {
        auto text = entry.string();
        if (!text) return false;
        out.emplace_back(*text);
    }
    return true;
}

bool readValue(const JSONElement& element, std::vector<JSONValue>& out) {
    if (!element.isArray()) return false;
    out.clear();
    out.reserve(element.count());
    for (JSONElement entry : element.elements()) out.push_back(entry.value());
    return true;
}

bool readValue(const JSONElement& element, InternedText& out) {
    auto text = element.string();
    if (!text) return false;
    out = InternedText(*text);
    return true;
}

bool readValue(const JSONElement& element, PackedPalette& out) {
    if (!element.isArray()) return false;
    out.clear();
    for (JSONElement entry : element.elements()) {
        auto text = entry.string();
        if (!text) return false;
        out.push_back(*text);
    }
    return true;
}

// The texts sized in one walk over the parsed array and kept in view for the block's filling; a
// list longer than the views at hand is walked a second time to fill it.
bool readValue(const JSONElement& element, PackedTags& out) {
    if (!element.isArray()) return false;
    constexpr std::size_t kViewed = 16;
    std::array<std::string_view, kViewed> viewed;
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (JSONElement entry : element.elements()) {
        auto text = entry.string();
        if (!text) return false;
        if (count < kViewed) viewed[count] = *text;
        ++count;
        bytes += text->size();
    }
    PackedTags::Builder builder(count, bytes);
    if (count <= kViewed) {
        for (std::size_t at = 0; at < count; ++at) builder.add(viewed[at]);
    } else {
        for (JSONElement entry : element.elements()) builder.add(*entry.string());
    }
    out.adopt(builder.take());
    return true;
}

namespace {

template <class Optional> bool readOptionalText(const JSONMemberSlot& member, Optional& out) {
    if (!member) {
        out.reset();
        return true;
    }
    if (auto text = member->string()) {
        out = Optional(*text);
        return true;
    }
    if (!member->isNull()) return false;
    out.reset();
    return true;
}

} // namespace

bool readOptional(const JSONMemberSlot& member, OptionalText& out) { return readOptionalText(member, out); }

bool readOptional(const JSONMemberSlot& member, OptionalDigest& out) { return readOptionalText(member, out); }

bool readOptional(const JSONMemberSlot& member, OptionalInternedText& out) { return readOptionalText(member, out); }

} // namespace roza
