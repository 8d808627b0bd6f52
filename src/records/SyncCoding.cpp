/*
 * Carries sync changes to and from JSON along two paths. The general path builds JSON trees with
 * the toJSON functions and reads parsed elements back in any key order, answering either a value
 * or an error with the path to the bad member. PeerText writes the same shape straight into a
 * string and reads back that one spelling through a cursor that moves only forward, so its readers
 * must follow the writers' key order exactly. Where the text differs, they throw Departs, which
 * readChanges turns into an empty answer. On the general path failures travel inside as exceptions
 * and become returned errors at each public reader.
 */
#include "records/SyncCoding.h"

#include "base/JSONFields.h"
#include "base/JSONWriter.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace roza {

namespace {

// A failed read, carried up through the readers; each level adds its key in front of the path.
struct Failure {
    SyncDecodeError error;
};

// Fails with an empty path: the place is named by the levels that the failure passes on its way
// up.
[[noreturn]] void fail(std::string message) { throw Failure{{{}, std::move(message)}}; }

[[noreturn]] void failAt(std::string_view key, std::string message) {
    throw Failure{{{std::string(key)}, std::move(message)}};
}

// The key is copied only when the read fails.
template <class Read> auto within(std::string_view key, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (Failure& failure) {
        // The failure is caught by reference and thrown on with a bare throw, so the outer levels
        // keep adding to the same object.
        failure.error.path.insert(failure.error.path.begin(), std::string(key));
        throw;
    }
}

// The same for a list's element, whose place is named "Index <n>".
template <class Read> auto atIndex(std::size_t index, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (Failure& failure) {
        failure.error.path.insert(failure.error.path.begin(), "Index " + std::to_string(index));
        throw;
    }
}

void requireObject(const JSONElement& element) {
    if (!element.isObject()) fail("Expected an object.");
}

// The member collected under `key`, which must be there.
JSONElement required(const JSONMemberSlot& member, std::string_view key) {
    // A missing member is reported under its own key, so the path names the place where it should
    // have been.
    if (!member) failAt(key, "No value associated with key \"" + std::string(key) + "\".");
    return *member;
}

std::string readText(const JSONMemberSlot& member, std::string_view key) {
    auto text = required(member, key).string();
    if (!text) failAt(key, "Expected a string.");
    return std::string(*text);
}

std::uint64_t readUnsigned(const JSONMemberSlot& member, std::string_view key) {
    auto value = required(member, key).unsignedInteger();
    if (!value) failAt(key, "Expected an unsigned 64-bit integer.");
    return *value;
}

// The one key of an op or value object that names a case the reader knows.
std::pair<std::string_view, JSONElement> caseOf(const JSONElement& element,
                                                std::initializer_list<std::string_view> cases) {
    requireObject(element);
    std::optional<std::pair<std::string_view, JSONElement>> found;
    // Counts the known cases, not all keys: an unknown key beside the case is passed over, while
    // no known case or two of them fail. {"set":{},"x":1} names set; {"set":{},"remove":{}} is
    // refused.
    std::size_t named = 0;
    for (auto [key, value] : element.members()) {
        for (auto name : cases) {
            if (key == name) {
                ++named;
                found.emplace(key, value);
            }
        }
    }
    if (named != 1) fail("Invalid number of keys found, expected one.");
    // Exactly one case was named, so found is filled here. Even a case without content must hold
    // an object, as in {"none":{}}.
    if (!found->second.isObject()) failAt(found->first, "Expected an object.");
    return *found;
}

SyncFields readFields(const JSONMemberSlot& slot, std::string_view key) {
    auto member = required(slot, key);
    if (!member.isObject()) failAt(key, "Expected an object.");
    SyncFields fields;
    for (auto [name, value] : member.members()) {
        // Stored by assignment, so of two canonically equal names the later value stands. Both the
        // list's key and the field's name go into the path of a failed value.
        fields[std::string(name)] = within(key, [&, &name = name, &value = value] {
            return within(name, [&] {
                auto read = readSyncValue(value);
                // readSyncValue has already turned its failure into a returned error. It is thrown
                // again here so that the two enclosing levels can add their keys.
                if (auto* error = std::get_if<SyncDecodeError>(&read)) throw Failure{std::move(*error)};
                return std::get<SyncValue>(std::move(read));
            });
        });
    }
    return fields;
}

// The border between the two ways of failing: inside a read a Failure is thrown, outside it is
// returned. Other exceptions, such as running out of memory, pass through.
template <class T, class Read> SyncDecoded<T> decoding(Read&& read) {
    try {
        return read();
    } catch (Failure& failure) {
        return failure.error;
    }
}

// The way back from decoding: a nested reader's returned error is thrown again, so that the within
// and atIndex calls around it can lengthen its path.
template <class T> T unwrap(SyncDecoded<T> decoded) {
    if (auto* error = std::get_if<SyncDecodeError>(&decoded)) throw Failure{*error};
    return std::get<T>(std::move(decoded));
}

JSONValue objectOf(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}

JSONValue fieldsJSON(const SyncFields& fields) {
    std::vector<JSONMember> members;
    for (const auto& [name, value] : fields) members.push_back({name, toJSON(value)});
    return objectOf(std::move(members));
}

} // namespace

