/*
 * Writes changes and their parts as JSON in two ways, as JSONValue trees (toJSON) and as compact
 * text appended to a string (PeerText), and reads the same shape back from parsed elements. A
 * value or op is an object whose one key names its case, with the payload's unnamed parts under
 * "_0" and "_1". Inside the readers a fault is thrown as Failure and gains a key at each level it
 * passes. The public readers turn it into a returned SyncDecodeError, which unwrap throws again
 * when one reader calls another. Both writers throw std::invalid_argument for a number that is not
 * finite.
 */
#include "sync/records/SyncCoding.h"

#include "base/JSONWriter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace roza {

namespace {

// A failed read, carried up through the readers; each level adds its key in front of the path.
struct Failure {
    SyncDecodeError error;
};

// The path starts empty because the fault lies in the element itself; the callers around it add
// the keys that lead there.
[[noreturn]] void fail(std::string message) { throw Failure{{{}, std::move(message)}}; }

// Catching by reference and rethrowing with a bare throw keeps one Failure object on its way up,
// so the keys put in front add up: "_0", then "number", then "_1" ends as number._0 under _1.
template <class Read> auto within(std::string key, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (Failure& failure) {
        failure.error.path.insert(failure.error.path.begin(), std::move(key));
        throw;
    }
}

void requireObject(const JSONElement& element) {
    if (!element.isObject()) fail("Expected an object.");
}

// The error already names the key, so a caller must not wrap this call in within() for the same
// key, or the path would hold it twice.
JSONElement required(const JSONElement& object, std::string_view key) {
    auto member = object.member(key);
    if (!member) throw Failure{{{std::string(key)}, "No value associated with key \"" + std::string(key) + "\"."}};
    return *member;
}

std::string readText(const JSONElement& object, std::string_view key) {
    auto member = required(object, key);
    auto text = member.string();
    if (!text) throw Failure{{{std::string(key)}, "Expected a string."}};
    return std::string(*text);
}

// A negative number, a fraction or a value past 64 bits has no unsigned reading and fails here,
// rather than being rounded or wrapped.
std::uint64_t readUnsigned(const JSONElement& object, std::string_view key) {
    auto value = required(object, key).unsignedInteger();
    if (!value) throw Failure{{{std::string(key)}, "Expected an unsigned 64-bit integer."}};
    return *value;
}

// The one key of an op or value object that names a case the reader knows.
std::pair<std::string, JSONElement> caseOf(const JSONElement& element, std::initializer_list<std::string_view> cases) {
    requireObject(element);
    std::optional<std::pair<std::string, JSONElement>> found;
    std::size_t named = 0;
    // Keys outside the given cases are passed over, so {"flag":{"_0":true},"extra":1} still reads
    // as flag. An object with no known case, or with both flag and text, fails the count below.
    for (auto [key, value] : element.members()) {
        for (auto name : cases) {
            if (key == name) {
                ++named;
                found.emplace(std::string(key), value);
            }
        }
    }
    if (named != 1) fail("Invalid number of keys found, expected one.");
    // Cases without values need an object too: {"none":{}} passes, {"none":null} fails with the
    // path "none".
    if (!found->second.isObject()) throw Failure{{{found->first}, "Expected an object."}};
    return *found;
}

SyncFields readFields(const JSONElement& object, std::string_view key) {
    // Looked up outside within(), since required() puts the key in the path itself.
    auto member = required(object, key);
    if (!member.isObject()) throw Failure{{{std::string(key)}, "Expected an object."}};
    SyncFields fields;
    for (auto [name, value] : member.members()) {
        std::string field(name);
        // Two levels are added for a bad value, the payload key outside and the field name inside,
        // giving a path such as _0.title.number._0.
        fields[field] = within(std::string(key), [&] {
            return within(field, [&] {
                auto read = readSyncValue(value);
                if (auto* error = std::get_if<SyncDecodeError>(&read)) throw Failure{*error};
                return std::get<SyncValue>(read);
            });
        });
    }
    return fields;
}

// The border between thrown and returned errors. Only Failure is caught; anything else, such as
// running out of memory, goes on to the caller.
template <class T, class Read> SyncDecoded<T> decoding(Read&& read) {
    try {
        return read();
    } catch (Failure& failure) {
        return failure.error;
    }
}

// The reverse of decoding: a returned error is thrown again with the path it has so far, so that
// the enclosing within() calls can lengthen it.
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

// Joins the path with dots and puts it before the message, as in "op.set._1.number._0: Expected a
// number." With an empty path the message stands alone, without the colon.
std::string SyncDecodeError::description() const {
    std::string text;
    for (const auto& key : path) text += (text.empty() ? "" : ".") + key;
    return (text.empty() ? "" : text + ": ") + message;
}

// Values above INT64_MAX do not fit the signed integer form, and a double cannot hold them all
// exactly: 18446744073709551615 rounds to 2^64. The decimal text passed beside the double keeps
// the exact digits.
JSONValue unsignedJSON(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) return JSONValue::integer(static_cast<std::int64_t>(value));
    return JSONValue::bigInteger(static_cast<double>(value), std::to_string(value));
}

