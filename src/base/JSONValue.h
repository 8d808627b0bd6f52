#pragma once

// A raw JSON value: what the program keeps of a file without modelling it, so that it survives a read
// and a write. A plain value: copies are independent and own their nested values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

class JSONValue;
struct JSONMember;

// The members of a JSON object: one per key, kept in the standard text order of the keys
// (canonicalOrder), which is also the order in which they are written. Keys that are canonically
// equivalent are one key.
class JSONObject {
public:
    using const_iterator = std::vector<JSONMember>::const_iterator;

    JSONObject();
    JSONObject(const JSONObject&);
    JSONObject(JSONObject&&) noexcept;
    JSONObject& operator=(const JSONObject&);
    JSONObject& operator=(JSONObject&&) noexcept;
    ~JSONObject();

    // Members in any order; of two with the same key the later one stays.
    static JSONObject fromMembers(std::vector<JSONMember> members);

    // The value under the key, or nothing.
    const JSONValue* find(std::string_view key) const;
    // Puts the value under the key, replacing what was there.
    void set(std::string key, JSONValue value);
    bool erase(std::string_view key);

    // The same keys with equal values (as JSONValue::equals compares them).
    bool equals(const JSONObject& other) const;
    bool operator==(const JSONObject& other) const { return equals(other); }

    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

private:
    std::vector<JSONMember> members_;
};

class JSONValue {
public:
    enum class Kind { string, integer, number, boolean, array, object, null };
    using Array = std::vector<JSONValue>;

    // A number that is not a signed 64-bit integer. `integerText` holds the digits of an integer
    // beyond the signed range (such as an unsigned 64-bit id) so that it is written back unchanged.
    struct Number {
        double value = 0;
        std::string integerText;
    };

    JSONValue(); // null
    static JSONValue string(std::string text);
    static JSONValue integer(std::int64_t value);
    static JSONValue number(double value);
    static JSONValue bigInteger(double value, std::string digits);
    static JSONValue boolean(bool value);
    static JSONValue array(Array elements);
    static JSONValue object(JSONObject members);
    static JSONValue null();

    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The payload of the value's own case, or nothing for any other case.
    const std::string* stringValue() const { return std::get_if<std::string>(&payload_); }
    std::optional<std::int64_t> integerValue() const;
    const Number* numberValue() const { return std::get_if<Number>(&payload_); }
    std::optional<bool> boolValue() const;
    const Array* arrayValue() const { return std::get_if<Array>(&payload_); }
    const JSONObject* objectValue() const { return std::get_if<JSONObject>(&payload_); }
    Array* arrayValue() { return std::get_if<Array>(&payload_); }
    JSONObject* objectValue() { return std::get_if<JSONObject>(&payload_); }

    // The member under the key when this is an object that holds it; nothing otherwise.
    const JSONValue* valueForKey(std::string_view key) const;

    // Same case and equal payloads: texts by canonical equivalence, numbers as doubles (a NaN equals
    // nothing; two big integers by their digits), objects by the same keys with equal values.
    bool equals(const JSONValue& other) const;
    bool operator==(const JSONValue& other) const { return equals(other); }

    // One JSON text (any value at the top) read into a value; nothing when it is not valid JSON.
    static std::optional<JSONValue> decode(std::string_view json);
    // The value as compact JSON text.
    std::string encoded() const;
    // The value as plain text, the way notes show it: a text itself, numbers as a script engine
    // writes them (a whole one below 1e21 in plain digits, else the shortest form), booleans as
    // "true" or "false", an array's elements joined with "," (null ones empty), an object as
    // "[object Object]", null as the empty text.
    std::string text() const;

private:
    struct Null {};
    using Payload = std::variant<std::string, std::int64_t, Number, bool, Array, JSONObject, Null>;
    explicit JSONValue(Payload payload) : payload_(std::move(payload)) {}
    Payload payload_;
};

struct JSONMember {
    std::string key;
    JSONValue value;
};

} // namespace roza