// Joins the path with dots in front of the message: the path "stamp", "wall" gives "stamp.wall: "
// and then the message. With no path the message stands alone.
std::string SyncDecodeError::description() const {
    std::string text;
    for (const auto& key : path) text += (text.empty() ? "" : ".") + key;
    return (text.empty() ? "" : text + ": ") + message;
}

// JSON integers are held here as signed 64-bit values, so a number above 9223372036854775807 takes
// the other form. That one carries the exact digits as text beside the double, because a double of
// that size can't hold every whole number.
JSONValue unsignedJSON(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) return JSONValue::integer(static_cast<std::int64_t>(value));
    return JSONValue::bigInteger(static_cast<double>(value), std::to_string(value));
}

JSONValue toJSON(const ChangeID& id) {
    return objectOf({{"mac", JSONValue::string(id.mac.str())},
                     {"incarnation", unsignedJSON(id.incarnation)},
                     {"counter", unsignedJSON(id.counter)}});
}

JSONValue toJSON(const Stamp& stamp) {
    return objectOf({{"wall", JSONValue::integer(stamp.wall)},
                     {"logic", JSONValue::integer(stamp.logic)},
                     {"mac", JSONValue::string(stamp.mac.str())}});
}

JSONValue toJSON(const SyncTarget& target) {
    return objectOf({{"kind", JSONValue::string(std::string(SyncTarget::kindName(target.kind)))},
                     {"id", JSONValue::string(target.id)}});
}

// Each value becomes an object whose one key names the case and whose payload sits under "_0":
// true gives {"flag":{"_0":true}}. Only none has an empty payload. These names are the ones
// readSyncValue looks for.
JSONValue toJSON(const SyncValue& value) {
    return std::visit(
        [](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, SyncValue::None>)
                return objectOf({{"none", objectOf({})}});
            else if constexpr (std::is_same_v<T, bool>)
                return objectOf({{"flag", objectOf({{"_0", JSONValue::boolean(payload)}})}});
            else if constexpr (std::is_same_v<T, double>) {
                // JSON has no way to write NaN or infinity, so such a value stops the whole
                // conversion with an exception.
                if (!std::isfinite(payload)) throw std::invalid_argument("a sync number must be finite");
                return objectOf({{"number", objectOf({{"_0", JSONValue::number(payload)}})}});
            } else
                return objectOf({{"text", objectOf({{"_0", JSONValue::string(payload)}})}});
        },
        value.value);
}

// Builds the payload by case and then wraps it under the case's name. Setting the field "title" to
// the text "A" gives {"set":{"_0":"title","_1":{"text":{"_0":"A"}}}}, and an op without content
// gives an empty payload, as in {"restore":{}}.
JSONValue toJSON(const SyncOp& op) {
    JSONValue payload = std::visit(
        [](const auto& p) -> JSONValue {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, SyncOp::Create>)
                return objectOf({{"_0", fieldsJSON(p.fields)}});
            else if constexpr (std::is_same_v<T, SyncOp::Set>)
                return objectOf({{"_0", JSONValue::string(p.field)}, {"_1", toJSON(p.value)}});
            else if constexpr (std::is_same_v<T, SyncOp::TagAdd>)
                return objectOf({{"_0", JSONValue::string(p.tag)}});
            else if constexpr (std::is_same_v<T, SyncOp::TagRemove>) {
                JSONValue::Array seen;
                for (const auto& id : p.seen) seen.push_back(toJSON(id));
                return objectOf({{"_0", JSONValue::string(p.tag)}, {"seen", JSONValue::array(std::move(seen))}});
            } else if constexpr (std::is_same_v<T, SyncOp::CommentAdd>)
                return objectOf({{"_0", JSONValue::string(p.commentId)}, {"_1", toJSON(p.value)}});
            else if constexpr (std::is_same_v<T, SyncOp::CommentRemove>)
                return objectOf({{"_0", JSONValue::string(p.commentId)}});
            else if constexpr (std::is_same_v<T, SyncOp::Machine>)
                return objectOf({{"_0", fieldsJSON(p.values)}});
            else
                return objectOf({});
        },
        op.value);
    return objectOf({{std::string(op.caseName()), std::move(payload)}});
}

JSONValue toJSON(const SyncChange& change) {
    return objectOf({{"id", toJSON(change.id)},
                     {"stamp", toJSON(change.stamp)},
                     {"target", toJSON(change.target)},
                     {"op", toJSON(change.op)}});
}