JSONValue toJSON(const ChangeID& id) {
    return objectOf({{"mac", JSONValue::string(id.mac)},
                     {"incarnation", unsignedJSON(id.incarnation)},
                     {"counter", unsignedJSON(id.counter)}});
}

JSONValue toJSON(const Stamp& stamp) {
    return objectOf({{"wall", JSONValue::integer(stamp.wall)},
                     {"logic", JSONValue::integer(stamp.logic)},
                     {"mac", JSONValue::string(stamp.mac)}});
}

JSONValue toJSON(const SyncTarget& target) {
    return objectOf({{"kind", JSONValue::string(std::string(SyncTarget::kindName(target.kind)))},
                     {"id", JSONValue::string(target.id)}});
}

// The case names here, in PeerText::value and in readSyncValue have to agree, or a written value
// will not read back.
JSONValue toJSON(const SyncValue& value) {
    return std::visit(
        [](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, SyncValue::None>)
                return objectOf({{"none", objectOf({})}});
            else if constexpr (std::is_same_v<T, bool>)
                return objectOf({{"flag", objectOf({{"_0", JSONValue::boolean(payload)}})}});
            else if constexpr (std::is_same_v<T, double>) {
                // JSON has no spelling for NaN or infinity, so the write stops here instead of
                // giving text that no reader takes.
                if (!std::isfinite(payload)) throw std::invalid_argument("a sync number must be finite");
                return objectOf({{"number", objectOf({{"_0", JSONValue::number(payload)}})}});
            } else
                return objectOf({{"text", objectOf({{"_0", JSONValue::string(payload)}})}});
        },
        value.value);
}

// Builds the payload first, then wraps it under the case name. The last branch takes the ops
// without values, which still get an empty object because caseOf refuses any other payload.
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

// Gives a double the fewest digits that read back as the same value, always marked as floating:
// 300 becomes "300.0", and zero keeps its sign as "-0.0". Exponents are used only for very small
// and very large magnitudes.
std::string shortestNumberText(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return negative ? "-0.0" : "0.0";

    // The shortest round-trip digits and their decimal exponent: magnitude = d.ddd x 10^exponent.
    char buffer[64];
    // For 1234.5 this gives "1.2345e+03", taken apart below into the digits "12345" and the
    // exponent 3. The longest double needs well under 64 characters, so the call cannot run out of
    // room.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view power = text.substr(e + 1);
    // std::from_chars takes a minus sign but no plus sign; left in place, the "+" would stop the
    // parse and leave the exponent at 0.
    if (!power.empty() && power.front() == '+') power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), exponent);

    std::string out = negative ? "-" : "";
    // 0.0001 has exponent -4 and stays plain, while 0.00001 becomes "1e-05". At the upper end 2^54
    // itself is still written out, and the next double above it is not.
    if (exponent < -4 || magnitude > 18014398509481984.0 /* 2^54 */) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        std::string count = std::to_string(exponent < 0 ? -exponent : exponent);
        // Exponents have at least two digits, so 5 is written "05", while 17 and 300 stay as they
        // are.
        if (count.size() < 2) count.insert(0, "0");
        return out + count;
    }
    if (exponent >= 0) {
        // The count of digits before the point. For 300 the digits are "3" and whole is 3, so two
        // zeros and ".0" follow; for 1234.5 whole is 4, which splits "12345" into "1234" and "5".
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
        return out + digits.substr(0, whole) + "." + digits.substr(whole);
    }
    // Below 1, the zeros after the point number one less than the negated exponent: 0.00025 has
    // digits "25" and exponent -4, so three zeros come first.
    return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

