/*
 * Holds JSON in memory as a tree: a value is a variant over seven kinds, and an object is a vector
 * of members sorted by canonicalOrder. Lookups, insertions and removals all find their place by
 * binary search, so every way of filling the vector has to keep that order and one member per key.
 * Comparison and plain text recurse through nested arrays, while reading and writing JSON text are
 * handed to JSONParser and JSONWriter.
 */
#include "base/JSONValue.h"

#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace roza {

namespace {

// Takes the member first and the bare key second, as std::lower_bound calls it, so a search needs
// no temporary JSONMember.
auto keyLess = [](const JSONMember& member, std::string_view key) { return canonicalOrder(member.key, key) < 0; };

} // namespace

// Defaulted here and not in the header, where JSONMember is still incomplete when JSONObject is
// declared; copying or destroying the vector needs the whole type.
JSONObject::JSONObject() = default;
JSONObject::JSONObject(const JSONObject&) = default;
JSONObject::JSONObject(JSONObject&&) noexcept = default;
JSONObject& JSONObject::operator=(const JSONObject&) = default;
JSONObject& JSONObject::operator=(JSONObject&&) noexcept = default;
JSONObject::~JSONObject() = default;

JSONObject JSONObject::fromMembers(std::vector<JSONMember> members) {
    // Sorting puts equal keys side by side, so the loop below need compare each member with the
    // last one kept. Given b=1, a=2, b=3, the sort yields a=2, b=1, b=3 and the result is a=2,
    // b=3.
    std::stable_sort(members.begin(), members.end(),
                     [](const JSONMember& a, const JSONMember& b) { return canonicalOrder(a.key, b.key) < 0; });
    // Of equal keys the last in the input stays; stable sorting kept their input order.
    JSONObject object;
    object.members_.reserve(members.size());
    for (auto& member : members) {
        if (!object.members_.empty() && canonicalOrder(object.members_.back().key, member.key) == 0)
            object.members_.back() = std::move(member);
        else
            object.members_.push_back(std::move(member));
    }
    return object;
}

// The pointer leads into the member vector, so a later set or erase on this object can leave it
// dangling.
const JSONValue* JSONObject::find(std::string_view key) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, keyLess);
    if (it == members_.end() || canonicalOrder(it->key, key) != 0) return nullptr;
    return &it->value;
}

void JSONObject::set(std::string key, JSONValue value) {
    // The search ends either at the member with this key or at the first greater one, which is
    // just where an insertion keeps the order.
    auto it = std::lower_bound(members_.begin(), members_.end(), key, keyLess);
    // The whole member is replaced, key included: a canonically equivalent key takes on the new
    // spelling.
    if (it != members_.end() && canonicalOrder(it->key, key) == 0)
        *it = {std::move(key), std::move(value)};
    else
        members_.insert(it, {std::move(key), std::move(value)});
}

bool JSONObject::erase(std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, keyLess);
    if (it == members_.end() || canonicalOrder(it->key, key) != 0) return false;
    members_.erase(it);
    return true;
}

bool JSONObject::equals(const JSONObject& other) const {
    // Both hold their keys in the same order, one member per key.
    return std::equal(begin(), end(), other.begin(), other.end(), [](const JSONMember& x, const JSONMember& y) {
        return canonicalOrder(x.key, y.key) == 0 && x.value.equals(y.value);
    });
}

std::size_t JSONObject::size() const { return members_.size(); }
bool JSONObject::empty() const { return members_.empty(); }
JSONObject::const_iterator JSONObject::begin() const { return members_.begin(); }
JSONObject::const_iterator JSONObject::end() const { return members_.end(); }