// Writes a number with the fewest digits that read back as the same double, and with ".0" on whole
// numbers in plain notation. The digits and the exponent are taken from the scientific form and
// then laid out anew: 1234.5 gives the digits 12345 and the exponent 3.
std::string shortestNumberText(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return negative ? "-0.0" : "0.0";

    // The shortest round-trip digits and their decimal exponent: magnitude = d.ddd x 10^exponent.
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view power = text.substr(e + 1);
    // from_chars accepts a minus sign but no plus, so "+03" has to become "03" before it can be
    // read as 3.
    if (!power.empty() && power.front() == '+') power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), exponent);

    std::string out = negative ? "-" : "";
    // Very small and very large numbers keep the exponent: 0.00001 has the exponent -5 and becomes
    // "1e-05", and 1e17 becomes "1e+17". 2^54 itself is still written out in full.
    if (exponent < -4 || magnitude > 18014398509481984.0 /* 2^54 */) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        std::string count = std::to_string(exponent < 0 ? -exponent : exponent);
        // The exponent has at least two digits, so 5 is padded to "05", while 17 and 300 stay as
        // they are.
        if (count.size() < 2) count.insert(0, "0");
        return out + count;
    }
    if (exponent >= 0) {
        // The number of digits before the point. For 1234.5 it is 4, which splits 12345 into
        // "1234" and "5". For 100 the digits are just "1" and the count is 3, so two zeros are
        // added to give "100.0".
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
        return out + digits.substr(0, whole) + "." + digits.substr(whole);
    }
    // Only exponents from -1 to -4 come this far. For 0.00012 the digits are 12 and the exponent
    // is -4, so three zeros go between the point and the digits.
    return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

namespace PeerText {

// Peer text writes whole numbers without the ".0": 3 becomes "3", and minus zero becomes "-0". The
// refusal of NaN and infinity must come first, as shortestNumberText would give them as words that
// are not JSON.
void number(std::string& out, double value) {
    if (!std::isfinite(value)) throw std::invalid_argument("a sync number must be finite");
    std::string digits = shortestNumberText(value);
    if (digits.size() > 2 && digits.compare(digits.size() - 2, 2, ".0") == 0) digits.resize(digits.size() - 2);
    out += digits;
}

void text(std::string& out, std::string_view text) { appendJSONString(out, text, true); }

namespace {

template <class Integer> void whole(std::string& out, Integer value) {
    // The longest 64-bit numbers take 20 characters, sign included, so the conversion can't run
    // out of room. to_chars writes no closing zero, and the end it returns bounds what is
    // appended.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

} // namespace

// The keys go out in alphabetical order and without spaces, here and in the other fixed objects of
// the peer text. readID expects these very bytes, so the two must change together.
void id(std::string& out, const ChangeID& id) {
    out += R"({"counter":)";
    whole(out, id.counter);
    out += R"(,"incarnation":)";
    whole(out, id.incarnation);
    out += R"(,"mac":)";
    text(out, id.mac);
    out += '}';
}

void stamp(std::string& out, const Stamp& stamp) {
    out += R"({"logic":)";
    whole(out, stamp.logic);
    out += R"(,"mac":)";
    text(out, stamp.mac);
    out += R"(,"wall":)";
    whole(out, stamp.wall);
    out += '}';
}

// The item kind must end in exactly the bytes that readTarget tries first; otherwise items would
// still be read, but by the slower way.
void target(std::string& out, const SyncTarget& target) {
    out += R"({"id":)";
    text(out, target.id);
    out += R"(,"kind":)";
    text(out, SyncTarget::kindName(target.kind));
    out += '}';
}

void value(std::string& out, const SyncValue& value) {
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, SyncValue::None>) {
                out += R"({"none":{}})";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += payload ? R"({"flag":{"_0":true}})" : R"({"flag":{"_0":false}})";
            } else if constexpr (std::is_same_v<T, double>) {
                out += R"({"number":{"_0":)";
                number(out, payload);
                out += "}}";
            } else {
                out += R"({"text":{"_0":)";
                text(out, payload);
                out += "}}";
            }
        },
        value.value);
}

// Names go out in the map's own order, which lets readFieldsStraight append each one at the end of
// its map.
void fields(std::string& out, const SyncFields& fields) {
    out += '{';
    bool first = true;
    for (const auto& [name, field] : fields) {
        if (!first) out += ',';
        first = false;
        text(out, name);
        out += ':';
        value(out, field);
    }
    out += '}';
}