namespace PeerText {

// The same digits as shortestNumberText, but whole numbers lose their ".0": 300 is written "300"
// and negative zero "-0". "1e+17" has no such ending and stays. On a throw, out keeps what the
// callers had already appended, so the text must then be dropped.
void number(std::string& out, double value) {
    if (!std::isfinite(value)) throw std::invalid_argument("a sync number must be finite");
    std::string digits = shortestNumberText(value);
    if (digits.size() > 2 && digits.compare(digits.size() - 2, 2, ".0") == 0) digits.resize(digits.size() - 2);
    out += digits;
}

void text(std::string& out, std::string_view text) { appendJSONString(out, text, true); }

namespace {

template <class Integer> void whole(std::string& out, Integer value) {
    // A 64-bit integer takes at most 20 characters, sign included. std::to_chars writes no closing
    // zero, so the end pointer gives the length.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

} // namespace

// The keys are written in alphabetical order here and in stamp, target, op and change, unlike the
// toJSON functions, which list them in another order. A key added later has to go in at its sorted
// place to keep this.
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

// Names come out in the order SyncFields iterates them; nothing is sorted here.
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

// Each branch opens the payload's brace and leaves it open, and the one "}}" at the end closes
// both payload and op. A new branch must do the same, or the braces will not balance.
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
                // An op without values opens an empty payload, so restore comes out as
                // {"restore":{}}.
                out += '{';
            }
        },
        op.value);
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

} // namespace PeerText

SyncDecoded<ChangeID> readChangeID(const JSONElement& element) {
    return decoding<ChangeID>([&] {
        requireObject(element);
        // Braced initialisation evaluates from left to right, so with several bad members the
        // error names the first in this order: mac, incarnation, counter.
        return ChangeID{readText(element, "mac"), readUnsigned(element, "incarnation"),
                        readUnsigned(element, "counter")};
    });
}

SyncDecoded<Stamp> readStamp(const JSONElement& element) {
    return decoding<Stamp>([&] {
        requireObject(element);
        auto wall = required(element, "wall").signedInteger();
        if (!wall) throw Failure{{{"wall"}, "Expected a signed 64-bit integer."}};
        auto logic = required(element, "logic").unsignedInteger();
        // The range is checked before the cast below, which would otherwise wrap 4294967296 to 0
        // and change the order of stamps unnoticed.
        if (!logic || *logic > UINT32_MAX) throw Failure{{{"logic"}, "Expected an unsigned 32-bit integer."}};
        return Stamp{*wall, static_cast<std::uint32_t>(*logic), readText(element, "mac")};
    });
}

SyncDecoded<SyncTarget> readSyncTarget(const JSONElement& element) {
    return decoding<SyncTarget>([&] {
        requireObject(element);
        std::string kindText = readText(element, "kind");
        auto kind = SyncTarget::kindNamed(kindText);
        // An unknown kind fails the whole target, and so the change that holds it; it is not
        // skipped or replaced by a default.
        if (!kind) throw Failure{{{"kind"}, "Cannot initialize Kind from invalid String value " + kindText}};
        return SyncTarget{*kind, readText(element, "id")};
    });
}