// Null is named outright because a default-built variant would hold its first alternative, an
// empty string.
JSONValue::JSONValue() : payload_(Null{}) {}
// These indices are what kind() casts to Kind, so the order of Payload's alternatives and that of
// the enumerators must change together.
JSONValue JSONValue::string(std::string text) { return JSONValue(Payload(std::in_place_index<0>, std::move(text))); }
JSONValue JSONValue::integer(std::int64_t value) { return JSONValue(Payload(std::in_place_index<1>, value)); }
// Empty integerText marks a plain double; equals and the writer both test for it.
JSONValue JSONValue::number(double value) { return JSONValue(Payload(std::in_place_index<2>, Number{value, {}})); }
JSONValue JSONValue::bigInteger(double value, std::string digits) {
    return JSONValue(Payload(std::in_place_index<2>, Number{value, std::move(digits)}));
}
JSONValue JSONValue::boolean(bool value) { return JSONValue(Payload(std::in_place_index<3>, value)); }
JSONValue JSONValue::array(Array elements) { return JSONValue(Payload(std::in_place_index<4>, std::move(elements))); }
JSONValue JSONValue::object(JSONObject members) {
    return JSONValue(Payload(std::in_place_index<5>, std::move(members)));
}
JSONValue JSONValue::null() { return JSONValue(); }

std::optional<std::int64_t> JSONValue::integerValue() const {
    if (auto value = std::get_if<std::int64_t>(&payload_)) return *value;
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const {
    if (auto value = std::get_if<bool>(&payload_)) return *value;
    return std::nullopt;
}

const JSONValue* JSONValue::valueForKey(std::string_view key) const {
    const JSONObject* members = objectValue();
    return members ? members->find(key) : nullptr;
}

bool JSONValue::equals(const JSONValue& other) const {
    // The dereferences below rely on both sides having the same kind. It also makes integer 1 and
    // number 1.0 unequal.
    if (payload_.index() != other.payload_.index()) return false;
    switch (kind()) {
    case Kind::string:
        return canonicallyEqual(*stringValue(), *other.stringValue());
    case Kind::integer:
        return *integerValue() == *other.integerValue();
    case Kind::number: {
        const Number& a = *numberValue();
        const Number& b = *other.numberValue();
        // Two integers too big for the signed range differ when their digits do, even where their
        // doubles are the same.
        if (!a.integerText.empty() && !b.integerText.empty()) return a.integerText == b.integerText;
        // Also reached when only one side carries digits, and then the doubles alone decide.
        return a.value == b.value;
    }
    case Kind::boolean:
        return *boolValue() == *other.boolValue();
    case Kind::array: {
        const Array& a = *arrayValue();
        const Array& b = *other.arrayValue();
        // The form with both ends returns false for arrays of different lengths instead of reading
        // past the shorter one.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    case Kind::object: {
        return objectValue()->equals(*other.objectValue());
    }
    case Kind::null:
        return true;
    }
    return false;
}

std::optional<JSONValue> JSONValue::decode(std::string_view json) {
    JSONParser parser;
    auto root = parser.parse(json);
    if (!root) return std::nullopt;
    return root->value();
}

std::string JSONValue::text() const {
    switch (kind()) {
    case Kind::string:
        return *stringValue();
    case Kind::integer:
        return std::to_string(*integerValue());
    case Kind::number: {
        // As a script engine writes a number: an integer beyond the signed range too is the double
        // it reads as, so its digits are those of that double.
        const double value = numberValue()->value;
        if (std::isnan(value)) return "NaN";
        char digits[400];
        // Whole values skip std::to_chars, which picks the shorter form and would turn 100000 into
        // "1e+05".
        if (value == std::trunc(value) && std::fabs(value) < 1e21) {
            std::snprintf(digits, sizeof digits, "%.0f", value);
            return digits;
        }
        // std::to_chars writes no terminating zero, so the string is built from the returned end.
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return std::string(digits, end);
    }
    case Kind::boolean:
        return *boolValue() ? "true" : "false";
    case Kind::array: {
        std::string out;
        // A flag, not a test for empty output: a leading null adds no text, yet [null, 1] must
        // give ",1". Nested arrays flatten, so [1, [2, 3]] gives "1,2,3".
        bool first = true;
        for (const JSONValue& element : *arrayValue()) {
            if (!first) out.push_back(',');
            first = false;
            out += element.text();
        }
        return out;
    }
    case Kind::object:
        return "[object Object]";
    case Kind::null:
        return {};
    }
    return {};
}

// Unlike text(), this keeps the kind visible: the number 2.0 is written "2.0" here and "2" there.
// A number that is not finite becomes null.
std::string JSONValue::encoded() const {
    JSONWriter writer(false);
    writer.writeValue(*this);
    return writer.takeBytes();
}

} // namespace roza