// Each branch writes the payload up to, but not including, its closing brace.
void op(std::string& out, const SyncOp& op) {
    out += '{';
    text(out, op.caseName());
    out += ':';
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, SyncOp::Create>) {
                out += R"({"_0":)";
                fields(out, p.fields);
            } else if constexpr (std::is_same_v<T, SyncOp::Set>) {
                out += R"({"_0":)";
                text(out, p.field);
                out += R"(,"_1":)";
                value(out, p.value);
            } else if constexpr (std::is_same_v<T, SyncOp::TagAdd>) {
                out += R"({"_0":)";
                text(out, p.tag);
            } else if constexpr (std::is_same_v<T, SyncOp::TagRemove>) {
                out += R"({"_0":)";
                text(out, p.tag);
                out += R"(,"seen":[)";
                bool first = true;
                for (const auto& seen : p.seen) {
                    if (!first) out += ',';
                    first = false;
                    id(out, seen);
                }
                out += ']';
            } else if constexpr (std::is_same_v<T, SyncOp::CommentAdd>) {
                out += R"({"_0":)";
                text(out, p.commentId);
                out += R"(,"_1":)";
                value(out, p.value);
            } else if constexpr (std::is_same_v<T, SyncOp::CommentRemove>) {
                out += R"({"_0":)";
                text(out, p.commentId);
            } else if constexpr (std::is_same_v<T, SyncOp::Machine>) {
                out += R"({"_0":)";
                fields(out, p.values);
            } else {
                // Cases without content still open a payload, so that the shared ending fits them
                // too.
                out += '{';
            }
        },
        op.value);
    // Closes the payload and then the op: {"forget":{ ends as {"forget":{}}.
    out += "}}";
}

void change(std::string& out, const SyncChange& change) {
    out += R"({"id":)";
    id(out, change.id);
    out += R"(,"op":)";
    op(out, change.op);
    out += R"(,"stamp":)";
    stamp(out, change.stamp);
    out += R"(,"target":)";
    target(out, change.target);
    out += '}';
}

namespace {

// The high bit of each of the eight bytes that may be a quote, a backslash, a control character or
// beyond ASCII: none when none is. Of the bytes marked, the first is one of those for certain (the
// marks after it may be borrows).
std::uint64_t unplainBytes(const char* bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::uint64_t word;
    // Copied rather than read through a cast pointer, because the text may start at any address.
    // The caller must have eight readable bytes left.
    std::memcpy(&word, bytes, sizeof word);
    // Marks bytes that are zero: taking 1 from a zero byte sets its high bit, and ~x drops bytes
    // whose high bit was set already.
    const auto anyZero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
    // The xor turns each byte equal to the wanted character into zero, which anyZero then marks.
    // Control characters show by underflow: 0x0A less 0x20 gives 0xEA, whose high bit is set,
    // while 'A' gives 0x21 and stays unmarked. The last term marks bytes beyond ASCII.
    return anyZero(word ^ (ones * '"')) | anyZero(word ^ (ones * '\\')) | ((word - ones * 0x20) & ~word & highs) |
           (word & highs);
}

} // namespace

// The letter u is not among these, since it needs four more digits; text() handles it after this
// returns nothing.
std::optional<char> escapedCharacter(char letter) {
    switch (letter) {
    case '"':
    case '\\':
    case '/':
        return letter;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return std::nullopt;
    }
}

void Reader::string(std::string& out) {
    std::string scratch;
    const std::string_view read = text(scratch);
    // text() answers with a view either into the input or into scratch, and the address tells
    // which. Only a text with escapes was built in scratch and can be moved out; any other has to
    // be copied from the input.
    if (read.data() == scratch.data()) {
        out = std::move(scratch);
    } else {
        out.assign(read);
    }
}

void Reader::string(MacID& out) {
    std::string scratch;
    // Assigned while scratch still exists, as the view may point into it.
    out = text(scratch);
}

// Reads one quoted text and leaves the cursor after its closing quote. Without escapes the result
// is a view into the input and out stays empty; with escapes the text is put together in out and
// the view points there. The view must therefore not outlive the input or out.
std::string_view Reader::text(std::string& out) {
    out.clear();
    expect('"');
    const char* const start = at_;
    // Start of the plain stretch not yet copied to out. For a\nb with a written escape, "a" is
    // copied at the backslash, the newline is added, and the next stretch starts at b.
    const char* run = at_;
    bool ascii = true;
    for (;;) {
        // Most texts hold nothing to undo: they are passed over eight bytes at a time, and to the
        // first byte that may end or escape the text.
        while (end_ - at_ >= 8) {
            const std::uint64_t unplain = unplainBytes(at_);
            if (unplain == 0) {
                at_ += 8;
                continue;
            }
            // In little-endian order the first byte of the text is the lowest of the word, so the
            // lowest mark gives its place: a mark at bit 23 means 23 / 8 = 2 bytes to pass. In
            // other byte orders the cursor stays and the steps below go on byte by byte.
            if constexpr (std::endian::native == std::endian::little) at_ += std::countr_zero(unplain) / 8;
            break;
        }
        // Also reached with fewer than eight bytes left, where each byte is looked at singly. A
        // text that ends without its quote is refused here.
        if (at_ == end_) throw Departs{};
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"') break;
        if (c < 0x20) throw Departs{};
        // Only noted here; the bytes are checked as UTF-8 once, when the whole text has been
        // passed.
        if (c >= 0x80) ascii = false;
        if (c != '\\') {
            ++at_;
            continue;
        }
        // The stretch before the backslash is copied first, so that the undone character lands
        // after it.
        out.append(run, at_);
        ++at_;
        if (at_ == end_) throw Departs{};
        const char letter = *at_++;
        if (const auto plain = escapedCharacter(letter)) {
            out += *plain;
        } else if (letter == 'u') {
            const Scalar code = hex4();
            // A surrogate pair, or anything else the general reader rules on.
            if (code >= 0xD800 && code <= 0xDFFF) throw Departs{};
            appendUtf8(out, code);
        } else {
            throw Departs{};
        }
        // The next stretch starts behind the escape, so neither the backslash nor its letters are
        // copied.
        run = at_;
    }
    // Escapes are ASCII, so the text as written is checked: outside texts only ASCII matches.
    if (!ascii && !isValidUtf8(std::string_view(start, std::size_t(at_ - start)))) throw Departs{};
    const char* const stop = at_++;
    // An escape always moves run past start, so if the two are still equal, nothing was copied to
    // out and the input can be shown as it stands.
    if (run == start) return std::string_view(start, std::size_t(stop - start));
    out.append(run, stop);
    return out;
}

