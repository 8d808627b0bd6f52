#include "base/JSONWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roza {

namespace {

// For each byte: 0 when it is written as it is, else the letter of its short escape, or 'u'.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 0x20; ++b) table[b] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

} // namespace

JSONWriter::JSONWriter(bool pretty) : pretty_(pretty) {
    bytes_.reserve(kReserved);
    at_ = bytes_.data();
}

JSONWriter::JSONWriter(bool pretty, std::int64_t depth) : JSONWriter(pretty) { depth_ = depth; }

JSONWriter::JSONWriter(bool pretty, std::int64_t depth, char* into, std::size_t length)
    : at_(into), roomSize_(length), into_(into), intoSize_(length), pretty_(pretty), depth_(depth) {}

void JSONWriter::grow(std::size_t count) {
    if (into_ && at_ == into_) {
        // The given bytes end within the room asked for: the rest is written apart.
        before_ = used_;
        used_ = 0;
    }
    // A stretch at a time, each as long as all before it: the buffer's bytes are zeroed as it is
    // sized, and a small document should touch a page of its room, not the 4 MiB.
    constexpr std::size_t kFirstStretch = 4096;
    std::size_t next = std::max(kFirstStretch, 2 * bytes_.size());
    if (bytes_.capacity() > bytes_.size()) next = std::min(next, bytes_.capacity());
    bytes_.resize(std::max(used_ + count, next));
    at_ = bytes_.data();
    roomSize_ = bytes_.size();
}

bool JSONWriter::finishInPlace() {
    if (!into_) return false;
    if (at_ == into_) return used_ == intoSize_;
    if (before_ + used_ != intoSize_) return false;
    if (used_ > 0) std::memcpy(into_ + before_, at_, used_);
    return true;
}

void JSONWriter::breakDeepLine() {
    const auto indent = static_cast<std::size_t>(2 * depth_);
    char* at = room(indent + 1);
    at[0] = '\n';
    std::memset(at + 1, ' ', indent);
    used_ += indent + 1;
}

using namespace jsonbytes;

void appendJSONString(std::string& out, std::string_view text, bool escapeSlash) {
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Most text has nothing to escape: it is passed over eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (needsEscape(word, escapeSlash)) break;
            i += 8;
        }
        if (i == text.size()) break;
        // So is a tail shorter than a word, and a short text.
        if (text.size() - i < 8 && !shortNeedsEscape(text.data() + i, text.size() - i, escapeSlash)) break;
        char escape = escapes[static_cast<unsigned char>(text[i])];
        if (text[i] == '/' && escapeSlash) escape = '/';
        if (escape == 0) continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        if (escape == 'u') {
            static constexpr char hex[] = "0123456789abcdef";
            unsigned char b = static_cast<unsigned char>(text[i]);
            char code[6] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 0xF]};
            out.append(code, sizeof code);
        } else {
            char code[2] = {'\\', escape};
            out.append(code, sizeof code);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

namespace {

// The shortest digits of a finite double: plain decimals from 1e-6 up to 1e21, an exponent outside;
// `wholeInRange` keeps the plain form for whole values only where their digits read as a 64-bit
// integer. The end of the text written into `text`.
char* shortestDigits(char (&text)[64], double value, bool wholeInRange) {
    const double magnitude = std::fabs(value);
    bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    // Digits without a point read as an integer, and a reader takes integers of 64 bits at most: a
    // whole value from 2^64 up (or below -2^63) would make the document unreadable.
    if (wholeInRange && (value >= 0x1p64 || value < -0x1p63)) plain = false;
    const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
    return std::to_chars(text, text + sizeof text, value, format).ptr;
}

} // namespace

void appendShortestNumber(std::string& out, double value) {
    char text[64];
    const char* end = shortestDigits(text, value, true);
    out.append(text, static_cast<std::size_t>(end - text));
}

bool jsonbytes::longNeedsEscape(std::string_view text) {
    const char* bytes = text.data();
    const std::size_t count = text.size();
#if defined(__SSE2__)
    // In blocks of 16, the last overlapping the one before.
    constexpr std::size_t kBlock = 16;
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1f);
    const auto blockNeeds = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                                           _mm_cmpeq_epi8(_mm_min_epu8(block, control), block));
        return _mm_movemask_epi8(found) != 0;
    };
    std::size_t at = 0;
    for (; at + kBlock <= count; at += kBlock)
        if (blockNeeds(at)) return true;
    return at < count && blockNeeds(count - kBlock);
#else
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if (needsEscape(word, false)) return true;
    }
    if (at == count) return false;
    std::uint64_t word;
    std::memcpy(&word, bytes + count - 8, sizeof word);
    return needsEscape(word, false);
#endif
}

void JSONWriter::writeEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 16);
    appendJSONString(escaped, text);
    append(escaped);
}

void JSONWriter::writeNumber(double value) {
    if (!std::isfinite(value)) return writeNull();
    // Plain digits up to 1e21 whatever their size: with the point appended they read as a double.
    char text[64];
    const char* end = shortestDigits(text, value, false);
    const std::string_view digits(text, static_cast<std::size_t>(end - text));
    append(digits);
    if (digits.find_first_of(".e") == std::string_view::npos) append(".0");
}

void JSONWriter::writeShortestNumber(double value) {
    if (!std::isfinite(value)) return writeNull();
    char text[64];
    const char* end = shortestDigits(text, value, true);
    append(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void JSONWriter::writeInteger(std::int64_t value) {
    constexpr std::size_t kMost = 20; // "-9223372036854775808"
    char* at = room(kMost);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + kMost, value).ptr - at);
}

