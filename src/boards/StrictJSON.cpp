/*
 * Reads members of a JSON value and throws Mismatch when the shape is not the expected one.
 * Everything that looks up a key rests on member, which treats null as missing and throws when the
 * holder is not an object. The required readers also throw for a missing member, while the
 * optional ones return nothing for it but still throw for a wrong kind. References and pointers
 * handed back point into the value passed in, which must outlive them.
 */
#include "boards/StrictJSON.h"

#include "base/JSONValue.h"

#include <charconv>

namespace roza::Strict {

namespace {

const JSONValue& present(const JSONValue& value, std::string_view key) {
    const JSONValue* found = member(value, key);
    if (!found) throw Mismatch{};
    return *found;
}

} // namespace

const JSONValue* member(const JSONValue& value, std::string_view key) {
    const JSONObject* object = value.objectValue();
    if (!object) throw Mismatch{};
    const JSONValue* found = object->find(key);
    return found && !found->isNull() ? found : nullptr;
}

std::optional<std::uint64_t> wholeValue(const JSONValue& value) {
    if (auto integer = value.integerValue()) {
        if (*integer < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*integer);
    }
    // Whole numbers above the signed range arrive here as digits: 9223372036854775808 still fits
    // in unsigned 64 bits. A fraction or a negative number gives nothing, and it is whole that
    // turns this into a throw.
    const JSONValue::Number* number = value.numberValue();
    if (!number || number->integerText.empty() || number->integerText.front() == '-') return std::nullopt;
    std::uint64_t parsed = 0;
    const std::string& digits = number->integerText;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return parsed;
}

std::optional<std::uint64_t> decimalText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Signs, spaces and letters are refused, but leading zeros pass: "007" gives 7. A number too
    // large for 64 bits fails in from_chars and gives nothing.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

const std::string& text(const JSONValue& value, std::string_view key) {
    const std::string* found = present(value, key).stringValue();
    if (!found) throw Mismatch{};
    return *found;
}

std::uint64_t whole(const JSONValue& value, std::string_view key) {
    auto found = wholeValue(present(value, key));
    if (!found) throw Mismatch{};
    return *found;
}

bool flag(const JSONValue& value, std::string_view key) {
    auto found = present(value, key).boolValue();
    if (!found) throw Mismatch{};
    return *found;
}

const JSONValue& object(const JSONValue& value, std::string_view key) {
    const JSONValue& found = present(value, key);
    if (!found.objectValue()) throw Mismatch{};
    return found;
}

const JSONValue& array(const JSONValue& value, std::string_view key) {
    const JSONValue& found = present(value, key);
    if (!found.arrayValue()) throw Mismatch{};
    return found;
}

std::optional<std::string> optionalText(const JSONValue& value, std::string_view key) {
    if (!member(value, key)) return std::nullopt;
    return text(value, key);
}

std::optional<std::uint64_t> optionalWhole(const JSONValue& value, std::string_view key) {
    if (!member(value, key)) return std::nullopt;
    // A member that is present but unusable, such as -1, throws here and does not pass for a
    // missing one.
    return whole(value, key);
}

const JSONValue* optionalObject(const JSONValue& value, std::string_view key) {
    if (!member(value, key)) return nullptr;
    return &object(value, key);
}

const JSONValue* optionalArray(const JSONValue& value, std::string_view key) {
    if (!member(value, key)) return nullptr;
    return &array(value, key);
}

} // namespace roza::Strict