std::uint64_t Reader::unsignedInteger() {
    const char* start = at_;
    // The digits' value taken as they are passed: up to 19 always fit; more go through the general
    // conversion, which knows the bounds.
    std::uint64_t whole = 0;
    while (at_ != end_ && at_ - start < 19 && *at_ >= '0' && *at_ <= '9')
        whole = whole * 10 + std::uint64_t(*at_++ - '0');
    const bool more = at_ != end_ && *at_ >= '0' && *at_ <= '9';
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    // Refuses a missing number and a leading zero, which JSON does not allow: "0" passes, "007"
    // does not.
    if (at_ == start || (*start == '0' && at_ - start > 1)) throw Departs{};
    if (!more) return whole;
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(start, at_, value);
    // A number of 20 digits may or may not fit: 18446744073709551615 is read, and one more is out
    // of range and departs.
    if (error != std::errc() || stop != at_) throw Departs{};
    return value;
}

std::int64_t Reader::signedInteger() {
    const char* start = at_;
    take('-');
    const char* digits = at_;
    std::uint64_t whole = 0; // as above, up to the 18 digits that always fit
    while (at_ != end_ && at_ - digits < 18 && *at_ >= '0' && *at_ <= '9')
        whole = whole * 10 + std::uint64_t(*at_++ - '0');
    const bool more = at_ != end_ && *at_ >= '0' && *at_ <= '9';
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    // A minus sign was taken if digits differs from start. So "0" is read here, but "-0" departs,
    // as do leading zeros.
    if (at_ == digits || (*digits == '0' && (at_ - digits > 1 || digits != start))) throw Departs{};
    // With at most 18 digits the value is far below the signed bound, so neither the conversion
    // nor the minus can overflow.
    if (!more) return digits != start ? -std::int64_t(whole) : std::int64_t(whole);
    std::int64_t value = 0;
    // Converted from the sign on, not from the digits: -9223372036854775808 fits, though its
    // digits alone would be too large for the type.
    const auto [stop, error] = std::from_chars(start, at_, value);
    if (error != std::errc() || stop != at_) throw Departs{};
    return value;
}

// Passes over the number by JSON's own grammar first and converts afterwards. from_chars alone is
// more lenient: it would also take "inf" or "1.".
double Reader::number() {
    const char* start = at_;
    take('-');
    const char* digits = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    const std::ptrdiff_t whole = at_ - digits;
    if (whole == 0 || (*digits == '0' && whole > 1)) throw Departs{};
    bool fraction = false;
    if (take('.')) {
        fraction = true;
        const char* first = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        if (at_ == first) throw Departs{};
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
        // An exponent counts like a fraction here: it marks the number as not written as a plain
        // whole one.
        fraction = true;
        ++at_;
        // At most one sign is taken, so "e+-5" fails below for want of a digit.
        if (!take('+')) take('-');
        const char* first = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        if (at_ == first) throw Departs{};
    }
    // A plain whole number of more than 18 digits, or "-0", is not decided here but departs.
    // "-0.0" is read, and keeps its sign.
    if (!fraction && (whole > 18 || (*digits == '0' && digits != start))) throw Departs{};
    double value = 0;
    const auto [stop, error] = std::from_chars(start, at_, value);
    // A number beyond the range of a double, such as 1e999, departs too.
    if (error != std::errc() || stop != at_) throw Departs{};
    return value;
}

Scalar Reader::hex4() {
    // Checked once for all four digits, so the loop needs no test for the end.
    if (end_ - at_ < 4) throw Departs{};
    Scalar code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *at_++;
        // Each digit moves the earlier ones up by four bits: 00E9 goes through 0, 0 and 14 to 14 *
        // 16 + 9 = 233.
        code <<= 4;
        if (c >= '0' && c <= '9')
            code |= Scalar(c - '0');
        else if (c >= 'a' && c <= 'f')
            code |= Scalar(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            code |= Scalar(c - 'A' + 10);
        else
            throw Departs{};
    }
    return code;
}