SyncDecoded<SyncValue> readSyncValue(const JSONElement& element) {
    return decoding<SyncValue>([&] {
        auto [name, payload] = caseOf(element, {"none", "flag", "number", "text"});
        // The init-captures give the structured bindings names of their own, since not every
        // compiler lets a lambda capture the bindings directly.
        return within(name, [&, &name = name, &payload = payload]() -> SyncValue {
            // Returns before "_0" is looked up, because none carries no value; whatever its object
            // holds is ignored.
            if (name == "none") return SyncValue::none();
            auto inner = required(payload, "_0");
            if (name == "flag") {
                auto flag = inner.boolean();
                if (!flag) throw Failure{{{"_0"}, "Expected a boolean."}};
                return SyncValue::flag(*flag);
            }
            if (name == "number") {
                auto number = inner.number();
                if (!number) throw Failure{{{"_0"}, "Expected a number."}};
                return SyncValue::number(*number);
            }
            auto text = inner.string();
            if (!text) throw Failure{{{"_0"}, "Expected a string."}};
            return SyncValue::text(std::string(*text));
        });
    });
}

SyncDecoded<SyncOp> readSyncOp(const JSONElement& element) {
    return decoding<SyncOp>([&] {
        auto [name, payload] = caseOf(element, {"create", "set", "tagAdd", "tagRemove", "commentAdd", "commentRemove",
                                                "remove", "restore", "forget", "machine"});
        return within(name, [&, &name = name, &p = payload]() -> SyncOp {
            // Reads a nested value under the given key. The lookup stays outside within() so that
            // a missing key is named once.
            const auto value = [&](std::string_view key) {
                auto member = required(p, key);
                return within(std::string(key), [&] { return unwrap(readSyncValue(member)); });
            };
            if (name == "create") return {SyncOp::Create{readFields(p, "_0")}};
            if (name == "set") return {SyncOp::Set{readText(p, "_0"), value("_1")}};
            if (name == "tagAdd") return {SyncOp::TagAdd{readText(p, "_0")}};
            if (name == "tagRemove") {
                std::string tag = readText(p, "_0");
                auto seenList = required(p, "seen");
                if (!seenList.isArray()) throw Failure{{{"seen"}, "Expected an array."}};
                std::vector<ChangeID> seen;
                std::size_t index = 0;
                for (auto id : seenList.elements()) {
                    seen.push_back(within("seen", [&] {
                        // The position stands in the path as a key of its own, so a bad counter in
                        // the third id reads tagRemove.seen.Index 2.counter.
                        return within("Index " + std::to_string(index), [&] { return unwrap(readChangeID(id)); });
                    }));
                    ++index;
                }
                return {SyncOp::TagRemove{std::move(tag), std::move(seen)}};
            }
            if (name == "commentAdd") return {SyncOp::CommentAdd{readText(p, "_0"), value("_1")}};
            if (name == "commentRemove") return {SyncOp::CommentRemove{readText(p, "_0")}};
            if (name == "remove") return {SyncOp::Remove{}};
            if (name == "restore") return {SyncOp::Restore{}};
            if (name == "forget") return {SyncOp::Forget{}};
            // Only machine can reach this line, as caseOf lets through no name outside the list
            // above. A case added to that list without a branch of its own would be read as
            // machine.
            return {SyncOp::Machine{readFields(p, "_0")}};
        });
    });
}

SyncDecoded<SyncChange> readSyncChange(const JSONElement& element) {
    return decoding<SyncChange>([&] {
        requireObject(element);
        // Reads one member with its public reader and puts the member's key before any error. The
        // four calls below run in order, so the first bad part ends the read and is the one
        // reported.
        const auto part = [&](const char* key, auto read) {
            auto member = required(element, key);
            return within(key, [&] { return unwrap(read(member)); });
        };
        auto id = part("id", readChangeID);
        auto stamp = part("stamp", readStamp);
        auto target = part("target", readSyncTarget);
        auto op = part("op", readSyncOp);
        return SyncChange{std::move(id), std::move(stamp), std::move(target), std::move(op)};
    });
}

} // namespace roza