void JSONWriter::writeUnsigned(std::uint64_t value) {
    constexpr std::size_t kMost = 20; // "18446744073709551615"
    char* at = room(kMost);
    used_ += static_cast<std::size_t>(std::to_chars(at, at + kMost, value).ptr - at);
}

void JSONWriter::writeBool(bool value) { append(value ? std::string_view("true") : std::string_view("false")); }

void JSONWriter::writeNull() { append(std::string_view("null")); }

namespace {

// A value of any kind as a JSONWriter writes it, or a JSONMeasure counts it.
template <class Writer> void writeAnyValue(Writer& writer, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return writer.writeString(*value.stringValue());
    case JSONValue::Kind::integer:
        return writer.writeInteger(*value.integerValue());
    case JSONValue::Kind::number: {
        const JSONValue::Number& number = *value.numberValue();
        if (!number.integerText.empty()) return writer.writeEncoded(number.integerText);
        return writer.writeNumber(number.value);
    }
    case JSONValue::Kind::boolean:
        return writer.writeBool(*value.boolValue());
    case JSONValue::Kind::array:
        return writer.writeArray([&](auto& array) {
            for (const JSONValue& element : *value.arrayValue()) writeAnyValue(array.element(), element);
        });
    case JSONValue::Kind::object:
        return writer.writeObject([&](auto& object) {
            for (const JSONMember& member : *value.objectValue()) writeAnyValue(object.key(member.key), member.value);
        });
    case JSONValue::Kind::null:
        return writer.writeNull();
    }
}

} // namespace

void JSONWriter::writeValue(const JSONValue& value) { writeAnyValue(*this, value); }

void JSONWriter::writeStringArray(const std::vector<std::string>& texts) {
    writeArray([&](ArrayWriter& array) {
        for (const std::string& text : texts) array.element().writeString(text);
    });
}

void JSONWriter::writeStringArray(const PackedTags& texts) {
    writeArray([&](ArrayWriter& array) {
        for (std::string_view text : texts) array.element().writeString(text);
    });
}

std::string JSONWriter::takeBytes() {
    if (into_) return {};
    std::string out;
    // A document that fills less than half its room is copied out at its own length: moved, the
    // text would keep the whole 4 MiB, and many are kept at once (a journal line of each item an
    // edit changes, the records a sync turn sends).
    if (used_ < bytes_.capacity() / 2) {
        out.assign(bytes_.data(), used_);
    } else {
        bytes_.resize(used_);
        out = std::move(bytes_);
    }
    bytes_.clear();
    at_ = bytes_.data();
    roomSize_ = 0;
    used_ = 0;
    depth_ = 0;
    return out;
}

JSONWriter& ObjectWriter::key(std::string_view name) {
    const bool comma = count_ > 0;
    ++count_;
    const auto indent = static_cast<std::size_t>(writer_.pretty_ ? 2 * writer_.depth_ : 0);
    // A plain name at a usual depth (every key of a record): its separators, line and quotes in one
    // go, the line start copied whole and cut to its indent.
    if (indent < JSONWriter::kLineStart.size() && !needsJSONEscape(name)) {
        char* const start = writer_.room(1 + JSONWriter::kLineStart.size() + name.size() + 4);
        char* at = start;
        *at = ',';
        at += comma;
        if (writer_.pretty_) {
            std::memcpy(at, JSONWriter::kLineStart.data(), JSONWriter::kLineStart.size());
            at += indent + 1;
        }
        *at++ = '"';
        if (!name.empty()) std::memcpy(at, name.data(), name.size());
        at += name.size();
        at[0] = '"';
        at[1] = ':';
        at[2] = ' ';
        at += writer_.pretty_ ? 3 : 2;
        writer_.used_ += static_cast<std::size_t>(at - start);
        return writer_;
    }
    if (comma) writer_.append(',');
    writer_.breakLine();
    writer_.writeString(name);
    char* at = writer_.room(2);
    at[0] = ':';
    at[1] = ' ';
    writer_.used_ += writer_.pretty_ ? 2 : 1;
    return writer_;
}

JSONKey::JSONKey(std::string_view name, bool pretty, std::int64_t depth) : pretty_(pretty), depth_(depth), name_(name) {
    JSONWriter writer(pretty, depth);
    ObjectWriter object(writer);
    object.key("");
    const std::size_t before = writer.bytes().size();
    object.key(name);
    // What the second key wrote: its comma and the rest.
    const std::string_view written = writer.bytes().substr(before);
    if (written.size() > kRoom || needsJSONEscape(name)) return;
    std::memcpy(text_.data(), written.data(), written.size());
    size_ = static_cast<std::uint8_t>(written.size() - 1);
}

std::size_t JSONMeasure::escapedSize(std::string_view text) {
    std::size_t size = 2;
    for (const char c : text) {
        const char escape = roza::escapes[static_cast<unsigned char>(c)];
        size += escape == 0 ? 1 : escape == 'u' ? 6 : 2;
    }
    return size;
}

std::size_t JSONMeasure::numberSize(double value) {
    if (!std::isfinite(value)) return 4;
    char text[64];
    const char* end = shortestDigits(text, value, false);
    const std::string_view digits(text, static_cast<std::size_t>(end - text));
    return digits.size() + (digits.find_first_of(".e") == std::string_view::npos ? 2 : 0);
}

void JSONMeasure::countValue(const JSONValue& value) { writeAnyValue(*this, value); }

void ObjectWriter::writeTextMembers(const TextMap& members) {
    writeMembers(members, [](JSONWriter& writer, const std::string& text) { writer.writeString(text); });
}

void ObjectWriter::writeValueMembers(const JSONObject& members) {
    for (const JSONMember& member : members) key(member.key).writeValue(member.value);
}

} // namespace roza