ChangeID readID(Reader& in) {
    ChangeID id;
    in.expect(R"({"counter":)");
    id.counter = in.unsignedInteger();
    in.expect(R"(,"incarnation":)");
    id.incarnation = in.unsignedInteger();
    in.expect(R"(,"mac":)");
    in.string(id.mac);
    in.expect('}');
    return id;
}

Stamp readStamp(Reader& in) {
    Stamp stamp;
    in.expect(R"({"logic":)");
    const std::uint64_t logic = in.unsignedInteger();
    // Read in 64 bits and tested before it is narrowed; otherwise 4294967296 would turn into 0 and
    // pass as an early stamp.
    if (logic > UINT32_MAX) throw Departs{};
    stamp.logic = std::uint32_t(logic);
    in.expect(R"(,"mac":)");
    in.string(stamp.mac);
    in.expect(R"(,"wall":)");
    stamp.wall = in.signedInteger();
    // The same bound as in the general reader, so that no stamp comes in by this path that the
    // other refuses.
    if (!Stamp::isReachable(stamp.wall)) throw Departs{};
    in.expect('}');
    return stamp;
}

SyncTarget readTarget(Reader& in) {
    SyncTarget target;
    in.expect(R"({"id":)");
    in.string(target.id);
    in.expect(R"(,"kind":)");
    // The kinds as the writer gives them, items first; any other way of writing one is read as a text.
    if (in.take(R"("item"})")) {
        target.kind = SyncTarget::Kind::item;
        return target;
    }
    const auto kind = SyncTarget::kindNamed(in.string());
    // A kind without a name known here departs rather than being taken for an item.
    if (!kind) throw Departs{};
    target.kind = *kind;
    in.expect('}');
    return target;
}

namespace {

// The value into `value` in place, its text read straight into the variant's string.
void readValueInto(Reader& in, SyncValue& value) {
    auto& payload = value.value;
    // Each prefix reaches up to the payload, so a match both picks the case and leaves the cursor
    // at its content. This relies on a failed take leaving the cursor where it was.
    if (in.take(R"({"text":{"_0":)")) {
        in.string(payload.emplace<std::string>());
    } else if (in.take(R"({"flag":{"_0":)")) {
        payload = in.boolean();
    } else if (in.take(R"({"number":{"_0":)")) {
        payload = in.number();
    } else {
        // The last case is expected rather than tried, so an unknown one departs here. Its text
        // already holds all the closing braces, hence the return before the shared ending.
        in.expect(R"({"none":{}})");
        payload = SyncValue::None{};
        return;
    }
    in.expect("}}");
}

} // namespace

SyncValue readValue(Reader& in) {
    SyncValue value;
    readValueInto(in, value);
    return value;
}

namespace {

// A list of fields; a name canonically equal to one before it sets that one's value, as the general
// reader does.
SyncFields readFieldsStraight(Reader& in) {
    SyncFields fields;
    in.members([&](std::string& name) {
        // The value is read first because the text holds it next; the name is moved only
        // afterwards, once it has been compared with the last key.
        SyncValue value = readValue(in);
        if (fields.empty() || fields.key_comp()(std::prev(fields.end())->first, name))
            fields.emplace_hint(fields.end(), std::move(name), std::move(value));
        else
            fields[name] = std::move(value);
    });
    return fields;
}

} // namespace

namespace {

// The op into `op` in place, the commonest cases tried first (the cases' texts differ from their
// first letter on, so the order changes nothing read).
void readOpInto(Reader& in, SyncOp& op) {
    // Each branch makes its case first and reads into it where it lies, so nothing is moved
    // afterwards. The references taken from emplace hold only until the op is given another case.
    auto& value = op.value;
    if (in.take(R"({"set":{"_0":)")) {
        auto& set = value.emplace<SyncOp::Set>();
        in.string(set.field);
        in.expect(R"(,"_1":)");
        readValueInto(in, set.value);
    } else if (in.take(R"({"create":{"_0":)")) {
        value.emplace<SyncOp::Create>().fields = readFieldsStraight(in);
    } else if (in.take(R"({"machine":{"_0":)")) {
        value.emplace<SyncOp::Machine>().values = readFieldsStraight(in);
    } else if (in.take(R"({"tagAdd":{"_0":)")) {
        in.string(value.emplace<SyncOp::TagAdd>().tag);
    } else if (in.take(R"({"commentAdd":{"_0":)")) {
        auto& comment = value.emplace<SyncOp::CommentAdd>();
        in.string(comment.commentId);
        in.expect(R"(,"_1":)");
        readValueInto(in, comment.value);
    } else if (in.take(R"({"tagRemove":{"_0":)")) {
        auto& remove = value.emplace<SyncOp::TagRemove>();
        in.string(remove.tag);
        in.expect(R"(,"seen":)");
        // The ids keep the order of the text, on which the equality of two such ops depends.
        in.list([&] { remove.seen.push_back(readID(in)); });
    } else if (in.take(R"({"commentRemove":{"_0":)")) {
        in.string(value.emplace<SyncOp::CommentRemove>().commentId);
    } else if (in.take(R"({"remove":{)")) {
        value.emplace<SyncOp::Remove>();
    } else if (in.take(R"({"restore":{)")) {
        value.emplace<SyncOp::Restore>();
    } else {
        // Any op not tried above must be this one; a name unknown here departs.
        in.expect(R"({"forget":{)");
        value.emplace<SyncOp::Forget>();
    }
    // The two braces left open by every prefix above: the payload's and the op's.
    in.expect("}}");
}

// The change into `change` in place.
void readChangeInto(Reader& in, SyncChange& change) {
    // The parts are read in the order the writer gives them, since the cursor can't go back. If
    // one departs, the change is left partly filled, and readChanges then drops the whole list.
    in.expect(R"({"id":)");
    change.id = readID(in);
    in.expect(R"(,"op":)");
    readOpInto(in, change.op);
    in.expect(R"(,"stamp":)");
    change.stamp = readStamp(in);
    in.expect(R"(,"target":)");
    change.target = readTarget(in);
    in.expect('}');
}

// The shortest change line the writer gives (a remove of a tag with empty ids and machines), so that
// room for a body's size over it holds every change of the body.
constexpr std::size_t kShortestChangeLine = 134;

} // namespace

SyncOp readOp(Reader& in) {
    SyncOp op;
    readOpInto(in, op);
    return op;
}

SyncChange readChange(Reader& in) {
    SyncChange change;
    readChangeInto(in, change);
    return change;
}

// Reads a list of changes or a single one, told apart by the first character. It is all or
// nothing: if any part departs, the answer is empty, never the changes read up to there. An empty
// body fails as a single change would.
std::optional<std::vector<SyncChange>> readChanges(std::string_view body) {
    Reader in(body);
    try {
        std::vector<SyncChange> changes;
        // The division rounds down, hence the one more: a body of 300 bytes gets 300 / 134 + 1 = 3
        // places. With enough room from the start, no change already read has to be moved.
        changes.reserve(body.size() / kShortestChangeLine + 1);
        if (!body.empty() && body.front() == '[')
            in.list([&] { readChangeInto(in, changes.emplace_back()); });
        else
            readChangeInto(in, changes.emplace_back());
        // Text left over after the last bracket or brace makes the whole body depart.
        if (!in.atEnd()) throw Departs{};
        return changes;
    } catch (const Departs&) {
        return std::nullopt;
    }
}

} // namespace PeerText

SyncDecoded<ChangeID> readChangeID(const JSONElement& element) {
    return decoding<ChangeID>([&] {
        requireObject(element);
        // Keys in the order the peers write them, so one walk finds each at the next place looked.
        static constexpr std::array<std::string_view, 3> keys{"counter", "incarnation", "mac"};
        const auto m = collectMembers(element, keys);
        // The numbers in m follow the order of keys, not that of the fields. The braces evaluate
        // from left to right, so if several members are bad, the error names mac first.
        return ChangeID{readText(m[2], "mac"), readUnsigned(m[1], "incarnation"), readUnsigned(m[0], "counter")};
    });
}

SyncDecoded<Stamp> readStamp(const JSONElement& element) {
    return decoding<Stamp>([&] {
        requireObject(element);
        static constexpr std::array<std::string_view, 3> keys{"logic", "mac", "wall"};
        const auto m = collectMembers(element, keys);
        auto wall = required(m[2], "wall").signedInteger();
        if (!wall) failAt("wall", "Expected a signed 64-bit integer.");
        // Refuses a damaged time with an error of its own, apart from that of a value that is no
        // integer.
        if (!Stamp::isReachable(*wall)) failAt("wall", "The wall time is past any clock's reach.");
        auto logic = required(m[0], "logic").unsignedInteger();
        // Tested in 64 bits before the cast, which would otherwise cut a larger value down without
        // notice.
        if (!logic || *logic > UINT32_MAX) failAt("logic", "Expected an unsigned 32-bit integer.");
        return Stamp{*wall, static_cast<std::uint32_t>(*logic), readText(m[1], "mac")};
    });
}

SyncDecoded<SyncTarget> readSyncTarget(const JSONElement& element) {
    return decoding<SyncTarget>([&] {
        requireObject(element);
        static constexpr std::array<std::string_view, 2> keys{"id", "kind"};
        const auto m = collectMembers(element, keys);
        auto kindText = required(m[1], "kind").string();
        if (!kindText) failAt("kind", "Expected a string.");
        // Matches the exact names only, so a kind written in another case of letters is an error,
        // not a default.
        auto kind = SyncTarget::kindNamed(*kindText);
        if (!kind) failAt("kind", "Cannot initialize Kind from invalid String value " + std::string(*kindText));
        return SyncTarget{*kind, readText(m[0], "id")};
    });
}

SyncDecoded<SyncValue> readSyncValue(const JSONElement& element) {
    return decoding<SyncValue>([&] {
        auto [name, payload] = caseOf(element, {"none", "flag", "number", "text"});
        // Puts the case's name into the path, so that a bad number is reported at "number._0".
        return within(name, [&, &name = name, &payload = payload]() -> SyncValue {
            // Answered before "_0" is asked for, because none has no payload to look up.
            if (name == "none") return SyncValue::none();
            auto inner = required(payload.member("_0"), "_0");
            if (name == "flag") {
                auto flag = inner.boolean();
                if (!flag) failAt("_0", "Expected a boolean.");
                return SyncValue::flag(*flag);
            }
            if (name == "number") {
                auto number = inner.number();
                if (!number) failAt("_0", "Expected a number.");
                return SyncValue::number(*number);
            }
            // caseOf lets only four names through, and three are dealt with above, so this is
            // text.
            auto text = inner.string();
            if (!text) failAt("_0", "Expected a string.");
            return SyncValue::text(std::string(*text));
        });
    });
}

SyncDecoded<SyncOp> readSyncOp(const JSONElement& element) {
    return decoding<SyncOp>([&] {
        auto [name, payload] = caseOf(element, {"create", "set", "tagAdd", "tagRemove", "commentAdd", "commentRemove",
                                                "remove", "restore", "forget", "machine"});
        return within(name, [&, &name = name, &p = payload]() -> SyncOp {
            // Every case's payload holds at most "_0" and one of "_1" or "seen".
            static constexpr std::array<std::string_view, 3> keys{"_0", "_1", "seen"};
            const auto m = collectMembers(p, keys);
            // Reads a nested value and sets its error under the right key. A wrong number in a set
            // op starts as "_0", becomes "number._0" in readSyncValue, then "_1.number._0" here,
            // and "set._1.number._0" under the op's name.
            const auto value = [&](const JSONMemberSlot& slot, std::string_view key) {
                auto member = required(slot, key);
                return within(key, [&] { return unwrap(readSyncValue(member)); });
            };
            if (name == "create") return {SyncOp::Create{readFields(m[0], "_0")}};
            if (name == "set") return {SyncOp::Set{readText(m[0], "_0"), value(m[1], "_1")}};
            if (name == "tagAdd") return {SyncOp::TagAdd{readText(m[0], "_0")}};
            if (name == "tagRemove") {
                std::string tag = readText(m[0], "_0");
                auto seenList = required(m[2], "seen");
                if (!seenList.isArray()) failAt("seen", "Expected an array.");
                std::vector<ChangeID> seen;
                seen.reserve(seenList.count());
                // Counted along by hand only to name the place of a bad id: the third one's
                // counter is reported at "tagRemove.seen.Index 2.counter".
                std::size_t index = 0;
                for (auto id : seenList.elements()) {
                    seen.push_back(
                        within("seen", [&] { return atIndex(index, [&] { return unwrap(readChangeID(id)); }); }));
                    ++index;
                }
                return {SyncOp::TagRemove{std::move(tag), std::move(seen)}};
            }
            if (name == "commentAdd") return {SyncOp::CommentAdd{readText(m[0], "_0"), value(m[1], "_1")}};
            if (name == "commentRemove") return {SyncOp::CommentRemove{readText(m[0], "_0")}};
            if (name == "remove") return {SyncOp::Remove{}};
            if (name == "restore") return {SyncOp::Restore{}};
            if (name == "forget") return {SyncOp::Forget{}};
            // The one name of caseOf's list not tested above. A case added to that list without a
            // branch of its own would be read as this one.
            return {SyncOp::Machine{readFields(m[0], "_0")}};
        });
    });
}

SyncDecoded<SyncChange> readSyncChange(const JSONElement& element) {
    return decoding<SyncChange>([&] {
        requireObject(element);
        static constexpr std::array<std::string_view, 4> keys{"id", "op", "stamp", "target"};
        const auto m = collectMembers(element, keys);
        // Looks up one member, runs its reader and sets any error under the member's key, so a
        // damaged time in the stamp is reported at "stamp.wall".
        const auto part = [&](const JSONMemberSlot& slot, std::string_view key, auto read) {
            auto member = required(slot, key);
            return within(key, [&] { return unwrap(read(member)); });
        };
        // The four are read one after another and the first failure ends the read, so a bad id is
        // reported before a bad op. The places in m follow keys, where op comes second, and not
        // this order.
        auto id = part(m[0], "id", readChangeID);
        auto stamp = part(m[2], "stamp", readStamp);
        auto target = part(m[3], "target", readSyncTarget);
        auto op = part(m[1], "op", readSyncOp);
        return SyncChange{std::move(id), std::move(stamp), std::move(target), std::move(op)};
    });
}

} // namespace roza
